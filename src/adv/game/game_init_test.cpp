// The game's one-time initialisation, run on a bare application (no window, no frames) in a
// scratch folder: "config.cfg" archive keys, the extra data folders, the system-database
// defaults, the six system fonts and the global save probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/system_commands.h"
#include "adv/widgets/system_fonts.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font_maker.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"
#include "storage/open_stream.h"
#include "test_support/minimal_scenario.h"
#include "test_support/scratch_dir.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << text;
}

std::string StreamText(const char* path) {
  ref_ptr<IGStream> stream = OpenStream(path);
  if (!stream) return "(none)";
  std::string text(static_cast<std::size_t>(stream->GetSize()), '\0');
  stream->Read(text.data(), static_cast<std::uint32_t>(text.size()));
  return text;
}

class GameInitTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ready());
    ::setenv("XDG_RUNTIME_DIR", dir_.Dir().c_str(), 1);
    std::filesystem::create_directory("save");
    WriteMinimalScenario();
  }
  void TearDown() override {
    Stop();
    platform::headless::ClearMessageBoxes();
  }
  // A fresh engine and application with the given "config.cfg"; InitGame's result.
  HRESULT Start(const std::string& config) {
    Stop();
    WriteFile("config.cfg", config);
    InstallEngineClasses();
    if (CreateInterfaceMng() != S_OK) return E_FAIL;
    RegisterScenarioFactory(GetInterfaceMng());
    ref_ptr<IGFontMaker> maker;
    if (FAILED(CreateByClassId(CLSID_VeskFontMaker, maker))) return E_FAIL;
    GetInterfaceMng()->RegisterInstance(SID_FontMaker, maker.get());
    app_ = ref_ptr<AppClass>(new AppClass);
    return app_->InitGame();
  }
  void Stop() {
    if (!app_) return;
    app_->ReleasePlayer();
    app_.Reset();
    ReleaseInterfaceMng();
  }
  IGScPlayer* Player() { return app_->Player().get(); }

  platform::ScratchDir dir_{true};
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  ref_ptr<AppClass> app_;
};

TEST_F(GameInitTest, ExtraFoldersJoinThePrefixTheirAliasNames) {
  WriteFile("one/hello.txt", "one");  // no alias file
  WriteFile("two/alias", "ext");
  WriteFile("two/hello.txt", "two");
  WriteFile("three/alias", "ext");
  WriteFile("three/hello.txt", "three");
  const struct {
    const char* list;
    const char* found;
  } table[] = {
      {"", "(none)"},     {"one", "(none)"},      {"one,two", "two"}, {"two,", "two"},
      {",three", "three"}, {"three,two", "three"}, {"missing,two", "two"},
  };
  for (const auto& row : table) {
    Start(std::string("[archive]\r\nadd=") + row.list + "\r\n");
    EXPECT_EQ(StreamText("ext/hello.txt"), row.found) << row.list;
  }
}

TEST_F(GameInitTest, FoldersFollowTheArchiveKeys) {
  WriteFile("pics/parts/p.txt", "part");
  WriteFile("sounds/s.txt", "s");
  const struct {
    const char* config;
    const char* pic;
    const char* parts;
    const char* se;
    const char* partFile;  // "parts/p.txt" as the stream manager finds it
  } table[] = {
      {"[archive]\r\npic=pics\r\nse=sounds\r\n", "pics", "pics/parts/", "sounds", "part"},
      // Without a picture archive "parts" is not redirected to the root folder.
      {"", "", "", "", "(none)"},
  };
  for (const auto& row : table) {
    Start(row.config);
    IGCDBNode* system = Player()->GetSystemDB();
    EXPECT_STREQ(system->GetString("folder/pic")->Get(), row.pic) << row.config;
    EXPECT_STREQ(system->GetString("folder/parts")->Get(), row.parts) << row.config;
    EXPECT_STREQ(system->GetString("folder/se")->Get(), row.se) << row.config;
    EXPECT_STREQ(system->GetString("folder/score")->Get(), "") << row.config;
    EXPECT_STREQ(system->GetString("global_savedata/filename")->Get(), "save/data0000.sav");
    EXPECT_STREQ(system->GetString("savestream/path")->Get(), "savestream");
    EXPECT_EQ(system->GetLong("savedata/thumbnail_size_cx")->Get(), 128);
    EXPECT_EQ(system->GetLong("savedata/thumbnail_size_cy")->Get(), 96);
    EXPECT_EQ(Player()->GetFlag("%memory%"), 0);
    EXPECT_EQ(StreamText("parts/p.txt"), row.partFile) << row.config;
  }
}

