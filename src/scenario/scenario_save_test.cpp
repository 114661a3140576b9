#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "scenario/picture_host.h"
#include "scenario/save_file.h"
#include "test_support/bytes_read.h"
#include "test_support/disk_full_test_env.h"
#include "test_support/file_modes.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"

namespace {

TEST(SaveHeader, Checksum) {
  std::uint8_t header[kSaveHeaderSize] = {};
  std::memcpy(header, kSaveMagic, 20);
  EXPECT_EQ(SaveHeaderChecksum(header), 10688);
  std::memcpy(header + kSaveAppNameOffset, "abc", 3);
  std::memcpy(header + kSaveTitleOffset, "SaveData", 8);
  EXPECT_EQ(SaveHeaderChecksum(header), 234084);
  for (std::size_t i = 536; i < kSaveHeaderSize; ++i) header[i] = 0xEE;  // outside the sum
  EXPECT_EQ(SaveHeaderChecksum(header), 234084);
  std::memset(header + kSaveTitleOffset, 'x', kSaveTextField);
  EXPECT_EQ(SaveHeaderText(header + kSaveTitleOffset), std::string(kSaveTextField, 'x'));
}

// A director that keeps the history as the stage does and saves on the page whose text is
// "save here".
class SavingDirector : public VeskRecordingDirector {
 public:
  VESK_SC_SEQ_RESULT PlayTextPage() override {
    player->AddHistoryPage(player->GetPageNode(), 1);
    if (ReadDbString(player->GetPageNode(), "text/text") == "save here") {
      saved = ref_ptr<VeskMemStream>(new VeskMemStream());
      save_result = player->Save(saved.get(), title);
    }
    return VeskRecordingDirector::PlayTextPage();
  }
  HRESULT WriteSaveInfo(IGCDBNode* node) override {
    node->GetString("chaptor/title")->Set("one");
    return S_OK;
  }
  ref_ptr<VeskMemStream> saved;
  HRESULT save_result = E_FAIL;
  const char* title = nullptr;
};

// The bytes with a 32-bit field at `at` set to v.
std::string Put32(std::string s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string Bytes(IGStream* s) {
  std::string out(static_cast<std::size_t>(s->GetSize()), '\0');
  s->Seek(0);
  s->Read(out.data(), static_cast<std::uint32_t>(out.size()));
  return out;
}

const char* const kGame =
    "%line%,%seq%,%text%\n"
    "1,@A,\n2,,first\n3,\"$fset x,1\",\n4,\"$gosub S,r\",\n5,*r,\n6,,back\n"
    "10,&S,\n11,\"$fset x,2\",\n12,,one\n↓,,save here\n13,\"$fset x,3\",\n14,,after\n";

class SaveTest : public ScenarioPlayerTest {
 protected:
  void SetUp() override {
    ScenarioPlayerTest::SetUp();
    system_->GetString("app/name")->Set("abc");
    ASSERT_EQ(AddFile("game", kGame), S_OK);
    player_->DefineFlag("x", true, 0, true);
  }
  // Runs the game, which saves on the page "save here"; the save's bytes.
  std::string PlayAndSave(const char* title = nullptr) {
    ref_ptr<SavingDirector> director(new SavingDirector());
    director->title = title;
    EXPECT_EQ(player_->Restart("A"), S_OK);
    EXPECT_EQ(player_->Run(director.get()), S_OK);
    EXPECT_EQ(director->save_result, S_OK);
    return director->saved ? Bytes(director->saved.get()) : std::string();
  }
};

TEST_F(SaveTest, SaveAndLoadComeBackToTheSavedLine) {
  const std::string save = PlayAndSave();
  ASSERT_GT(save.size(), kSaveHeaderSize);
  EXPECT_EQ(std::string(save.data() + kSaveTitleOffset), "SaveData");
  EXPECT_EQ(player_->GetFlag("x"), 3);
  EXPECT_TRUE(player_->IsCallStackEmpty());

  ref_ptr<IGStream> s = StreamOf(save);
  ASSERT_EQ(player_->Load(s.get()), S_OK);
  // The save point is the line's first page: the outer level waits at its return label, the
  // inner one at line 12; the flags are as they were when the line began.
  EXPECT_EQ(Stack(), "A.r:5:5 / S:9:12");
  EXPECT_EQ(player_->GetFlag("x"), 2);
  EXPECT_EQ(ReadDbLong(player_->GetLocalDB(), "autosave/lastload_lineno"), 2);  // the page before the line
  // The history up to the save point, newest first; the joined page after it is not there.
  ASSERT_EQ(player_->GetHistoryCount(), 1);
  EXPECT_EQ(ReadDbString(player_->GetHistoryPage(0), "text/text"), "first");

  // Running it again shows the saved line from its first page.
  ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
  ASSERT_EQ(player_->Run(director.get()), S_OK);
  for (std::string& c : director->calls) c = platform::ToUtf8(c);
  EXPECT_EQ(director->calls, (std::vector<std::string>{"Init", "PlayTextPage one [read]", "PlayTextPage save here [read]",
                                                       "PlayTextPage after [read]", "ShowChapterTitle A.r",
                                                       "PlayTextPage back [read]", "Shutdown"}));
  EXPECT_EQ(player_->GetFlag("x"), 3);
}

TEST_F(SaveTest, HeaderInfoAndState) {
  const std::string save = PlayAndSave("");
  EXPECT_EQ(save[kSaveTitleOffset], '\0');  // an empty title stays empty
  std::uint8_t header[kSaveHeaderSize];
  ref_ptr<IGBg> picture;
  ref_ptr<IGCDBNode> info;
  ref_ptr<IGStream> s = StreamOf(save);
  ASSERT_EQ(player_->ReadSaveHeader(s.get(), header, picture, info), S_OK);
  EXPECT_EQ(SaveHeaderText(header + kSaveAppNameOffset), "abc");
  EXPECT_EQ(ReadDbString(info.get(), "chaptor/title"), "one");
  ref_ptr<IGCDBNode> state;
  s->Seek(0);
  ASSERT_EQ(player_->ReadSaveState(s.get(), header, state), S_OK);
  EXPECT_EQ(CompactDump(DumpUtf8(state->FindNode("sequence"))),
            "+/sequence|+/0|- label=\"A.r\"|- lineno=5|+/1|- label=\"S\"|- lineno=12");
  EXPECT_EQ(ReadDbLong(state.get(), "local/flags/x"), 2);
  EXPECT_EQ(ReadDbString(state.get(), "history/0/text/text"), "first");

  // No save point after a restart: nothing is written.
  ASSERT_EQ(player_->Restart(nullptr), S_OK);
  EXPECT_EQ(player_->SaveToFile("quick.sav", nullptr), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists("quick.sav"));
}

// A damaged save fails cleanly and leaves the player as it was.
TEST_F(SaveTest, DamagedSavesFailCleanly) {
  const std::string save = PlayAndSave();
  ASSERT_EQ(player_->Restart("A"), S_OK);
  player_->SetFlag("x", 7);
  const std::string before = Stack();
  std::vector<std::pair<std::string, std::string>> damaged = {
      {"checksum", [&] { std::string s = save; s[300] ^= 1; return s; }()},
      {"magic", [&] { std::string s = save; s[0] = 'X'; return s; }()},
      {"unpacked size", Put32(save, 536, 0x7FFFFFFF)},
      {"unpacked size 0", Put32(save, 536, 0)},
      {"unpacked size off by one", Put32(save, 536, static_cast<std::uint8_t>(save[536]) + 1)},
      {"stored size", Put32(save, 540, 0x7FFFFFFF)},
      {"stored size negative", Put32(save, 540, 0xFFFFFFFF)},
      {"info size", Put32(save, 608, 0x7FFFFFF0)},
      {"info size negative", Put32(save, 608, 0x80000000)},
      {"thumbnail height", Put32(Put32(save, 612, 0x10000), 616, 0x10000)},
      {"thumbnail sides of 31 bits", Put32(Put32(save, 612, 0x7FFFFFFF), 616, 0x7FFFFFFF)},
      {"a key", [&] { std::string s = save; s[550] ^= 0x55; return s; }()},
      {"the state block", [&] { std::string s = save; s[s.size() - 3] ^= 0x55; return s; }()},
  };
  for (std::size_t cut : {std::size_t(0), std::size_t(19), std::size_t(kSaveHeaderSize - 1), std::size_t(kSaveHeaderSize), save.size() / 2,
                          save.size() - 1})
    damaged.emplace_back("cut at " + std::to_string(cut), save.substr(0, cut));
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    ref_ptr<IGStream> s = StreamOf(bytes);
    EXPECT_EQ(player_->Load(s.get()), E_FAIL);
    EXPECT_EQ(player_->GetFlag("x"), 7);
    EXPECT_EQ(Stack(), before);
  }
  // Another application's save.
  system_->GetString("app/name")->Set("abd");
  ref_ptr<IGStream> s = StreamOf(save);
  EXPECT_EQ(player_->Load(s.get()), E_FAIL);
}

// The file readers take a file's blocks as far as its checked header declares them, and no
// block beyond what a save can hold: files of many MiB, with or without a save at their start,
// cost the reader a few KiB.
TEST_F(SaveTest, FileReadersReadOnlyWhatTheHeaderDeclares) {
  const std::string save = PlayAndSave();
  constexpr std::uint32_t kBeyond = kSaveMaxBlockBytes + 1;
  const struct {
    const char* what;
    std::string start;  // then zeros to 80 MiB
    HRESULT header, state;
  } cases[] = {
      {"no save", "", E_FAIL, E_FAIL},
      {"a save with a long tail", save, S_OK, S_OK},
      {"an info block beyond any save", Put32(save, 608, kBeyond), E_FAIL, E_FAIL},
      {"a stored state beyond any save", Put32(save, 540, kBeyond), E_FAIL, E_FAIL},
      {"an unpacked state beyond any save", Put32(Put32(save, 540, 8 << 20), 536, kBeyond), E_FAIL, E_FAIL},
  };
  ASSERT_NE(BytesReadSoFar(), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("big.sav", std::ios::binary) << c.start;
    std::filesystem::resize_file("big.sav", std::uintmax_t(80) << 20);
    std::uint8_t header[kSaveHeaderSize];
    ref_ptr<IGBg> picture;
    ref_ptr<IGCDBNode> info, state;
    std::uint64_t before = BytesReadSoFar();
    EXPECT_EQ(player_->ReadSaveHeaderFromFile("big.sav", header, picture, info), c.header);
    EXPECT_LT(BytesReadSoFar() - before, 64u << 10);
    before = BytesReadSoFar();
    EXPECT_EQ(player_->ReadSaveStateFromFile("big.sav", header, state), c.state);
    EXPECT_LT(BytesReadSoFar() - before, 64u << 10);
  }
}

// A picture host that keeps what the save readers hand it and makes no picture.
class KeepingPictureHost : public VeskUnknown<IGScPictureHost> {
 public:
  bool CaptureScreen(ref_ptr<IGBg>&) override { return false; }
  void GetSize(const ref_ptr<IGBg>&, std::int32_t* width, std::int32_t* height) override { *width = *height = 0; }
  bool GetPixelBytes(const ref_ptr<IGBg>&, std::int32_t, std::int32_t, std::vector<std::uint8_t>&) override {
    return false;
  }
  ref_ptr<IGBg> MakePicture(std::int32_t width, std::int32_t height, const std::uint8_t* bytes) override {
    made.push_back(std::to_string(width) + "x" + std::to_string(height) + " " +
                   (bytes ? std::string(reinterpret_cast<const char*>(bytes), 4 * width * height) : ""));
    return {};
  }
  std::vector<std::string> made;
};

// The thumbnail's sides lie outside the checksum: a header whose sides, or their product, are
// beyond any thumbnail reads as no save, and nothing is asked of the pictures; one within reads.
TEST_F(SaveTest, ThumbnailSizesBeyondAnyThumbnailReadAsNoSave) {
  ref_ptr<KeepingPictureHost> host(new KeepingPictureHost());
  ASSERT_EQ(GetInterfaceMng()->RegisterInstance(SID_ScPictureHost, host.get()), S_OK);
  const std::string save = PlayAndSave();
  auto with = [&](std::uint32_t cx, std::uint32_t cy, const std::string& pixels) {
    std::string s = save;
    for (int i = 0; i < 4; ++i) {
      s[612 + i] = static_cast<char>(cx >> (8 * i));
      s[616 + i] = static_cast<char>(cy >> (8 * i));
    }
    const std::uint32_t info = static_cast<std::uint8_t>(s[608]) | static_cast<std::uint8_t>(s[609]) << 8;
    return s.insert(kSaveHeaderSize + info, pixels);
  };
  std::uint8_t header[kSaveHeaderSize];
  ref_ptr<IGBg> picture;
  ref_ptr<IGCDBNode> info;
  ref_ptr<IGStream> good = StreamOf(with(2, 1, "BGRAbgra"));
  ASSERT_EQ(player_->ReadSaveHeader(good.get(), header, picture, info), S_OK);
  EXPECT_EQ(host->made, std::vector<std::string>{"2x1 BGRAbgra"});
  EXPECT_EQ(ReadDbString(info.get(), "chaptor/title"), "one");

  const struct {
    std::uint32_t cx, cy;
  } damaged[] = {
      {0x7FFFFFFF, 0x7FFFFFFF},  // x 4 overflows 64 bits
      {0x10000, 0x4000},         // x 4 is 2^32: 0 in 32 bits
      {0x1000001, 0},            // a side beyond any thumbnail
      {0x1001, 0x1000},          // a column more than the most pixels a thumbnail has
      {0x80000000, 0x80000000},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(std::to_string(d.cx) + " x " + std::to_string(d.cy));
    host->made.clear();
    const std::string bytes = with(d.cx, d.cy, std::string(64, 'p'));
    ref_ptr<IGStream> s = StreamOf(bytes);
    EXPECT_EQ(player_->ReadSaveHeader(s.get(), header, picture, info), E_FAIL);
    EXPECT_TRUE(host->made.empty());
    s = StreamOf(bytes);
    EXPECT_EQ(player_->Load(s.get()), E_FAIL);
  }
}

TEST_F(SaveTest, ASaveWhoseLabelIsGoneRestoresNothing) {
  const std::string save = PlayAndSave();
  ASSERT_EQ(player_->Restart("A"), S_OK);
  player_->SetFlag("x", 7);
  ASSERT_EQ(player_->RemoveFile("game"), S_OK);
  ASSERT_EQ(AddFile("game", "%line%,%seq%,%text%\n1,@A,\n2,,first\n5,*r,\n"), S_OK);  // no S
  ref_ptr<IGStream> s = StreamOf(save);
  EXPECT_EQ(player_->Load(s.get()), E_FAIL);
  EXPECT_EQ(player_->GetFlag("x"), 7);
}

TEST_F(SaveTest, AFullDiskKeepsTheOldSave) {
  const std::string save = PlayAndSave("old");
  // The save point is kept after the run: save it under two titles.
  ASSERT_EQ(player_->SaveToFile("slot.sav", "old"), S_OK);
  const std::uintmax_t old_size = std::filesystem::file_size("slot.sav");
  {
    ScopedFileSizeLimit limit(old_size / 2);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(player_->SaveToFile("slot.sav", "new"), E_FAIL);
  }
  std::uint8_t header[kSaveHeaderSize];
  ref_ptr<IGBg> picture;
  ref_ptr<IGCDBNode> info;
  ASSERT_EQ(player_->ReadSaveHeaderFromFile("slot.sav", header, picture, info), S_OK);
  EXPECT_EQ(SaveHeaderText(header + kSaveTitleOffset), "old");
  EXPECT_EQ(std::filesystem::file_size("slot.sav"), old_size);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string(), "slot.sav");  // no temporary file is left
}

