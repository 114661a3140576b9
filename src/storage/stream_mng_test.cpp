#include "storage/stream_mng.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "platform/sjis.h"
#include "storage/archive.h"
#include "storage/csv_read.h"
#include "storage/mem_stream.h"
#include "test_support/archive_test_env.h"
#include "test_support/cipher_test_env.h"
#include "test_support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string All(IGStream* s) {
  std::string b(static_cast<std::size_t>(s->GetSize()), '\0');
  s->Seek(0);
  b.resize(s->Read(b.data(), static_cast<std::uint32_t>(b.size())));
  return b;
}

TEST(StreamMngPath, NormalizePath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\\b", "a/b"},
      {"a//b", "a/b"},
      {"a/\\/b/", "a/b/"},
      {"//x", "//x"},
      {"\\\\x\\\\y", "//x/y"},
      {"///x", "//x"},
      {"", ""},
      {"Pic/BG", "Pic/BG"},
      {"\x95\x5C/a", "\x95\x5C/a"},      // 表: its trail byte is no separator
      {"\x95\x5C\\\\a", "\x95\x5C/a"},
      {"a/\x81", "a/\x81"},              // a cut-off lead byte stays
  };
  for (const Case& c : cases) {
    std::string p = c.in;
    VeskStreamMng::NormalizePath(p);
    EXPECT_EQ(p, c.out) << testing::PrintToString(std::string(c.in));
  }
}

TEST(StreamMngPath, SplitFirst) {
  struct Case {
    const char* in;
    bool ok;
    const char* first;
    const char* rest;
  } cases[] = {
      {"a/b/c", true, "a/", "b/c"},
      {"a\\b", true, "a/", "b"},
      {"//host/share/x", true, "//host/", "share/x"},
      {"/x", true, "/", "x"},
      {"abc", true, "abc", ""},
      {"", false, "", ""},
      {"\x95\x5C/x", true, "\x95\x5C/", "x"},
      {"\x95\x5C\x95\x5C", true, "\x95\x5C\x95\x5C", ""},
      {"a\x81", true, "a\x81", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    std::string path = c.in, first = "stale";
    EXPECT_EQ(VeskStreamMng::SplitFirst(path, first), c.ok);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(path, c.rest);
  }
}

// A folder tree in a fresh temporary folder, which is also the current folder during the test
// (virtual paths are relative to it), with the registry and the cipher module for archives.
class StreamMngTest : public CipherRegistryTest {
 protected:
  void SetUp() override {
    CipherRegistryTest::SetUp();
    ASSERT_TRUE(root_.Ready());
    mng_ = ref_ptr<VeskStreamMng>(new VeskStreamMng());
  }
  void TearDown() override {
    mng_.Reset();
    CipherRegistryTest::TearDown();
  }

  // name is UTF-8, as the file system holds it.
  static void Put(const std::string& name, const Bytes& bytes) {
    fs::create_directories(fs::path(name).parent_path().empty() ? fs::path(".") : fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  static Bytes Pack(const std::vector<std::pair<std::string, Bytes>>& members) {
    ref_ptr<IGArchive> a;
    EXPECT_EQ(CreateByClassId(CLSID_VeskArchive2, a), S_OK);
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(a->Create(out.get()), S_OK);
    for (const auto& [name, bytes] : members)
      EXPECT_EQ(a->AddData(name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size())), S_OK);
    EXPECT_EQ(a->EndCreate(), S_OK);
    const std::string all = All(out.get());
    return Of(all);
  }

  // Resolve's result, and the content of the stream it gave ("" without one).
  std::pair<int, std::string> Look(const std::string& path) {
    IGStream* raw = nullptr;
    const int r = mng_->Resolve(path.c_str(), &raw, true);
    if (!raw) return {r, ""};
    EXPECT_TRUE(r & STREAM_RESOLVE_STREAM_BIT);
    ref_ptr<IGStream> s(raw);
    raw->Release();
    return {r, All(s.get())};
  }

  struct PathCase {
    std::string path;
    int result;
    std::string content;  // of the stream given; "" without one
  };
  // Resolve's result and stream for each path; Exists gives the same result.
  void ExpectLooks(const std::vector<PathCase>& cases) {
    for (const PathCase& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.path));
      EXPECT_EQ(Look(c.path), std::make_pair(c.result, c.content));
      EXPECT_EQ(mng_->Exists(c.path.c_str()), c.result);
    }
  }

  platform::ScratchDir root_{true};
  ref_ptr<VeskStreamMng> mng_;
};