// A data archive that does not read, or one "config.cfg" names that is gone, ends the run with
// one report that names it, before anything is looked for in it.
TEST_F(GameInitTest, ABrokenOrMissingArchiveEndsTheRunNamingIt) {
  WriteFile("pics/bg.txt", "a loose folder");
  WriteFile("se", "no archive, only text where the sound-effect archive should be");
  const struct {
    const char* config;
    const char* said;
  } table[] = {
      {"[archive]\r\npic=pics\r\n", "アーカイブが読めません.*\\(se\\)"},  // the default name
      {"[archive]\r\npic=pics\r\nse=pics\r\nvoice=voices\r\n", "アーカイブが見つかりません \\(voices\\)"},
      {"[archive]\r\nse=se\r\n", "アーカイブが読めません.*\\(se\\)"},
  };
  for (const auto& row : table)
    EXPECT_EXIT(Start(row.config), testing::ExitedWithCode(255), std::string(row.said) + ".*システムを終了します")
        << row.config;
}

// Without its story the game has nothing to run: the project table and every table it names must
// open, else the run ends with one report that names what is missing.
TEST_F(GameInitTest, AMissingStoryEndsTheRunNamingIt) {
  const struct {
    const char* what;
    void (*spoil)();
    const char* said;
  } table[] = {
      {"no project table", [] { std::filesystem::remove("scenario/_project.csv"); }, "\\(scenario/_project\\)"},
      {"a named table gone", [] { std::filesystem::remove("scenario/main.csv"); }, "\\(scenario/main\\)"},
      {"nothing named", [] { WriteFile("scenario/_project.csv", "%filename%\r\n"); }, "にファイルがありません"},
  };
  for (const auto& row : table) {
    WriteMinimalScenario();
    row.spoil();
    EXPECT_EXIT(Start(""), testing::ExitedWithCode(255),
                std::string("シナリオ.*") + row.said + ".*システムを終了します")
        << row.what;
  }
  // A table the player cannot take is reported by the player, and the game gives up.
  WriteFile("scenario/_project.csv", "filename\r\nmain\r\n");
  EXPECT_LT(Start(""), 0);
  EXPECT_FALSE(platform::headless::MessageBoxes().empty());
}

TEST_F(GameInitTest, SystemFontsAreRegisteredWithTheirDecorations) {
  Start("");
  IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(SID_FontMaker);
  ASSERT_NE(maker, nullptr);
  const struct {
    const GUID* id;
    std::int32_t size;
    bool gradient;
  } table[] = {{&SysFont10, 10, false}, {&SysFont12, 12, false},    {&SysFont16, 16, false},
               {&SysFont16B, 16, false}, {&SysFont16Grad, 16, true}, {&SysFont20, 20, false}};
  IGFont* sixteen = nullptr;
  std::int32_t lastHeight = 0, lastSize = 0;
  for (const auto& row : table) {
    IGFont* font = nullptr;
    FontDecoration decoration;
    ASSERT_EQ(maker->GetFontInfo(*row.id, &font, &decoration), S_OK) << row.size;
    ASSERT_NE(font, nullptr);
    // The face name of the data reaches a real font: a kana glyph, and cells that grow with the size.
    EXPECT_TRUE(font->HasGlyph(0x82A0)) << row.size;
    std::int32_t width = 0, height = 0;
    font->GetCellSize(&width, &height);
    if (row.size > lastSize) EXPECT_GT(height, lastHeight) << row.size;
    lastSize = row.size;
    lastHeight = height;
    EXPECT_EQ((decoration.flags & FONTDECO_FACE_GRADIENT) != 0, row.gradient) << row.size;
    EXPECT_EQ((decoration.flags & FONTDECO_SHADOW) != 0, row.gradient) << row.size;
    EXPECT_NE(decoration.flags & FONTDECO_EDGE, 0) << row.size;
    if (row.size == 16) {
      if (!sixteen) sixteen = font;
      EXPECT_EQ(font, sixteen) << "the three 16-point ids share one font";
    }
    font->Release();
  }
}