// A child process saves over one slot again and again and is killed at a random moment; the
// slot then always reads as one whole save, the old or the new.
TEST_F(SaveTest, KilledWhileSavingTheSlotStaysWhole) {
  PlayAndSave();
  ASSERT_EQ(player_->SaveToFile("slot.sav", "first"), S_OK);
  system_->GetString("global_savedata/filename")->Set("global.sav");
  player_->GetGlobalDB()->GetString("app/name")->Set("abc");
  ASSERT_EQ(player_->SaveGlobal(), S_OK);
  std::mt19937 random(12345);
  for (int run = 0; run < 100; ++run) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        player_->SaveToFile("slot.sav", i % 2 ? "odd" : "even");
        player_->GetGlobalDB()->GetLong("count")->Set(i);
        player_->SaveGlobal();
      }
    }
    // Busy for a random while (no sleeping), then kill.
    volatile std::uint64_t spin = 0;
    const std::uint64_t until = random() % 3000000;
    while (spin < until) spin = spin + 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::uint8_t header[kSaveHeaderSize];
    ref_ptr<IGCDBNode> state;
    ASSERT_EQ(player_->ReadSaveStateFromFile("slot.sav", header, state), S_OK) << run;
    const std::string title = SaveHeaderText(header + kSaveTitleOffset);
    EXPECT_TRUE(title == "first" || title == "odd" || title == "even") << title;
    EXPECT_EQ(player_->LoadGlobal(), S_OK) << run;
  }
  // The next save removes what the killed writers left.
  ASSERT_EQ(player_->SaveToFile("slot.sav", "last"), S_OK);
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "slot.sav" || name == "global.sav") << name;
  }
}