TEST_F(StreamMngTest, FoldersResolveWithoutRegardToCase) {
  Put("a.csv", Of("plain"));
  Put("Data/Pic/BG01.PGX", Of("bg01"));
  Put("Data/empty/.keep", Of(""));
  Put("a?c.txt", Of("literal"));
  Put("abc.txt", Of("abc"));
  Put("画像/背景.png", Of("haikei"));
  Put("ＡＢ/x", Of("fullwidth"));
  Put("ポ.txt", Of("po"));  // ポ is 0x83 0x7C: its trail byte is a "|"
  Put("café.txt", Of("accent"));  // é has no Shift-JIS form
  Put("two/File", Of("upper"));
  Put("two/file", Of("lower"));

  ExpectLooks({
      {"a.csv", 2, "plain"},
      {"A.CSV", 2, "plain"},
      {"data/pic/bg01.pgx", 2, "bg01"},
      {"DATA\\PIC\\\\Bg01.Pgx", 2, "bg01"},
      {"./data/pic/bg01.pgx", 2, "bg01"},
      {"junk|a.csv", 2, "plain"},
      {"x|y|data/pic/BG01.PGX", 2, "bg01"},
      {"a?c.txt", 2, "literal"},  // wildcards are ordinary characters
      {"a*.txt", 1, ""},
      {"A?C.TXT", 2, "literal"},
      {"CAF?.TXT", 1, ""},  // no name is taken for its Shift-JIS stand-in
      {Sj("画像/背景.png"), 2, "haikei"},
      {Sj("ａｂ/X"), 2, "fullwidth"},
      {Sj("ポ.txt"), 2, "po"},
      {"two/File", 2, "upper"},  // the exact name wins over another case
      {"two/file", 2, "lower"},
      {"two/FILE", 2, "upper"},  // of several case variants, the first in byte order
      {"nosuch/a.csv", 1, ""},
      {"nosuch", 1, ""},
      {"data/nosuch/deeper/x", 1, ""},
      {"data", 0, ""},  // a folder named as a file
      {"data/", 1, ""},
      {"data/empty/", 1, ""},
      {"a.csv/x", 0, ""},  // a file where a folder is expected is no archive
      {"", 1, ""},
      {root_.Path("DATA/pic/bg01.PGX"), 2, "bg01"},
  });
  IGStream* raw = nullptr;
  EXPECT_EQ(mng_->Open("nosuch", &raw), E_FAIL);
  EXPECT_EQ(mng_->Open("data", &raw), E_FAIL);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(mng_->Resolve(nullptr, &raw, true), 1);
}

TEST_F(StreamMngTest, FilesAddedAfterAListingAreFound) {
  Put("dir/one", Of("1"));
  EXPECT_EQ(Look("DIR/TWO").first, 1);  // lists dir
  Put("dir/two", Of("2"));
  EXPECT_EQ(Look("DIR/TWO"), std::make_pair(2, std::string("2")));
  fs::remove("dir/two");
  EXPECT_EQ(Look("DIR/TWO").first, 1);
  // Relative paths follow the current folder, listed anew when it changes.
  EXPECT_EQ(Look("DIR/ONE").first, 2);
  fs::current_path("dir");
  EXPECT_EQ(Look("ONE"), std::make_pair(2, std::string("1")));
  EXPECT_EQ(Look("DIR/ONE").first, 1);
}

