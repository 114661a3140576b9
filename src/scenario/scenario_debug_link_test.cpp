/*
 * Drives the debug wait mode end to end through a local socket and a fake frame host. LinkHost
 * runs the attached job on each frame step and then calls on_frame. There, RunWait sends a
 * transmission on the first frame and later marks the end key as released, so the job posts
 * "quit". The fixture writes a one-file project whose rows carry a label, a sub-label, pictures,
 * music and clothes, so that start positions and the page rebuilt before them can be checked. The
 * cases are received rows, a start position, rows out of range, malformed or refused
 * transmissions, and a socket path already in use.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/job.h"
#include "core/window.h"
#include "platform/debug_link.h"
#include "platform/headless/headless_backend.h"
#include "scenario/debug_link_message.h"
#include "scenario/scenario.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"
#include "test_support/stub_frame_host.h"

namespace {

// Runs the attached job every frame step, keeps the waiting text, and lets the test act at each
// frame.
class LinkHost : public StubFrameHost {
 public:
  // This records the job and its order; the test expects order 0 and no job left once the mode
  // ends.
  HRESULT AttachJob(VeskJob* j, std::int32_t order) override {
    job = j;
    job_order = order;
    return S_OK;
  }
  HRESULT DetachJob(VeskJob* j) override {
    if (job == j) job = nullptr;
    return S_OK;
  }
  // Unset codes read 0. RunWait stores 0x002 under code 8 to end the mode.
  std::uint32_t GetKeyState(std::uint32_t code) override { return keys.count(code) ? keys[code] : 0; }
  // Each waiting screen creates one panel, so the logged orders count how often the player went
  // back to waiting.
  HRESULT CreateTextPanel(std::int32_t order, std::int32_t, std::int32_t, ref_ptr<IGScTextPanel>& out) override {
    panel_orders.push_back(order);
    out = ref_ptr<IGScTextPanel>(new TextPanelStub(&texts));
    return S_OK;
  }
  void StopMusic() override { ++music_stops; }
  // The job polls the link before on_frame runs, so a transmission sent at frame 1 is seen at
  // frame 2 at the earliest.
  void StepFrame() override {
    ++frames;
    if (job) job->Update();
    if (on_frame) on_frame(frames);
  }

  VeskJob* job = nullptr;
  std::int32_t job_order = -1;
  std::map<std::uint32_t, std::uint32_t> keys;
  std::vector<std::int32_t> panel_orders;
  std::string texts;
  int music_stops = 0;
  int frames = 0;
  std::function<void(int)> on_frame;
};

class DebugLinkTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    host_ = ref_ptr<LinkHost>(new LinkHost());
    GetInterfaceMng()->RegisterInstance(SID_ScFrameHost, host_.get());
    window_ = ref_ptr<VeskWindow>(new VeskWindow());
    // DebugWait must put this caption back when the mode ends.
    window_->Create(Sj("ゲーム").c_str(), 0, 0, 0, 800, 600, nullptr, nullptr);
    GetInterfaceMng()->RegisterInstance(SID_Window, window_.get());
    Files files = ProjectFiles();
    files["_project.csv"] = CsvText("%filename%\nscene\n");
    // In the data rows, row 1 opens the label @scene. Row 2 sets bg 10, music "3,-2" and clothes
    // "hana,casual". Row 3 sets bg 11, row 4 opens the sub-label *part, and row 5 shows "three".
    files["scene.csv"] = CsvText(
        "%line%,%seq%,%bg%,%music%,%st0_name%,%text%\n"
        "1,@scene,,,,\n"
        "2,,10,\"3,-2\",\"hana,casual\",one\n"
        "3,,11,,,two\n"
        "4,*part,,,,\n"
        "5,,,,,three\n");
    WriteFiles("data", files);
    // The socket lives in the working directory, and the player learns its path through
    // debuglink/path.
    socket_ = (std::filesystem::current_path() / "link.sock").string();
    system_ = SystemDb("data");
    system_->GetString("debuglink/path")->Set(socket_.c_str());
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(system_.get(), true), S_OK);
  }
  void TearDown() override {
    player_.Reset();
    GetInterfaceMng()->RegisterInstance(SID_Window, nullptr);
    window_->Destroy();
    window_.Reset();
    ScenarioTest::TearDown();
  }

  // Sends from a child process and waits for it; its exit status.
  static int SendFromChild(const std::string& path, const std::string& message, uid_t as_user = 0) {
    // A forked child makes the sender a separate process, as an editor would be.
    const pid_t child = ::fork();
    if (child == 0) {
      // When as_user is given, the child switches group and then user. Exit 3 means that switch
      // failed, so it is not mistaken for a failed send, which exits 1.
      if (as_user != 0 && (::setgid(as_user) != 0 || ::setuid(as_user) != 0)) ::_exit(3);
      ::_exit(platform::DebugLinkSend(path, message, nullptr) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs the wait mode: at the first frame send (by send), then end it with the end key once
  // the director has shut down done times, or after frames frames.
  void RunWait(std::function<void()> send, int done, int frames = 50) {
    host_->frames = 0;
    // send is copied into the callback and everything else is captured by reference. That works
    // because the callback is cleared right after DebugWait returns.
    host_->on_frame = [&, send](int frame) {
      if (frame == 1) {
        EXPECT_EQ(platform::ToUtf8(window_->GetCaption()), "VeskScenarioTest");
        send();
      }
      // With done at 0, only the frame limit ends the wait. Otherwise the end key is pressed once
      // the director has shut down done times.
      const auto shutdowns = std::count(director_->calls.begin(), director_->calls.end(), "Shutdown");
      if ((done > 0 && shutdowns >= done) || frame >= frames) host_->keys[8] = 0x002;
    };
    EXPECT_EQ(player_->DebugWait(director_.get()), S_OK);
    host_->on_frame = nullptr;
  }

  ref_ptr<LinkHost> host_;
  ref_ptr<VeskWindow> window_;
  std::string socket_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
  ref_ptr<VeskRecordingDirector> director_{new VeskRecordingDirector()};
};

TEST_F(DebugLinkTest, RowsSentFromAnotherProcessRunAndTheWindowIsGivenBack) {
  // The rows carry their own header and the label @dbg. Blank lines between them do not stop the
  // run.
  const std::string rows = CsvText("%line%,%seq%,%text%\n1,@dbg,\n\n\n2,,hello\n3,,world\n");
  RunWait([&] { EXPECT_EQ(SendFromChild(socket_, MakeExecThis(rows)), 0); }, 1);
  EXPECT_EQ(director_->calls, (std::vector<std::string>{"Init", "ShowChapterTitle dbg", "PlayTextPage hello",
                                                        "PlayTextPage world", "Shutdown"}));
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
  EXPECT_EQ(host_->job_order, 0);
  EXPECT_EQ(host_->job, nullptr);
  // One panel is made before the command and one after going back to waiting.
  EXPECT_EQ(host_->panel_orders, (std::vector<std::int32_t>{10000, 10000}));
  EXPECT_EQ(host_->music_stops, 1);
  EXPECT_EQ(platform::ToUtf8(window_->GetCaption()), "ゲーム");
  EXPECT_FALSE(static_cast<platform::HeadlessWindow*>(window_->GetHandle())->IsTopmost());
  EXPECT_FALSE(std::filesystem::exists(socket_));
  // The "quit" the end key posted does not outlive the mode.
  EXPECT_EQ(player_->GetPendingRequest(), nullptr);
  // The received file is gone and the project's files are back; the hook is gone too.
  EXPECT_EQ(player_->Files().size(), 1u);
  EXPECT_EQ(player_->Files().begin()->second.name, "scene");
  // With the hook removed, a copy-data message that reaches the window no longer posts "quit".
  const std::string again = MakeExecThis(rows);
  COPYDATASTRUCT data{0, static_cast<std::uint32_t>(again.size()), again.data()};
  window_->WindowProc(WM_COPYDATA, 0, static_cast<long>(reinterpret_cast<std::intptr_t>(&data)));
  EXPECT_EQ(player_->GetPendingRequest(), nullptr);
}

TEST_F(DebugLinkTest, AStartPositionRebuildsThePageAndRunsOn) {
  // The file is named in another case, which SeekFileRow's match ignores.
  RunWait([&] { ASSERT_TRUE(platform::DebugLinkSend(socket_, MakeExecFrom("SCENE", 6), nullptr)); }, 1);
  // The rebuilt page is shown first, then the run goes on from the position.
  EXPECT_EQ(director_->calls, (std::vector<std::string>{"Init", "PlayTextPage ", "PlayTextPage three", "Shutdown"}));
  ASSERT_FALSE(director_->pages.empty());
  IGCDBNode* first = director_->pages[0].get();
  // Walking up from the position and skipping *part, the first picture met is 11 from row 3, which
  // hides row 2's 10. Music and clothes come from row 2, the only row that has them.
  EXPECT_EQ(first->GetLong("plane/bg/no")->Get(), 11);
  EXPECT_EQ(first->GetLong("plane/bg/plane_info/alpha")->Get(), 255);
  EXPECT_EQ(first->GetLong("music/no")->Get(), 3);
  EXPECT_EQ(first->GetLong("music/volume")->Get(), -2);
  EXPECT_EQ(ReadDbString(first, "cloth_info/hana"), "casual");
}

// Row numbers of any size: one past the file's end starts where the file's last row does, one
// below 1 where row 1 does.
TEST_F(DebugLinkTest, StartRowsOutsideTheFileAreHeldToIt) {
  // Each run gets a new director and cleared keys, so an end key left over from the last run does
  // not end this one at once.
  const auto run = [&](std::int32_t row) {
    director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
    host_->keys.clear();
    RunWait([&] { ASSERT_TRUE(platform::DebugLinkSend(socket_, MakeExecFrom("scene", row), nullptr)); }, 1, 20);
    // Read marks stay from one run to the next: the calls are compared without them.
    std::vector<std::string> seen;
    for (const std::string& call : director_->calls) seen.push_back(call.substr(0, call.find(" [read]")));
    if (!director_->pages.empty()) seen.push_back("bg " + std::to_string(director_->pages[0]->GetLong("plane/bg/no")->Get()));
    return seen;
  };
  const struct {
    std::int32_t row, like;
  } cases[] = {{INT32_MAX, 6}, {7, 6}, {INT32_MIN, 1}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<std::string> like = run(c.like);
    EXPECT_EQ(run(c.row), like);
  }
  // Row 6 starts after the file's last row, with bg 11 rebuilt as in
  // AStartPositionRebuildsThePageAndRunsOn.
  EXPECT_EQ(run(6), (std::vector<std::string>{"Init", "PlayTextPage ", "PlayTextPage three", "Shutdown", "bg 11"}));
}

TEST_F(DebugLinkTest, MalformedTransmissionsAreReportedAndNeverRun) {
  const std::string begin = kLinkBeginMarker, end = kLinkEndMarker;
  const struct {
    const char* what;
    std::string message;
    std::vector<std::string> boxes;
    // Framed messages are sent through DebugLinkSend; the others are written raw, so the server's
    // own checks reject them.
    bool framed;
  } cases[] = {
      {"markers only: accepted, then bad data ends the mode", begin + end, {"異常データ"}, true},
      {"no command", begin + "\r\n" + end, {"異常コマンド"}, true},
      {"no begin", begin + "\r\nexec_this\r\nrows\r\n" + end, {"コマンドエラー(0)"}, true},
      {"no end", begin + "\r\nexec_this\r\nbegin\r\nrows\r\n" + end, {"コマンドエラー(1)"}, true},
      {"no markers", "exec_this", {"デバグ情報の形式が違うため、捨てました"}, true},
      {"unknown file", begin + "\r\nexec_from,nosuch,3\r\n" + end, {}, true},
      {"cut short", std::string("\x10\0\0\0abc", 7), {"デバグ情報を受け付けませんでした: the transmission is cut short"}, false},
      {"too long", std::string("\xFF\xFF\xFF\xFF", 4), {"デバグ情報を受け付けませんでした: the transmission is too long"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys are cleared so that the end key from the previous case does not end this wait at once.
    host_->keys.clear();
    RunWait(
        [&] {
          if (c.framed) {
            ASSERT_TRUE(platform::DebugLinkSend(socket_, c.message, nullptr));
            return;
          }
          // A sender that does not keep to the framing.
          const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
          ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
          ASSERT_EQ(::write(fd, c.message.data(), c.message.size()), static_cast<ssize_t>(c.message.size()));
          ::close(fd);
        },
        0, 10);
    // An unknown file gives no box: SeekFileRow fails, RunLinkCommand returns false, and the mode
    // ends quietly.
    EXPECT_EQ(TakeBoxes(), c.boxes);
    EXPECT_EQ(director_->calls, std::vector<std::string>{});
  }
}

TEST_F(DebugLinkTest, AnotherUsersConnectionIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the sending child as another user";
  const uid_t nobody = 65534;
  RunWait(
      [&] {
        // The socket's mode keeps the other user out; opened up, the peer check still does.
        EXPECT_EQ(SendFromChild(socket_, MakeExecFrom("scene", 2), nobody), 1);
        std::filesystem::permissions(std::filesystem::current_path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        ASSERT_EQ(::chmod(socket_.c_str(), 0666), 0);
        // Exit 0 only means the bytes left the child; the server still refuses the peer and
        // reports it.
        EXPECT_EQ(SendFromChild(socket_, MakeExecFrom("scene", 2), nobody), 0);
      },
      0, 10);
  // Only the second attempt reaches the server, hence the one box.
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"デバグ情報を受け付けませんでした: refused a connection of user id 65534"});
  EXPECT_EQ(director_->calls, std::vector<std::string>{});
}

TEST_F(DebugLinkTest, ASocketPathHeldByAnotherFileIsLeftAlone) {
  // A directory takes the socket path before the mode starts.
  std::filesystem::create_directory(socket_);
  // DebugWait fails before it changes the caption, so the window keeps "ゲーム".
  EXPECT_EQ(player_->DebugWait(director_.get()), E_FAIL);
  EXPECT_TRUE(std::filesystem::is_directory(socket_));
  const auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("is not a socket of this user"), std::string::npos);
  EXPECT_EQ(platform::ToUtf8(window_->GetCaption()), "ゲーム");
}

}  // namespace