TEST_F(SaveTest, GlobalSaveData) {
  system_->GetString("global_savedata/filename")->Set("global.sav");
  SaveFailureRecorder failures(player_.get());
  EXPECT_EQ(player_->LoadGlobal(), E_FAIL);  // none yet
  EXPECT_EQ(player_->GetGlobalSaveRead(nullptr), GLOBAL_SAVE_NOT_READ);
  player_->GetGlobalDB()->GetString("app/name")->Set("abc");
  player_->GetGlobalDB()->GetLong("flags/clear")->Set(1);
  ASSERT_EQ(player_->SaveGlobal(), S_OK);
  player_->GetGlobalDB()->GetLong("flags/clear")->Set(0);
  ASSERT_EQ(player_->LoadGlobal(), S_OK);
  EXPECT_EQ(ReadDbLong(player_->GetGlobalDB(), "flags/clear"), 1);
  EXPECT_EQ(player_->GetGlobalSaveRead(nullptr), GLOBAL_SAVE_TAKEN);

  // A full disk keeps the old file and says so.
  const std::vector<std::uint8_t> saved = platform::FileBytes("global.sav");
  {
    ScopedFileSizeLimit limit(8);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
  }
  EXPECT_EQ(platform::FileBytes("global.sav"), saved);
  EXPECT_EQ(failures.told, std::vector<std::string>{""});

  // Another application's file is refused, and set aside: the next write would replace it.
  system_->GetString("app/name")->Set("other");
  player_->GetGlobalDB()->GetLong("flags/clear")->Set(5);
  EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
  EXPECT_EQ(ReadDbLong(player_->GetGlobalDB(), "flags/clear"), 5);
  const char* aside = nullptr;
  EXPECT_EQ(player_->GetGlobalSaveRead(&aside), GLOBAL_SAVE_SET_ASIDE);
  EXPECT_STREQ(aside, "global.sav.damaged");
  EXPECT_EQ(platform::FileBytes("global.sav.damaged"), saved);
  EXPECT_FALSE(std::filesystem::exists("global.sav"));
  EXPECT_EQ(player_->SaveGlobal(), S_OK);
  // A damaged file likewise, beside the one set aside before.
  std::ofstream("global.sav", std::ios::binary) << "garbage";
  EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
  EXPECT_EQ(player_->GetGlobalSaveRead(&aside), GLOBAL_SAVE_SET_ASIDE);
  EXPECT_STREQ(aside, "global.sav.damaged2");
  EXPECT_EQ(platform::FileText("global.sav.damaged2"), "garbage");
  EXPECT_EQ(platform::FileBytes("global.sav.damaged"), saved);

  // One that cannot be read, or that cannot be set aside, stays where it is, unwritten, and its
  // writes are no failure to tell: the game said so when it started.
  const std::filesystem::path here = std::filesystem::current_path();
  const struct {
    const char* what;
    std::filesystem::path locked;
    GLOBAL_SAVE_READ read;
  } kept[] = {{"unreadable", "global.sav", GLOBAL_SAVE_UNREADABLE}, {"in a folder kept as it is", here, GLOBAL_SAVE_KEPT}};
  for (const auto& c : kept) {
    SCOPED_TRACE(c.what);
    std::ofstream("global.sav", std::ios::binary) << "garbage";
    const auto perms = std::filesystem::status(c.locked).permissions();
    std::filesystem::permissions(c.locked, c.read == GLOBAL_SAVE_UNREADABLE ? std::filesystem::perms::none
                                                                             : std::filesystem::perms::owner_read |
                                                                                   std::filesystem::perms::owner_exec);
    {
      platform::ScopedFileModes modes;
      ASSERT_TRUE(modes.Binding());
      EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
      EXPECT_EQ(player_->GetGlobalSaveRead(nullptr), c.read);
      EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
    }
    std::filesystem::permissions(c.locked, perms);
    EXPECT_EQ(platform::FileText("global.sav"), "garbage");
    EXPECT_FALSE(std::filesystem::exists("global.sav.damaged3"));
    EXPECT_EQ(failures.told, std::vector<std::string>{""});
  }

  system_->GetString("global_savedata/filename")->Set("");
  EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
  EXPECT_EQ(player_->SaveGlobal(), S_OK);
}

}  // namespace
