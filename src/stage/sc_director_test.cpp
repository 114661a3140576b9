/*
 * Tests for the scene director, run through EngineDirector on a fixture that supplies a scenario
 * player, a drawing root and a Step() that moves the frame on. Start builds a stage sprite under
 * the root with the "bg", "cg" and "ov" layers, and Stop takes it down. Init binds the director to
 * the player, adds the stand manager, voice and music, and registers the request handlers, and
 * Shutdown undoes all of this. Tree changes are checked only after a Step. Tests that both Init
 * and Start a director call Start first, and TearDown undoes them in the reverse order.
 */
#include "stage/sc_director.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "presentation/fade/shading_off_fade.h"
#include "presentation/sprite/sprite_box.h"
#include "scenario/db_read.h"
#include "stage/sc_layer.h"
#include "stage/stand_mng.h"
#include "core/shortcuts.h"
#include "test_support/scratch_dir.h"
#include "test_support/stage_test_env.h"
#include "test_support/stand_test_env.h"

namespace {

// The empty SetupText override keeps the base director's text setup out of every test. The
// directors built inside later tests derive from this one.
class EngineDirector : public VeskScDirector {
 public:
  void SetupText() override {}
};

class ScDirectorTest : public StageSceneTest {
 protected:
  void SetUp() override {
    StageSceneTest::SetUp();
    director_ = ref_ptr<EngineDirector>(new EngineDirector());
  }
  // Each step is guarded, so a test that never calls Init or Start still tears down cleanly. The
  // fixture drops its reference to the director before the base teardown runs.
  void TearDown() override {
    if (director_->GetPlayer()) director_->Shutdown();
    if (director_->IsRunning()) director_->Stop();
    director_.Reset();
    StageSceneTest::TearDown();
  }
  // The names of the named layers in map order.
  std::vector<std::string> LayerNames() {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < director_->GetLayerCount(); ++i) names.emplace_back(director_->GetLayerName(i));
    return names;
  }
  // The result of one request handled inside a run.
  VESK_SC_SEQ_RESULT Handle(const char* name) {
    // ProcessRequest is called inside a RunScope, so the request is handled as if during a run.
    // Without a registered handler the result is SC_SEQ_NONE.
    VeskScenario::RunScope run(*player_.get());
    player_->PostRequest(name, nullptr);
    return player_->ProcessRequest();
  }
  // Writes and reads longs in the player's system database by path. These are the auto-play,
  // skip-to-menu and mute switches that the request handlers flip.
  void SetSystem(const char* path, std::int32_t v) { player_->GetSystemDB()->GetLong(path)->Set(v); }
  std::int32_t System(const char* path) { return ReadDbLong(player_->GetSystemDB(), path); }

  ref_ptr<EngineDirector> director_;
};

TEST_F(ScDirectorTest, StartBuildsTheStageAndStopTakesItDown) {
  EXPECT_EQ(director_->GetRootSprite(), nullptr);
  ASSERT_EQ(director_->Start(), S_OK);
  // Start itself moves the app on by two frames.
  EXPECT_EQ(app_->frames, 2);
  EXPECT_TRUE(director_->IsRunning());
  Step();
  VeskSprite* stage = director_->GetRootSprite();
  EXPECT_TRUE(IsChildOf(stage, root.get(), 0));
  EXPECT_EQ(stage->GetFlags(), VESK_JOB_SPRITE);
  EXPECT_TRUE(IsChildOf(director_->GetInputJob(), stage, 0));
  EXPECT_EQ(director_->GetInputJob()->GetOwner(), director_.get());
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"bg", "cg", "ov"}));
  const struct {
    const char* name;
    std::int32_t order;
  } layers[] = {{"bg", 0}, {"cg", 12}, {"ov", 15}};
  for (const auto& l : layers) {
    VeskSprite* layer = director_->GetLayer(l.name);
    EXPECT_NE(dynamic_cast<VeskScLayer*>(layer), nullptr) << l.name;
    EXPECT_TRUE(IsChildOf(layer, stage, l.order)) << l.name;
  }

  // After Stop the director still returns its stage sprite, but the sprite is off the root. The
  // input job and every named layer are gone.
  ASSERT_EQ(director_->Stop(), S_OK);
  Step();
  EXPECT_FALSE(director_->IsRunning());
  EXPECT_EQ(director_->GetInputJob(), nullptr);
  EXPECT_EQ(director_->GetLayerCount(), 0);
  EXPECT_EQ(director_->GetRootSprite(), stage);
  EXPECT_EQ(stage->GetParent(), nullptr);
  EXPECT_EQ(director_->GetLayer("bg"), nullptr);
}