TEST_F(GameInitTest, GlobalSaveMissingDamagedOrKept) {
  // A good file first: written by a game that entered a name and saw the ending twice.
  ASSERT_GE(Start(""), 0);
  Player()->GetGlobalDB()->GetString("namemod/last_enter/first")->Set("A");
  Player()->GetGlobalDB()->GetLong("exitcount")->Set(2);
  ASSERT_EQ(Player()->SaveGlobal(), S_OK);
  const std::string good = platform::FileText("save/data0000.sav");
  ASSERT_FALSE(good.empty());

  const struct {
    const char* name;
    std::string content;  // empty: no file
    const char* first;
    std::int32_t exits;
    const char* report;
  } table[] = {
      {"missing", "", "", 0, "no global save data"},
      {"damaged", std::string(300, '\x5a'), "", 0, "cannot be taken"},
      {"cut", good.substr(0, good.size() / 2), "", 0, "cannot be taken"},
      {"good", good, "A", 2, nullptr},
  };
  for (const auto& row : table) {
    Stop();
    std::filesystem::remove("save/data0000.sav");
    if (!row.content.empty()) WriteFile("save/data0000.sav", row.content);
    testing::internal::CaptureStderr();
    const HRESULT result = Start("");
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_GE(result, 0) << row.name;
    IGCDBNode* global = Player()->GetGlobalDB();
    EXPECT_STREQ(global->GetString("namemod/last_enter/first")->Get(), row.first) << row.name;
    EXPECT_EQ(global->GetLong("exitcount")->Get(), row.exits) << row.name;
    if (row.report) EXPECT_NE(trace.find(row.report), std::string::npos) << row.name << ": " << trace;
    else EXPECT_EQ(trace.find("global save data"), std::string::npos) << row.name << ": " << trace;
  }
}

// Settings and read marks that cannot be written are told once a run: as the game's notice while
// it runs, in a box when the first failure comes as the program leaves. The old file stays.
TEST_F(GameInitTest, AGlobalSaveThatCannotBeWrittenIsToldOnce) {
  static std::vector<std::string> notices;
  notices.clear();
  const SystemCommandBoxes recording{[](const char*, int, int, const BgPoint*) { return true; },
                                     [](const char* text, int, int, int) { notices.emplace_back(text); }};
  SetSystemCommandBoxes(&recording);
  const std::string told = platform::ToSjis("設定と既読の記録を保存できませんでした");
  const auto toldIn = [&](const std::string& text) { return text.find(told) != std::string::npos; };

  // The file's place is taken by a folder: no write can rename over it.
  ASSERT_GE(Start(""), 0);
  std::filesystem::create_directory("save/data0000.sav");
  EXPECT_EQ(Player()->SaveGlobal(), E_FAIL);
  EXPECT_EQ(Player()->SaveGlobal(), E_FAIL);
  Player()->ApplyConfig(false);  // the settings screen closing writes it too
  Stop();                        // and so does the end of the run
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(toldIn(notices[0]));
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  EXPECT_TRUE(std::filesystem::is_directory("save/data0000.sav"));

  // A run whose first failure comes as it ends says so in a box.
  notices.clear();
  ASSERT_GE(Start(""), 0);
  Stop();
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_TRUE(toldIn(platform::headless::MessageBoxes()[0].text));
  SetSystemCommandBoxes(nullptr);
}

std::vector<std::string> g_notices;

void RecordNotice(const char* text, int kind, int displayMs, int order) {
  g_notices.push_back(platform::ToUtf8(text) + " " + std::to_string(kind) + " " + std::to_string(displayMs) + " " +
                      std::to_string(order));
}

bool NeverAsked(const char*, int, int, const BgPoint*) {
  ADD_FAILURE() << "asked";
  return false;
}

TEST_F(GameInitTest, ADamagedSaveEndsTheSessionBeforeItStarts) {
  ASSERT_GE(Start(""), 0);
  static const SystemCommandBoxes boxes{&NeverAsked, &RecordNotice};
  SetSystemCommandBoxes(&boxes);
  struct Reset {
    ~Reset() { SetSystemCommandBoxes(nullptr); }
  } reset;
  Player()->GetGlobalDB()->GetLong("exitcount")->Set(5);
  for (const std::string& bytes : {std::string(), std::string(2000, '\x33')}) {
    std::filesystem::remove("save/data0000.sav");
    ref_ptr<VeskMemStream> damaged(new VeskMemStream());
    damaged->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    damaged->Seek(0);
    g_notices.clear();
    EXPECT_EQ(app_->RunSession(damaged.get()), E_FAIL) << bytes.size();
    EXPECT_EQ(g_notices, std::vector<std::string>{"ロードに失敗しました。\nファイルが壊れている可能性があります 0 3000 300"});
    // The global save data is written on the way out all the same.
    EXPECT_FALSE(platform::FileText("save/data0000.sav").empty()) << bytes.size();
  }
}

}  // namespace
