/*
 * Tests VeskFileStream on real files in a scratch folder that each test's fixture makes ready.
 * Files are written through one stream and read back through another, so the checks cover what
 * reaches the disk and not only the stream's own state. Failed opens, a closed stream, Shift-JIS
 * paths and the 32-bit size limit each get their own cases.
 */
#include "storage/file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/diagnostics.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "test_support/scratch_dir.h"

namespace {

class FileStreamTest : public testing::Test {
 protected:
  // Every test writes into the scratch folder, so a folder that isn't ready stops the test before
  // any file call.
  void SetUp() override { ASSERT_TRUE(scratch_.Ready()); }
  std::string Path(const char* name) { return scratch_.Path(name); }
  platform::ScratchDir scratch_;
};

TEST_F(FileStreamTest, WriteThenReadBack) {
  std::string p = Path("a.bin");
  {
    VeskFileStream w;
    ASSERT_TRUE(w.Open(p.c_str(), "wb"));
    EXPECT_TRUE(w.IsOpen());
    EXPECT_STREQ(w.GetPath(), p.c_str());
    EXPECT_EQ(w.Write("hello world", 11), 11u);
    EXPECT_EQ(w.Flush(), 0);
    EXPECT_EQ(w.GetSize(), 11);
  }  // the destructor closes
  VeskFileStream r;
  ASSERT_TRUE(r.Open(p.c_str(), "rb"));
  EXPECT_EQ(r.GetSize(), 11);
  EXPECT_EQ(r.Seek(6), 6);  // the file stream answers the new position
  char buf[32] = {};
  EXPECT_EQ(r.Read(buf, 32), 5u);  // a short read at the end
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(r.Read(buf, 32), 0u);
  EXPECT_EQ(r.Tell(), 11);
  r.Seek(2);
  EXPECT_EQ(r.GetSize(), 11);
  EXPECT_EQ(r.Tell(), 2);  // size leaves the position alone
  EXPECT_EQ(r.Seek(-5), 2);  // a negative position moves nothing
}

TEST_F(FileStreamTest, SeekPastTheEndReadsNothing) {
  std::string p = Path("b.bin");
  VeskFileStream w;
  ASSERT_TRUE(w.Open(p.c_str(), "wb"));
  w.Write("abc", 3);
  w.Close();
  ASSERT_TRUE(w.Open(p.c_str(), "rb"));
  // fseek may move past the end, and Seek answers ftell's 100; the read after it gets nothing and
  // the size stays 3.
  EXPECT_EQ(w.Seek(100), 100);
  char c;
  EXPECT_EQ(w.Read(&c, 1), 0u);
  EXPECT_EQ(w.GetSize(), 3);
}

TEST_F(FileStreamTest, FailedOpensLeaveItClosed) {
  std::string p = Path("c.bin");
  std::string missing = Path("missing.bin");
  struct Case {
    const char* path;
    const char* mode;
  } cases[] = {
      {nullptr, "rb"}, {"", "rb"}, {missing.c_str(), "rb"}, {scratch_.Dir().c_str(), "rb"}, {scratch_.Dir().c_str(), "wb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    VeskFileStream s;
    // Starting each case with an open file lets it check that a failed Open also closes what was
    // open and empties the path.
    ASSERT_TRUE(s.Open(p.c_str(), "wb"));
    EXPECT_FALSE(s.Open(c.path, c.mode));  // and the earlier file is closed
    EXPECT_FALSE(s.IsOpen());
    EXPECT_STREQ(s.GetPath(), "");
  }
}

TEST_F(FileStreamTest, ClosedStreamAnswersZero) {
  VeskFileStream s;
  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 4), 0u);
  EXPECT_EQ(s.Write(buf, 4), 0u);
  EXPECT_EQ(s.Seek(3), 0);
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(s.Flush(), 0);
  s.Close();  // safe twice
  EXPECT_FALSE(s.IsOpen());
}

TEST_F(FileStreamTest, ShiftJisPathsNameUtf8Files) {
  // "セーブ.dat" in Shift-JIS bytes.
  std::string sjis = scratch_.Dir() + "/\x83\x5A\x81\x5B\x83\x75.dat";
  VeskFileStream s;
  ASSERT_TRUE(s.Open(sjis.c_str(), "wb"));
  s.Close();
  // The file must exist under its UTF-8 name, which shows that Open converted the Shift-JIS path.
  EXPECT_EQ(::access(Path("セーブ.dat").c_str(), F_OK), 0);
}

// The formats count bytes in 32 bits: a file past that is refused at open with a warning naming
// it, instead of answering negative sizes later. The large files are sparse and cost no disk.
TEST_F(FileStreamTest, FilesPastTwoGibibytesAreRefusedAtOpen) {
  // The size warning must be collected where MessageBoxes can read it back.
  platform::UseHeadless();
  struct Case {
    std::int64_t size;
    const char* mode;
    bool opens;
  } cases[] = {
      {std::int64_t{3} << 30, "rb", false},
      {(std::int64_t{1} << 31), "rb", false},
      {(std::int64_t{1} << 31), "r+b", false},
      {(std::int64_t{1} << 31) - 1, "rb", true},
      {std::int64_t{3} << 30, "wb", true},  // emptied by the open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + c.mode);
    const std::string p = Path("big.bin");
    {
      VeskFileStream w;
      ASSERT_TRUE(w.Open(p.c_str(), "wb"));
    }
    // truncate grows the emptied file to the case's size without writing data.
    ASSERT_EQ(::truncate(p.c_str(), c.size), 0);
    platform::headless::ClearMessageBoxes();
    VeskFileStream s;
    EXPECT_EQ(s.Open(p.c_str(), c.mode), c.opens);
    EXPECT_EQ(s.IsOpen(), c.opens);
    const auto& boxes = platform::headless::MessageBoxes();
    if (c.opens) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(s.GetSize(), std::string(c.mode) == "wb" ? 0 : INT32_MAX);
    } else {
      EXPECT_STREQ(s.GetPath(), "");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, g_WarningBox.caption);
      EXPECT_NE(boxes[0].text.find(p), std::string::npos) << boxes[0].text;
    }
  }
  // Leaves no recorded boxes for later tests.
  platform::headless::ClearMessageBoxes();
}

}  // namespace