// A story that never shades off a scene never pays for that fade's buffers.
TEST_F(ScDirectorTest, StartMakesNoShadingOffBuffers) {
  ref_ptr<FaderOnlyDisplay> display(new FaderOnlyDisplay());
  display->width = 40;
  display->height = 30;
  IGDisplay* before = VeskIfSingleton<IGDisplay>::Get(SID_Display);
  VeskIfSingleton<IGDisplay>::Set(SID_Display, display.get());
  // Releasing the buffers before Start means any buffer counted afterwards came from Start. The
  // old display singleton is put back so later tests see it again.
  ReleaseShadingOffBuffers();
  ASSERT_EQ(director_->Start(), S_OK);
  EXPECT_EQ(ShadingOffBuffersKept(40, 30), 0);
  VeskIfSingleton<IGDisplay>::Set(SID_Display, before);
  ReleaseShadingOffBuffers();
}

TEST_F(ScDirectorTest, NamedLayers) {
  director_->Start();
  // Map order is plain byte order, whatever the order of creation: upper case before lower case
  // and Shift-JIS lead bytes after both.
  const std::string kana = Sj("あ");
  director_->CreateLayer(kana.c_str(), 3);
  director_->CreateLayer("Z", 1);
  director_->CreateLayer("a", 2);
  EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Z", "a", "bg", "cg", "ov", kana}));
  EXPECT_EQ(director_->GetLayerAt(1), director_->GetLayer("a"));
  // Indices outside 0..count-1 give null. Here the count is 6, so -1 and 6 both find nothing.
  EXPECT_EQ(director_->GetLayerName(-1), nullptr);
  EXPECT_EQ(director_->GetLayerName(6), nullptr);
  EXPECT_EQ(director_->GetLayerAt(6), nullptr);

  // Stand-slot names are the stand manager's; before Init there is none and they find nothing,
  // even where a named layer carries such a name.
  director_->CreateLayer("stage", 4);
  // The empty string and null are looked up too, and neither finds a layer.
  const char* const unknown[] = {"st3", "st", "stage", "bgx", "", nullptr};
  for (const char* name : unknown) EXPECT_EQ(director_->GetLayer(name), nullptr) << (name ? name : "null");

  Step();
  VeskSprite* cg = director_->GetLayer("cg");
  const std::int32_t count = director_->GetLayerCount();
  ASSERT_EQ(director_->ReleaseLayer("cg"), S_OK);
  EXPECT_EQ(director_->GetLayerCount(), count - 1);
  EXPECT_EQ(director_->GetLayer("cg"), nullptr);
  // Releasing a name that is no longer there still returns S_OK and leaves the count alone.
  ASSERT_EQ(director_->ReleaseLayer("cg"), S_OK);
  EXPECT_EQ(director_->GetLayerCount(), count - 1);
  Step();
  // Only the tree held it: gone with the pass.
  VeskJobEnum* e = director_->GetRootSprite()->BeginChildren();
  while (VeskJob* child = director_->GetRootSprite()->NextChild(e)) EXPECT_NE(child, cg);
  director_->GetRootSprite()->EndChildren(e);
}