TEST_F(StreamMngTest, Alternatives) {
  Put("pic/only_plain.txt", Of("plain"));
  Put("devpic/x.txt", Of("dev"));
  Put("devpic/sub/y.txt", Of("y"));
  Put("devpic/bg", Of("bg file"));  // a folder in the archive before it
  Put("other/x.txt", Of("other"));
  Put("c/f", Of("c"));
  Put("data/pic.v2", Pack({{"bg/a.pgx", Of("packed")}, {"x.txt", Of("in archive")}}));

  // Alternatives are tried in order; results without a stream (1, 5) do not end the search.
  mng_->SetAlternative("pic", "nowhere");
  mng_->AddAlternative("pic", "data\\pic.v2");
  mng_->AddAlternative("pic", "devpic");
  EXPECT_EQ(Look("pic/x.txt"), std::make_pair(6, std::string("in archive")));
  EXPECT_EQ(Look("pic/bg/a.pgx"), std::make_pair(6, std::string("packed")));
  EXPECT_EQ(Look("pic/sub/y.txt"), std::make_pair(2, std::string("y")));
  EXPECT_EQ(Look("pic/bg"), std::make_pair(2, std::string("bg file")));  // past 1, then 5
  EXPECT_EQ(Look("junk|pic\\sub//y.txt"), std::make_pair(2, std::string("y")));
  // A prefix with alternatives never falls back to the folder of its own name.
  EXPECT_EQ(Look("pic/only_plain.txt").first, 0);
  EXPECT_EQ(Look("pic/sub/").first, 0);
  // Only a first component followed by more path is a prefix.
  EXPECT_EQ(Look("pic").first, 0);

  // SetAlternative starts the list over.
  mng_->SetAlternative("pic", "other");
  EXPECT_EQ(Look("pic/x.txt"), std::make_pair(2, std::string("other")));
  // An empty list falls through to the disk.
  mng_->SetAlternative("pic", "");
  EXPECT_EQ(Look("pic/only_plain.txt"), std::make_pair(2, std::string("plain")));
  mng_->AddAlternative("pic", nullptr);
  EXPECT_EQ(Look("pic/only_plain.txt").first, 2);

  // A key given with a separator is stored so and never matches.
  mng_->AddAlternative("devpic/", "other");
  EXPECT_EQ(Look("devpic/x.txt"), std::make_pair(2, std::string("dev")));

  // No chains: an alternative's own path is looked up without alternatives.
  mng_->SetAlternative("a", "b");
  mng_->SetAlternative("b", "c");
  EXPECT_EQ(Look("a/f").first, 0);
  EXPECT_EQ(Look("b/f"), std::make_pair(2, std::string("c")));
}

