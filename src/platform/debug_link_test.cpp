/*
 * Drives the debugging link from both ends: DebugLinkFrame gets framed bytes cut into pieces, a
 * DebugLinkServer in a scratch folder is fed by DebugLinkSend and checked for its socket file's
 * mode and removal, and DebugLinkDefaultPath is run with the environment set, unset and put back.
 */
#include "platform/debug_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/scratch_dir.h"

namespace {

using Frame = platform::DebugLinkFrame;

// Each case goes in as pieces of 1, 3 and 64 bytes, so every cut point in header and message is
// tried; "cut short" is the 4-byte header announcing 5 bytes plus 3 of them, and "too long"
// announces 16777217 bytes read little-endian, one over kDebugLinkMaxMessage.
TEST(DebugLinkFrameTest, FramesAreCutWhereverTheBytesArrive) {
  const std::string hello = platform::FrameDebugLinkMessage("hello");
  const struct {
    const char* what;
    std::string bytes;
    bool closed;
    Frame::State state;
    const char* message_or_error;
  } cases[] = {
      {"whole", hello, false, Frame::COMPLETE, "hello"},
      {"empty message", std::string(4, '\0'), false, Frame::COMPLETE, ""},
      {"header only, open", hello.substr(0, 4), false, Frame::INCOMPLETE, ""},
      {"half a header, closed", hello.substr(0, 2), true, Frame::BAD, "the transmission is cut short"},
      {"cut short", hello.substr(0, 7), true, Frame::BAD, "the transmission is cut short"},
      {"more after it", hello + "x", false, Frame::BAD, "bytes follow the transmission"},
      {"too long", std::string("\x01\x00\x00\x01", 4), false, Frame::BAD, "the transmission is too long"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(chunk));
      Frame frame;
      // The framed "hello" is 9 bytes: in pieces of 3 that is 3+3+3, in pieces of 64 one piece of
      // 9.
      for (std::size_t at = 0; at < c.bytes.size(); at += chunk)
        frame.Add(c.bytes.data() + at, std::min(chunk, c.bytes.size() - at));
      // Close is called only where the sender hung up; otherwise the state the bytes alone left is
      // judged.
      const Frame::State state = c.closed ? frame.Close() : frame.GetState();
      EXPECT_EQ(state, c.state);
      EXPECT_EQ(state == Frame::BAD ? frame.Error() : frame.Message(), c.message_or_error);
    }
  }
}

class DebugLinkServerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Ready()); }
  // Declared before path_, so it is constructed first and path_ reads the current folder only
  // after it.
  platform::ScratchDir scratch_{true};
  std::string path_ = (std::filesystem::current_path() / "link").string();
};

TEST_F(DebugLinkServerTest, OneTransmissionPerConnectionFromThisUser) {
  platform::DebugLinkServer server;
  std::string error;
  ASSERT_TRUE(server.Open(path_, &error)) << error;
  struct stat st;
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(server.Poll().empty());
  ASSERT_TRUE(platform::DebugLinkSend(path_, "first", &error)) << error;
  ASSERT_TRUE(platform::DebugLinkSend(path_, std::string(100000, 'x'), &error)) << error;
  std::vector<platform::DebugLinkServer::Event> events;
  // Poll never waits, so it is repeated up to 100 times until both transmissions, the second
  // 100000 bytes long, have been read.
  for (int i = 0; i < 100 && events.size() < 2; ++i)
    for (auto& e : server.Poll()) events.push_back(e);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].ok);
  EXPECT_EQ(events[0].message, "first");
  EXPECT_EQ(events[1].message.size(), 100000u);
  server.Close();
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(platform::DebugLinkSend(path_, "late", &error));
}

TEST_F(DebugLinkServerTest, AStaleSocketIsReplacedAnyOtherFileIsLeftAlone) {
  {
    // A socket file left by a run that never closed it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding makes the socket file and closing the descriptor leaves it behind, as a run that
    // died would.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  platform::DebugLinkServer server;
  std::string error;
  EXPECT_TRUE(server.Open(path_, &error)) << error;
  server.Close();

  // A regular file in the socket's place must survive the failed Open.
  std::ofstream(path_) << "keep";
  EXPECT_FALSE(server.Open(path_, &error));
  EXPECT_NE(error.find("is not a socket of this user"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(path_));
  EXPECT_FALSE(server.Open(std::string(200, 'p'), &error));
  EXPECT_NE(error.find("too long"), std::string::npos);
}

TEST_F(DebugLinkServerTest, TheDefaultPlaceIsTheRuntimeFolderElseAPrivateFolder) {
  // Both variables are saved and put back at the end so later tests see them unchanged.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
  std::string error;
  EXPECT_EQ(platform::DebugLinkDefaultPath(&error), "/run/user/77/vesk-debug-link");
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string tmp = std::filesystem::current_path().string();
  const char* saved_tmp = std::getenv("TMPDIR");
  const std::string keep_tmp = saved_tmp ? saved_tmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string folder = tmp + "/vesk-" + std::to_string(::geteuid());
  EXPECT_EQ(platform::DebugLinkDefaultPath(&error), folder + "/debug-link");
  struct stat st;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(folder.c_str(), 0755);  // a folder others may enter is not used
  EXPECT_EQ(platform::DebugLinkDefaultPath(&error), "");
  EXPECT_NE(error.find("not a private folder"), std::string::npos);
  if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  if (saved_tmp) {
    ::setenv("TMPDIR", keep_tmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