// The stage as the screen shows it: "bg" under "cg" under "ov" under the text window, each
// layer's content where its placement puts it.
TEST_F(ScDirectorTest, LayersDrawInTheirOrder) {
  director_->Start();
  ref_ptr<PlainTextWindow> text(new PlainTextWindow());
  text->SetSize(8, 8);
  director_->SetTextWindow(text.get());
  // Boxes of 0xAABBGGRR colours, each further right than the one below it.
  const struct {
    const char* layer;
    std::uint32_t colour;
    std::int32_t x;
  } contents[] = {{"ov", 0xFF0000FFu, 30}, {"bg", 0xFFFF0000u, 0}, {"cg", 0xFF00FF00u, 20}};
  std::vector<ref_ptr<VeskSpriteBox>> boxes;
  for (const auto& c : contents) {
    ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
    box->SetColour(c.colour);
    box->SetSize(kScreen.width, kScreen.height);
    auto* layer = static_cast<VeskScLayer*>(director_->GetLayer(c.layer));
    layer->SetContent(box.get(), 0);
    PlaneInfo place;
    place.x = c.x;
    place.y = kScreen.height - 600;  // counted from the foot of the design screen: the top row here
    layer->ApplyPlaneInfo(place);
    boxes.push_back(box);
  }
  Step();
  Step();
  // Row 40 lies inside all three boxes. bg covers x from 0, cg from 20 and ov from 30. So x=10
  // shows only bg, x=25 shows cg over bg, and x=35 and x=63 show ov. The boxes' AABBGGRR colours
  // come back as RRGGBB, so bg's 0xFFFF0000 reads as 0x0000FF.
  const std::uint32_t* row = root->GetCurrentDrawTarget()->GetImage()->GetRowTable()[40];
  const struct {
    std::int32_t x;
    std::uint32_t rgb;
  } pixels[] = {{10, 0x0000FFu}, {25, 0x00FF00u}, {35, 0xFF0000u}, {63, 0xFF0000u}};
  for (const auto& p : pixels) EXPECT_EQ(row[p.x] & 0xFFFFFF, p.rgb) << p.x;
}

// Names from "st" on are stand slots, answered by the stand manager that Init puts on the stage.
TEST_F(ScDirectorTest, StandLayersByName) {
  director_->Start();
  director_->Init(player_.get());
  Step();
  // The stand manager exists only after Init and hangs directly under the stage at order 0.
  VeskStandMng* stands = director_->GetStandMng();
  ASSERT_NE(stands, nullptr);
  EXPECT_TRUE(IsChildOf(stands, director_->GetRootSprite(), 0));
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  const struct {
    std::int32_t slot;
    const char* name;
  } standing[] = {{0, "hanako"}, {3, "taro"}};
  std::vector<ref_ptr<VeskSpriteBox>> pictures;
  for (const auto& s : standing) {
    IGCDBNode* node = page->GetNode(("plane/stand/" + std::to_string(s.slot)).c_str());
    node->GetString("name")->Set(s.name);
    pictures.emplace_back(new VeskSpriteBox());
    stands->STAND_SET(pictures.back().get(), s.slot, 0, node);
  }
  ASSERT_NE(stands->GetLayerBySlot(3), nullptr);
  const struct {
    const char* name;
    VeskSprite* layer;
  } cases[] = {{"st3", stands->GetLayerBySlot(3)}, {"st0", stands->GetLayerBySlot(0)},
               {"stand", stands->GetLayerBySlot(0)},  // no number: slot 0
               {"st7", nullptr},
               {"ST3", nullptr}};
  for (const auto& c : cases) EXPECT_EQ(director_->GetLayer(c.name), c.layer) << c.name;

  // Releasing a stand name takes the stand's layer off the stage; the named layers stay.
  Step();
  VeskSprite* taro = director_->GetLayer("st3");
  ASSERT_NE(taro->GetParent(), nullptr);
  director_->ReleaseLayer("st3");
  Step();
  EXPECT_EQ(taro->GetParent(), nullptr);
  // Only the three layers from Start are counted, because stand slots are not named layers.
  EXPECT_EQ(director_->GetLayerCount(), 3);

  // Shutdown takes away the stand manager, and stand names then find nothing.
  director_->Shutdown();
  Step();
  EXPECT_EQ(director_->GetStandMng(), nullptr);
  EXPECT_EQ(director_->GetLayer("st0"), nullptr);
}

