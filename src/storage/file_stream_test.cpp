#include "storage/file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support/scratch_dir.h"

namespace {

class FileStreamTest : public testing::Test {
 protected:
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
  EXPECT_EQ(::access(Path("セーブ.dat").c_str(), F_OK), 0);
}

}  // namespace