TEST_F(StreamMngTest, ArchivesInFoldersInArchives) {
  const Bytes deepest = Pack({{"dir/file.txt", Of("deep file")}});
  const Bytes middle = Pack({{"sub/inner.v2", deepest}, {"note", Of("note")}});
  Put("Data/outer.v2", Pack({{"bg/A.pgx", Of("bg a")}, {"nest/middle.v2", middle}, {"Plain", Of("p")}}));
  Put("junk.v2", Of("this is no archive at all, just text long enough to read a header from it...."
                    "..............................................................................."));

  ExpectLooks({
      {"data/outer.v2/bg/a.pgx", 6, "bg a"},  // a "2.1" archive: the path is upper-cased
      {"DATA/OUTER.V2/BG/A.PGX", 6, "bg a"},
      {"data/outer.v2/plain", 6, "p"},
      {"data/outer.v2/nest/middle.v2/note", 6, "note"},
      {"data/outer.v2/nest/middle.v2/sub/inner.v2/dir/file.txt", 6, "deep file"},
      {"data\\outer.v2\\nest\\middle.v2\\SUB\\inner.v2\\DIR\\File.Txt", 6, "deep file"},
      {"data/outer.v2/", 5, ""},
      {"data/outer.v2/bg", 5, ""},
      {"data/outer.v2/bg/", 5, ""},
      // Inside an archive a trailing separator is dropped: a nested archive is its member.
      {"data/outer.v2/nest/middle.v2/", 6, std::string(middle.begin(), middle.end())},
      {"data/outer.v2/nest/middle.v2/sub/inner.v2/dir", 5, ""},
      {"data/outer.v2/nosuch", 0, ""},
      {"data/outer.v2/bg/nosuch.pgx", 0, ""},
      {"data/outer.v2/nest/middle.v2/sub/inner.v2/dir/nosuch", 0, ""},
      {"data/outer.v2/plain/x", 0, ""},  // a member that is no archive
      {"junk.v2/x", 0, ""},
  });

  IGArchive* raw = nullptr;
  ASSERT_EQ(mng_->OpenArchive("DATA/outer.v2", &raw), S_OK);
  ref_ptr<IGArchive> archive(raw);
  raw->Release();
  IGStream* member = nullptr;
  ASSERT_EQ(archive->OpenMember("bg/a.pgx", &member), S_OK);
  member->Release();
  raw = nullptr;
  EXPECT_EQ(mng_->OpenArchive("junk.v2", &raw), E_FAIL);
  EXPECT_EQ(mng_->OpenArchive("nosuch.v2", &raw), E_FAIL);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(StreamMngTest, DataPlacesAreFoldersArchivesOrBroken) {
  const Bytes archive = Pack({{"bg/a.pgx", Of("bg a")}});
  Put("Data/Pic/bg.pgx", Of("loose"));
  Put("Data/SE", archive);
  Put("cut", Bytes(archive.begin(), archive.end() - 1));
  Bytes index = archive;
  for (std::size_t i = kArchiveHeaderSize + 4; i < index.size(); ++i) index[i] ^= 0x5A;  // the index after the member
  Put("index", index);
  Put("junk", Of("no archive"));
  const struct {
    const char* path;
    DataPlace place;
  } table[] = {
      {"data/pic", DataPlace::FOLDER}, {"DATA\\PIC\\", DataPlace::FOLDER}, {"data/se", DataPlace::ARCHIVE},
      {"data/se/bg", DataPlace::ARCHIVE}, {"cut", DataPlace::BROKEN}, {"index", DataPlace::BROKEN},
      {"junk", DataPlace::BROKEN}, {"nosuch", DataPlace::ABSENT}, {"data/nosuch", DataPlace::ABSENT},
      {"", DataPlace::ABSENT},
  };
  for (const auto& row : table) EXPECT_EQ(ProbeDataPlace(mng_.get(), row.path), row.place) << row.path;
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// "a<i>.v2", built by appending: g++ 12 at -O3 gives a false -Wrestrict for "a" + std::string.
std::string NumberedArchive(int i) {
  std::string name = "a";
  name += std::to_string(i);
  name += ".v2";
  return name;
}

TEST_F(StreamMngTest, ArchiveCacheKeepsTwentyArchivesNobodyHolds) {
  for (int i = 0; i < 25; ++i) Put(NumberedArchive(i), Pack({{"m", Of(std::to_string(i))}}));
  const int before = OpenDescriptors();
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(Look(NumberedArchive(i) + "/m"), std::make_pair(6, std::to_string(i)));
  // Each cached archive keeps its file open. The newest was still in use at its own trim, so
  // it stays beside the twenty that nobody held.
  EXPECT_EQ(OpenDescriptors() - before, 21);
  // A second lookup in a cached archive opens no further archive.
  EXPECT_EQ(Look("a24.v2/m"), std::make_pair(6, std::string("24")));
  EXPECT_EQ(OpenDescriptors() - before, 21);
  mng_.Reset();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(StreamMngTest, OlderArchivesKeepTheCaseOfThePath) {
  // "VeskArchiveData2.0"; the writer stored the names upper-cased.
  Put("old.v2", WithHeader(Pack({{"bg/a.pgx", Of("old")}}), [](Bytes& h) { h[17] = '0'; }));
  EXPECT_EQ(Look("old.v2/BG/A.PGX"), std::make_pair(6, std::string("old")));
  EXPECT_EQ(Look("old.v2/bg/a.pgx").first, 0);
}

TEST_F(StreamMngTest, CsvTablesLoadThroughTheService) {
  Put("Scenario/T.csv", Of(Sj("名前,1\r\n")));
  VeskCsvRead table;
  ASSERT_TRUE(table.LoadFile("scenario/t.csv"));
  EXPECT_EQ(table.GetString(0, 0), Sj("名前"));
  // A missing file leaves the table as it was.
  EXPECT_FALSE(table.LoadFile("scenario/none.csv"));
  EXPECT_EQ(table.GetInt(1, 0), 1);
}

}  // namespace