TEST_F(ScDirectorTest, SetNamedLayerKeepsWhatAlreadyHasAPlace) {
  director_->Start();
  VeskSprite* stage = director_->GetRootSprite();
  ref_ptr<VeskSpriteBox> first(new VeskSpriteBox()), second(new VeskSpriteBox()), placed(new VeskSpriteBox());
  ref_ptr<VeskSprite> holder(new VeskSprite());
  stage->AddChild(holder.get(), 50);
  holder->AddChild(placed.get(), 7);
  Step();

  director_->SetNamedLayer("fx", first.get(), 20);
  // Giving a name a second sprite leaves the first sprite on the stage at its order. Only the name
  // now points to the second.
  director_->SetNamedLayer("fx", second.get(), 30);  // the first stays on the stage
  // "placed" already has a parent, so it stays under holder at order 7 instead of moving to the
  // stage at 40.
  director_->SetNamedLayer("kept", placed.get(), 40);
  Step();
  EXPECT_TRUE(IsChildOf(first.get(), stage, 20));
  EXPECT_TRUE(IsChildOf(second.get(), stage, 30));
  EXPECT_TRUE(IsChildOf(placed.get(), holder.get(), 7));
  EXPECT_EQ(director_->GetLayer("fx"), second.get());

  // Setting a name to null takes its sprite off whatever parent holds it, here holder and not the
  // stage.
  director_->SetNamedLayer("kept", nullptr, 0);
  Step();
  EXPECT_EQ(placed->GetParent(), nullptr);
  EXPECT_EQ(director_->GetLayer("kept"), nullptr);
  EXPECT_TRUE(IsChildOf(first.get(), stage, 20));
}

TEST_F(ScDirectorTest, LayerFades) {
  director_->Start();
  auto* bg = static_cast<VeskScLayer*>(director_->GetLayer("bg"));
  ref_ptr<VeskSpriteBox> red(new VeskSpriteBox()), blue(new VeskSpriteBox());
  bg->SetContent(red.get(), 0);
  Step();
  EXPECT_FALSE(director_->AnyLayerBusy());
  // A content change with a time of 1000 starts a fade, and the layer counts as busy from the next
  // Step. With a time of 0 the change is immediate and the layer is never busy.
  bg->SetContent(blue.get(), 1000);
  Step();
  EXPECT_TRUE(director_->AnyLayerBusy());
  // FinishLayerAnimations ends the fade at once and leaves the new content in place.
  director_->FinishLayerAnimations();
  EXPECT_FALSE(director_->AnyLayerBusy());
  EXPECT_EQ(bg->Content(), blue.get());
  // A sprite of another kind under a name is no layer and never busy.
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
  director_->SetNamedLayer("box", box.get(), 5);
  EXPECT_FALSE(director_->AnyLayerBusy());
}

TEST_F(ScDirectorTest, WindowHolders) {
  director_->Start();
  VeskSprite* stage = director_->GetRootSprite();
  ref_ptr<PlainTextWindow> text(new PlainTextWindow());
  ref_ptr<PlainMenuWindow> menu(new PlainMenuWindow());
  EXPECT_EQ(director_->GetTextWindow(), nullptr);
  EXPECT_EQ(director_->GetMenuWindow(), nullptr);
  director_->SetTextWindow(text.get());
  director_->SetMenuWindow(menu.get());
  Step();
  EXPECT_EQ(director_->GetTextWindow(), text.get());
  EXPECT_EQ(director_->GetMenuWindow(), menu.get());
  // The text window goes on the stage at order 100. The menu window is only held and stays off the
  // stage until something adds it.
  EXPECT_TRUE(IsChildOf(text.get(), stage, 100));
  EXPECT_EQ(menu->GetParent(), nullptr);

  // A choice page puts the menu on the stage; null takes each window off and lets it go.
  stage->AddChild(menu.get(), 110);
  Step();
  director_->SetMenuWindow(nullptr);
  director_->SetTextWindow(nullptr);
  Step();
  EXPECT_EQ(director_->GetTextWindow(), nullptr);
  EXPECT_EQ(director_->GetMenuWindow(), nullptr);
  EXPECT_EQ(text->GetParent(), nullptr);
  EXPECT_EQ(menu->GetParent(), nullptr);
  text->AddRef();
  // AddRef followed by Release returns 1, which shows that the director and the tree no longer
  // keep a reference.
  EXPECT_EQ(text->Release(), 1);  // only the test holds it now
  // Without windows, null again is harmless.
  director_->SetMenuWindow(nullptr);
  director_->SetTextWindow(nullptr);
}

TEST_F(ScDirectorTest, InitAndShutdownWireThePlayer) {
  director_->Start();
  EXPECT_EQ(director_->GetPlayer(), nullptr);
  EXPECT_EQ(director_->GetSkipLevel(), 0);
  ASSERT_EQ(director_->Init(player_.get()), S_OK);
  EXPECT_EQ(director_->GetPlayer(), player_.get());
  ASSERT_NE(director_->GetVoiceMng(), nullptr);
  EXPECT_FALSE(director_->GetVoiceMng()->IsPlaying());
  Step();
  // The music job goes under the drawing root, not the stage. The test holds its own reference so
  // the job can still be checked after Shutdown.
  ref_ptr<VeskScMusicMng> music(director_->GetMusicJob());
  EXPECT_TRUE(IsChildOf(music.get(), root.get(), 0));

  // ReportError formats printf-style and hands the text to the fixture's report sink only while a
  // player is bound.
  director_->ReportError("%s:%d", "no picture", 3);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"no picture:3"}));

  ASSERT_EQ(director_->Shutdown(), S_OK);
  Step();
  EXPECT_EQ(director_->GetPlayer(), nullptr);
  EXPECT_EQ(director_->GetVoiceMng(), nullptr);
  EXPECT_EQ(director_->GetMusicJob(), nullptr);
  EXPECT_EQ(music->GetParent(), nullptr);
  // The handlers went with the player: a request finds none.
  EXPECT_EQ(Handle("quit"), SC_SEQ_NONE);
  director_->ReportError("after %d", 1);  // nowhere to report: nothing happens
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(ScDirectorTest, SkipLevelIsCappedByThePage) {
  director_->Init(player_.get());
  const struct {
    std::int32_t cap, menuState, level;
  } cases[] = {{2, 1, 2}, {6, 0, 0}, {6, 1, 5}, {0, 1, 0}};
  SetSystem("avg/skip_to_menu/enable", 1);
  for (const auto& c : cases) {
    SetSystem("avg/skip_to_menu/state", c.menuState);
    player_->GetObserveJob()->Update();  // skip mode 5 while skipping to the menu, else 0
    director_->GetPageAdvance().levelCap = c.cap;
    EXPECT_EQ(director_->GetSkipLevel(), c.level) << c.cap << " " << c.menuState;
  }
}

// These defaults hold on a new director without Start or Init.
TEST_F(ScDirectorTest, PageAdvanceDefaultsAndEndFlag) {
  const VeskScPageAdvance& a = director_->GetPageAdvance();
  EXPECT_TRUE(a.skippable);
  EXPECT_EQ(a.levelCap, 6);
  EXPECT_FALSE(a.autoAdvance);
  EXPECT_EQ(a.waitTime, 0);
  EXPECT_TRUE(a.pageBreak);
  EXPECT_TRUE(a.inputWait);
  EXPECT_FALSE(director_->GetEndFlag());
  director_->SetEndFlag();
  EXPECT_TRUE(director_->GetEndFlag());
  director_->ClearEndFlag();
  EXPECT_FALSE(director_->GetEndFlag());
}

TEST_F(ScDirectorTest, RequestCallbacks) {
  director_->Init(player_.get());
  IGCDBNode* global = player_->GetGlobalDB();
  struct Case {
    const char* request;
    std::int32_t autoEnable, autoState, menuEnable, mute;
    VESK_SC_SEQ_RESULT result;
    std::int32_t autoAfter, menuAfter, muteAfter;
  } cases[] = {
      {"quit", 1, 0, 1, 0, SC_SEQ_END, 0, 0, 0},
      {"skip_to_menu", 1, 0, 1, 0, SC_SEQ_CONTINUE, 0, 1, 0},
      {"skip_to_menu", 1, 0, 0, 0, SC_SEQ_CONTINUE, 0, 0, 0},
      {"autoplay_begin", 1, 0, 1, 0, SC_SEQ_CONTINUE, 1, 0, 0},
      {"autoplay_begin", 0, 0, 1, 0, SC_SEQ_CONTINUE, 0, 0, 0},
      {"autoplay_end", 1, 1, 1, 0, SC_SEQ_CONTINUE, 0, 0, 0},
      {"autoplay", 1, 0, 1, 0, SC_SEQ_CONTINUE, 1, 0, 0},
      {"autoplay", 1, 1, 1, 0, SC_SEQ_CONTINUE, 0, 0, 0},
      {"autoplay", 0, 0, 1, 0, SC_SEQ_CONTINUE, 0, 0, 0},
      {"mute", 1, 0, 1, 0, SC_SEQ_CONTINUE, 0, 0, 1},
      {"mute", 1, 0, 1, 1, SC_SEQ_CONTINUE, 0, 0, 0},
      {"history", 1, 0, 1, 0, SC_SEQ_CONTINUE, 0, 0, 0},
      // Registered by a game director only.
      {"savetest", 1, 0, 1, 0, SC_SEQ_NONE, 0, 0, 0},
      {"loadtest", 1, 0, 1, 0, SC_SEQ_NONE, 0, 0, 0},
  };
  // The trace labels a failing row with the request and its four switch values run together, such
  // as "autoplay 1011".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " " + std::to_string(c.autoEnable) + std::to_string(c.autoState) +
                 std::to_string(c.menuEnable) + std::to_string(c.mute));
    SetSystem("avg/auto_play/enable", c.autoEnable);
    SetSystem("avg/auto_play/state", c.autoState);
    SetSystem("avg/skip_to_menu/enable", c.menuEnable);
    // The menu state is reset for every row so that one skip_to_menu case cannot carry over into
    // the next.
    SetSystem("avg/skip_to_menu/state", 0);
    global->GetLong("/config/volume/mute")->Set(c.mute);
    // A switch changes only when its enable flag is 1. "autoplay" flips the state, and "mute"
    // flips the global mute whatever the flags are.
    EXPECT_EQ(Handle(c.request), c.result);
    EXPECT_EQ(System("avg/auto_play/state"), c.autoAfter);
    EXPECT_EQ(System("avg/skip_to_menu/state"), c.menuAfter);
    EXPECT_EQ(ReadDbLong(global, "/config/volume/mute"), c.muteAfter);
  }
}

TEST_F(ScDirectorTest, CallbacksRunTheOverrides) {
  class GameDirector : public EngineDirector {
   public:
    VESK_SC_SEQ_RESULT OnAutoplayBegin(const char* name, const char*, IGScPlayer* player) override {
      calls.push_back(std::string(name) + (player ? "" : " without player"));
      return SC_SEQ_END;
    }
    std::vector<std::string> calls;
  };
  ref_ptr<GameDirector> game(new GameDirector());
  game->Init(player_.get());
  SetSystem("avg/auto_play/state", 0);
  EXPECT_EQ(Handle("autoplay_begin"), SC_SEQ_END);
  // With the state at 0, "autoplay" turns auto-play on through OnAutoplayBegin, so the override
  // also sees the name "autoplay".
  EXPECT_EQ(Handle("autoplay"), SC_SEQ_END);  // toggling on goes through the override too
  EXPECT_EQ(game->calls, (std::vector<std::string>{"autoplay_begin", "autoplay"}));
  game->Shutdown();
}

TEST_F(ScDirectorTest, SaveAndLoadTestCallbacks) {
  class SavingDirector : public EngineDirector {
   public:
    VESK_SC_SEQ_RESULT PlayTextPage() override {
      IGScPlayer* player = GetPlayer();
      // The first page leaves the save point that the second one saves.
      if (ReadDbString(player->GetPageNode(), "text/text") != "two") return SC_SEQ_CONTINUE;
      results.push_back(OnLoadTest("loadtest", nullptr, player));
      results.push_back(OnSaveTest("savetest", nullptr, player));
      saved = std::filesystem::exists("savetest.dat");
      // A load after the save returns SC_SEQ_END. The save is left pending for the player instead
      // of being applied inside the page.
      results.push_back(OnLoadTest("loadtest", nullptr, player));
      return SC_SEQ_CONTINUE;
    }
    std::vector<VESK_SC_SEQ_RESULT> results;
    bool saved = false;
  };
  // Saves are enciphered by the data-cipher module.
  const char* modules = std::getenv("VESK_MODULE_DIR");
  ASSERT_NE(modules, nullptr);
  ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(modules) + "/cipher.so").c_str()), S_OK);
  platform::ScratchDir scratch(true);
  ASSERT_TRUE(scratch.Ready());
  ref_ptr<SavingDirector> director(new SavingDirector());
  // Row 1 carries the label @A that Go jumps to. Rows 2 and 3 are the text pages "one" and "two".
  ref_ptr<IGStream> rows = StreamOf(CsvText("%line%,%seq%,%text%\n1,@A,\n2,,one\n3,,two\n"));
  ASSERT_EQ(player_->AppendFile(rows.get(), "main"), S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  ASSERT_EQ(player_->Run(director.get()), S_OK);
  // Nothing to load before the save; the loaded save waits for the game to restart the run.
  EXPECT_EQ(director->results, (std::vector<VESK_SC_SEQ_RESULT>{SC_SEQ_CONTINUE, SC_SEQ_CONTINUE, SC_SEQ_END}));
  EXPECT_TRUE(director->saved);
  EXPECT_TRUE(player_->HasPendingLoad());
  // The pending load is cleared here so it does not stay in the player when the fixture tears
  // down.
  player_->ClearPendingLoad();
}

// The player's real partner: a run binds the director, its pages reach it, a request handled in
// its wait ends the run, and the end of the run lets the player go.
TEST_F(ScDirectorTest, RunsUnderThePlayer) {
  class PagedDirector : public EngineDirector {
   public:
    VESK_SC_SEQ_RESULT PlayTextPage() override {
      IGScPlayer* player = GetPlayer();
      texts.push_back(ReadDbString(player->GetPageNode(), "text/text"));
      music_on_stage = GetMusicJob() && GetMusicJob()->GetRoot() != nullptr;
      // The quit request is posted on the second page. ProcessRequest then returns SC_SEQ_END
      // within the three passes, so page "three" is never played.
      if (texts.size() == 2) player->PostRequest("quit", nullptr);
      for (int pass = 0; pass < 3; ++pass) {
        if (player->ProcessRequest() == SC_SEQ_END) return SC_SEQ_END;
        YieldFrame();
      }
      return SC_SEQ_CONTINUE;
    }
    std::vector<std::string> texts;
    bool music_on_stage = false;
  };
  ref_ptr<PagedDirector> director(new PagedDirector());
  director->Start();
  ref_ptr<IGStream> rows = StreamOf(CsvText("%line%,%seq%,%text%\n1,@A,\n2,,one\n3,,two\n4,,three\n"));
  ASSERT_EQ(player_->AppendFile(rows.get(), "main"), S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  ASSERT_EQ(player_->Run(director.get()), S_OK);
  EXPECT_EQ(director->texts, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(director->music_on_stage);
  // When Run returns, the director has let the player go and its music job is gone, although the
  // test never called Init or Shutdown.
  EXPECT_EQ(director->GetPlayer(), nullptr);
  EXPECT_EQ(director->GetMusicJob(), nullptr);
  director->Stop();
}

}  // namespace
