/*
 * Builds single effect lines as database nodes and runs them through VeskScDirector::CheckEffects,
 * either only checking them or carrying them out, inside the fixture's stage environment, which
 * supplies a frame clock (app_->now), a sound stub (se_) and the director's collected reports
 * (TakeReports). Check-only runs must report the same messages as real runs and write nothing to
 * the page. Real runs are then checked by what they leave behind: page settings with their
 * defaults, continual entries, sounds played and the time spent in frames. The parameter parsers
 * are also called directly with a null reporter. Skip modes come from an observer polling stub
 * keys, and a macro runs a label loaded from scenario text.
 */
#include "stage/page_effects.h"

#include <gtest/gtest.h>

#include <map>

#include "core/callback.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "stage/effect_sound.h"
#include "scenario/observe_job.h"
#include "stage/sc_director.h"
#include "stage/stand_mng.h"
#include "test_support/se_stage_test_env.h"
#include "test_support/stub_frame_host.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// A director whose SetupText does nothing; every other behaviour is VeskScDirector's own.
class PlainDirector final : public VeskScDirector {
 public:
  void SetupText() override {}
};

class PageEffectsTest : public SeStageTest<PlainDirector> {
 protected:
  // Creates the "param" node even when there are no parameters, so every line has one. Each value
  // is converted with platform::ToSjis before it is stored.
  static ref_ptr<IGCDBNode> Line(const char* command, const Params& params) {
    ref_ptr<IGCDBNode> line(new VeskCDBNode());
    line->GetString("command")->Set(command);
    line->GetNode("param");
    for (auto& [name, value] : params) line->GetString(("param/" + name).c_str())->Set(platform::ToSjis(value).c_str());
    return line;
  }
  // With no page given, the line runs against the player's current page. That is the page whose
  // effect and page_setting nodes the other tests read.
  HRESULT Run(const char* command, const Params& params, bool check_only, IGCDBNode* page = nullptr) {
    ref_ptr<IGCDBNode> line = Line(command, params);
    return director_->CheckEffects(line.get(), page ? page : player_->GetPageNode(), check_only);
  }

};

// Presence, number and list checks with their messages, in check-only mode.
TEST_F(PageEffectsTest, ParameterChecks) {
  // Each case gives the expected result and the exact reports in order. A missing required
  // parameter gives E_FAIL. A bad number or list is only reported and still gives S_OK: {"se", vol
  // "abc"} reports "(se=abc)" with S_OK. An empty or unknown command passes silently.
  const struct {
    const char* command;
    Params params;
    HRESULT result;
    Lines reports;
  } cases[] = {
      {"", {{"id", "x"}}, S_OK, {}},
      {"bogus", {}, S_OK, {}},
      {"stop", {}, E_FAIL, {"パラメータidが指定されていません"}},
      {"se_auto_mute", {{"target_id", "a"}}, E_FAIL, {"パラメータtrue_nameが指定されていません"}},
      {"text_speed", {}, E_FAIL, {"パラメータtimeが指定されていません"}},
      {"text_speed", {{"time", "12ms"}}, S_OK, {}},
      {"se", {{"file", "a.wav"}, {"vol", "abc"}}, S_OK, {"パラメータは、数値である必要があります(se=abc)"}},
      {"se", {{"file", "a.wav"}, {"fadein", ""}}, S_OK, {"パラメータは、数値である必要があります(se=)"}},
      {"wait", {{"time", "+"}}, S_OK, {}},
      {"shake", {{"time", "1,2,3,4"}}, S_OK, {"パラメータの書式が異常です。要素が多すぎます(shake=1,2,3,4)"}},
      {"shake", {{"x", "\"1,2\",3"}}, S_OK, {}},
      {"shake", {{"y", "\"1"}}, S_OK, {"書式エラー", "パラメータの書式が異常です(shake=\"1)"}},
      {"shake", {{"edge", "x"}, {"x", "a,b,c,d"}},
       S_OK,
       {"パラメータの書式が異常です。要素が多すぎます(shake=a,b,c,d)", "パラメータは、数値である必要があります(shake=x)"}},
      // Cells below 8 pixels are reported; the distortion raises them.
      {"yugami", {{"id", "y"}, {"lx", "0"}, {"ly", "-5"}}, S_OK, {"パラメータの書式が異常です(yugami=0)", "パラメータの書式が異常です(yugami=-5)"}},
      {"yugami", {}, E_FAIL, {"パラメータidが指定されていません"}},
      {"macro", {{"param", "a"}}, E_FAIL, {"パラメータlabelが指定されていません"}},
      {"st_move", {{"char", "a"}, {"pos", "1,2"}}, S_OK, {}},
      // Not parsed while only checking.
      {"s_fade", {{"param", "nothing"}}, S_OK, {}},
  };
  // The reports are taken after every case, so each case compares only the messages its own line
  // produced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Run(c.command, c.params, true), c.result);
    EXPECT_EQ(TakeReports(), c.reports);
  }
  // Every case above only checked, so neither an effect nor a page_setting node may exist on the
  // page.
  EXPECT_EQ(player_->GetPageNode()->FindNode("effect"), nullptr);
  EXPECT_EQ(player_->GetPageNode()->FindNode("page_setting"), nullptr);
}

// Page settings with their defaults; nothing written while only checking.
TEST_F(PageEffectsTest, PageSettings) {
  // Expected values are read under "page_setting/", as numbers (longs) or texts.
  const struct {
    const char* command;
    Params params;
    std::vector<std::pair<const char*, std::int32_t>> longs;
    std::vector<std::pair<const char*, const char*>> texts;
  } cases[] = {
      {"s_fade", {}, {{"scene_fade/time", 700}, {"scene_fade/reload", 1}, {"scene_fade/nonwait", 1}}, {{"scene_fade/type", "cross"}}},
      {"s_fade", {{"wa", "true"}, {"time", "300"}, {"type", "rule"}}, {{"scene_fade/time", 300}, {"scene_fade/nonwait", 0}}, {{"scene_fade/type", "rule"}}},
      {"s_fade", {{"wa", "true"}, {"nw", "true"}}, {{"scene_fade/nonwait", 1}}, {}},
      {"s_fade",
       {{"param", "file=pic/rule01&trans=16&x=a=b"}},
       {},
       {{"scene_fade/param/file", "pic/rule01"}, {"scene_fade/param/trans", "16"}, {"scene_fade/param/x", "a=b"}}},
      {"text_effect", {}, {{"text_effect/time", 150}}, {{"text_effect/name", "fade"}}},
      {"text_speed", {{"time", "40"}}, {{"text_speed/time", 40}}, {}},
      {"m_fade", {{"voltime", "9"}}, {{"music_fade/fadein_time", 0}, {"music_fade/fadeout_time", 700}, {"music_fade/volchange_time", 9}}, {}},
      {"voice_volume", {{"vol", "-300"}}, {{"voice_setting/volume", -300}}, {}},
      {"hide", {}, {{"window/hide", 1}}, {}},
  };
  // A fresh page per case. Checking first must leave page_setting absent, and then the same line
  // is carried out. For example, a bare s_fade gets time 700, reload 1, nonwait 1 and type
  // "cross". With wa=true, nonwait becomes 0 unless nw=true as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    EXPECT_EQ(Run(c.command, c.params, true, page.get()), S_OK);
    EXPECT_EQ(page->FindNode("page_setting"), nullptr);
    EXPECT_EQ(Run(c.command, c.params, false, page.get()), S_OK);
    for (auto& [key, value] : c.longs) {
      // A missing number node comes back null; the ASSERT ends this case before it is read.
      IGCDBDataLong* item = FindDbLong(page.get(), (std::string("page_setting/") + key).c_str());
      ASSERT_NE(item, nullptr) << key;
      EXPECT_EQ(item->Get(), value) << key;
    }
    for (auto& [key, value] : c.texts) EXPECT_EQ(ReadDbString(page.get(), (std::string("page_setting/") + key).c_str()), value) << key;
    EXPECT_TRUE(TakeReports().empty());
  }
  // A plain scene fade has no extra parameters; a parameter text without "=" writes nothing.
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  // No "param" parameter means no scene_fade/param node at all.
  Run("s_fade", {}, false, page.get());
  EXPECT_EQ(page->FindNode("page_setting/scene_fade/param"), nullptr);
  ref_ptr<IGCDBNode> bad(new VeskCDBNode());
  // "file" has no "=", so parsing the parameter text fails. The whole command then gives E_FAIL
  // and writes no page setting, not even the defaults.
  EXPECT_EQ(Run("s_fade", {{"param", "file"}, {"name", "n1"}}, false, bad.get()), E_FAIL);
  EXPECT_EQ(bad->FindNode("page_setting"), nullptr);
  EXPECT_EQ(TakeReports(), Lines{"パラメータ解析エラー"});
  // The headless platform records message boxes; back() is the one this failure raised.
  ASSERT_FALSE(platform::headless::MessageBoxes().empty());
  const std::string box = platform::ToUtf8(platform::headless::MessageBoxes().back().text);
  // rfind with position 0 tests that the box text starts with the error title. The next two checks
  // find the line's name ("n1") and the bad text ("file") in it.
  EXPECT_EQ(box.rfind("パラメータ解析エラー", 0), 0u) << box;
  EXPECT_NE(box.find("(n1"), std::string::npos) << box;
  EXPECT_NE(box.find("file)"), std::string::npos) << box;
}

TEST_F(PageEffectsTest, ParameterTexts) {
  const struct {
    const char* text;
    HRESULT result;
    EffectParamTable table;
  } params[] = {
      {"", S_OK, {}},
      {"a=1&b=2", S_OK, {{"a", "1"}, {"b", "2"}}},
      {"a=1&a=2", S_OK, {{"a", "2"}}},
      {"=x& b = y ", S_OK, {{"", "x"}, {" b ", " y "}}},
      {"a=1&b", E_FAIL, {{"a", "1"}}},
      {"a=", S_OK, {{"a", ""}}},
  };
  // "=x& b = y " keeps an empty name and the spaces on both sides. "a=1&b" fails yet keeps a=1.
  for (const auto& c : params) {
    EffectParamTable table;
    EXPECT_EQ(ParseEffectParams(nullptr, c.text, &table), c.result) << c.text;
    EXPECT_EQ(table, c.table) << c.text;
  }
  const struct {
    const char* text;
    HRESULT result;
    std::vector<std::string> list;
  } lists[] = {
      {"", S_OK, {""}},
      {"a,b,", S_OK, {"a", "b", ""}},
      {" 1, 2 ,3", S_OK, {"1", "2 ", "3"}},
      {"\"a,b\",c", S_OK, {"a,b", "c"}},
      {"\"a", E_FAIL, {}},
  };
  // " 1, 2 ,3" shows that only white space before an element is skipped: the second element stays
  // "2 ".
  for (const auto& c : lists) {
    std::vector<std::string> list;
    EXPECT_EQ(ParseParamList(nullptr, c.text, &list), c.result) << c.text;
    // After a failure the list's contents are not compared.
    if (c.result == S_OK) EXPECT_EQ(list, c.list) << c.text;
  }
  // 3000 bytes, well past kMaxEffectParam, so both arguments must come back cut to 1023.
  const std::string longText(3000, 'x');
  const struct {
    std::string text;
    std::vector<std::string> args;
  } macros[] = {
      {"a,b", {"a", "b", "", "", "", "", "", "", ""}},
      {"a,,b", {"a", "", "", "", "", "", "", "", ""}},
      {"1,2,3,4,5,6,7,8,9 10,11", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"", {"", "", "", "", "", "", "", "", ""}},
      // Arguments are cut, never overrun.
      {longText + "," + longText, {std::string(1023, 'x'), std::string(1023, 'x'), "", "", "", "", "", "", ""}},
  };
  // "a,,b" drops b because the empty field ends the list. In "1,...,9 10,11" the ninth field stops
  // at the space. Failure messages show only the first 40 characters of the input.
  for (const auto& c : macros) EXPECT_EQ(SplitMacroArguments(c.text), c.args) << c.text.substr(0, 40);
}

// Continual effects are stored, kept and removed under their ids, with their defaults.
TEST_F(PageEffectsTest, ContinualEntries) {
  IGCDBNode* page = player_->GetPageNode();
  // Given no id, the loop is stored under the entry "env_se".
  EXPECT_EQ(Run("se_loop", {{"file", "rain.ogg"}}, false), S_OK);
  IGCDBNode* loop = page->FindNode("effect/continual/env_se");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(ReadDbString(loop, "command"), "se_loop");
  // The second se_loop lands on the same entry, so only wind.ogg is left.
  EXPECT_EQ(Run("se_loop", {{"file", "wind.ogg"}}, false), S_OK);  // replaces the first
  EXPECT_EQ(ReadDbString(page, "effect/continual/env_se/param/file"), "wind.ogg");

  // lx 2 is below 8, so it is reported (those reports are discarded next) and stored as 8; the
  // other parameters get their defaults.
  EXPECT_EQ(Run("yugami", {{"id", "y"}, {"lx", "2"}}, false), S_OK);
  TakeReports();
  const std::pair<const char*, const char*> yugami[] = {{"lx", "8"},       {"ly", "100"},         {"rad_rate", "100"},
                                                         {"spd_rate", "100"}, {"fadein_time", "0"}, {"fadeout_time", "0"}};
  for (auto& [name, value] : yugami)
    EXPECT_EQ(ReadDbString(page, (std::string("effect/continual/y/param/") + name).c_str()), value) << name;

  // The runner makes the loop; se_stop sets its fade-out and removes its entry.
  director_->PlayEffects(page);
  // PlayEffects alone does not create the loop; the runner builds it on the following step.
  Step();
  ASSERT_TRUE(director_->GetEffects().count("env_se"));
  // The env_se entry came from se_loop, which is why it is cast to Effect_Se.
  auto* effect = static_cast<Effect_Se*>(director_->GetEffects()["env_se"].effect.get());
  // The table's defaults reach the stored line that the sound reads.
  EXPECT_EQ(effect->GetFadeOutTime(), 700);
  // The 700 fade-out default was written into the stored line itself, and that line is where the
  // sound read it.
  EXPECT_EQ(ReadDbString(page, "effect/continual/env_se/param/fadeout"), "700");
  // se_stop changes the fade-out of the live sound to 1500 and removes the continual entry.
  EXPECT_EQ(Run("se_stop", {{"id", "env_se"}}, false), S_OK);
  EXPECT_EQ(effect->GetFadeOutTime(), 1500);
  EXPECT_EQ(page->FindNode("effect/continual/env_se"), nullptr);

  // "continue" marks the entry by setting sys/continual to 1; "stop" then removes it.
  EXPECT_EQ(Run("continue", {{"id", "y"}}, false), S_OK);
  EXPECT_EQ(ReadDbLong(page, "effect/continual/y/sys/continual"), 1);
  EXPECT_EQ(Run("stop", {{"id", "y"}}, false), S_OK);
  EXPECT_EQ(page->FindNode("effect/continual/y"), nullptr);
  EXPECT_TRUE(TakeReports().empty());
}

// A one-shot sound plays at once at its volume; a missing file plays nothing.
TEST_F(PageEffectsTest, OneShotSound) {
  // The stub records each play. The file gets the "se/" prefix, it does not loop and one volume is
  // set.
  EXPECT_EQ(Run("se", {{"file", "bell.wav"}, {"vol", "-200"}}, false), S_OK);
  ASSERT_EQ(se_->plays.size(), 1u);
  EXPECT_EQ(se_->plays[0].file, "se/bell.wav");
  EXPECT_FALSE(se_->plays[0].loop);
  EXPECT_EQ(se_->plays[0].volumes, std::vector<std::int32_t>{-200});
  // The stub now fails on this file. The command still returns S_OK, but no play is recorded and
  // no effect node is left.
  se_->fail_files["se/none.wav"] = true;
  EXPECT_EQ(Run("se", {{"file", "none.wav"}}, false), S_OK);
  EXPECT_EQ(se_->plays.size(), 1u);
  EXPECT_EQ(player_->GetPageNode()->FindNode("effect"), nullptr);
}

// A page's lines run in the order the scenario wrote them, past ten lines too.
TEST_F(PageEffectsTest, LinesRunInWrittenOrder) {
  // Twelve lines are named 0 to 11. Sorted as text, "10" and "11" would come between "1" and "2",
  // so the expected list checks numeric order.
  IGCDBNode* page = player_->GetPageNode();
  std::vector<std::string> written;
  for (int i = 0; i < 12; ++i) {
    const std::string at = "effect/line/" + std::to_string(i) + "/";
    page->GetString((at + "command").c_str())->Set("se");
    page->GetString((at + "param/file").c_str())->Set(std::to_string(i).c_str());
    written.push_back("se/" + std::to_string(i));
  }
  director_->PlayEffects(page);
  std::vector<std::string> played;
  for (const auto& play : se_->plays) played.push_back(play.file);
  EXPECT_EQ(played, written);
}

// Waits and the blocking shake run frames for their time; checking alone runs none.
TEST_F(PageEffectsTest, BlockingCommandsRunFrames) {
  // Times are in the fixture's clock milliseconds. wait 0 takes exactly one 16 ms frame. wait 100
  // takes one frame and then 100 ms counted from 0, at most 132. Giving x makes the shake block
  // about 1000 ms, even with time 0.
  const struct {
    const char* command;
    Params params;
    bool check_only;
    std::int32_t min_ms, max_ms;
  } cases[] = {
      {"wait", {{"time", "0"}}, false, 16, 16},  // exactly one frame
      {"wait", {{"time", "100"}}, false, 100, 132},  // a frame, then the clock from 0
      {"wait", {{"time", "100000"}}, true, 0, 0},
      {"shake", {{"x", "5,100"}}, false, 1000, 1048},
      {"shake", {{"x", "5,100"}, {"time", "0"}}, false, 1000, 1048},
      {"shake", {{"time", "200"}}, false, 200, 248},
      {"shake", {{"time", "200"}}, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // app_->now moves only as frames run, so the difference is the time the command blocked.
    const std::int32_t start = app_->now;
    EXPECT_EQ(Run(c.command, c.params, c.check_only), S_OK);
    const std::int32_t ms = app_->now - start;
    EXPECT_GE(ms, c.min_ms);
    EXPECT_LE(ms, c.max_ms);
  }
}

// The skip mode reaches the effects the way the game sets it: held keys (or skip to the menu)
// read by the player's observer every frame. A wait ends once the mode reaches its threshold, a
// one-shot sound is dropped from skip level 3, and wait_st_move hands its threshold to the stand
// manager, whose moves the page waits for.
TEST_F(PageEffectsTest, SkipModesCutWaitsAndDropSounds) {
  class KeyHost final : public StubFrameHost {
   public:
    // Actions with no entry read as 0, meaning not held.
    std::uint32_t GetKeyState(std::uint32_t action) override {
      auto it = keys.find(action);
      return it == keys.end() ? 0 : it->second;
    }
    std::map<std::uint32_t, std::uint32_t> keys;
  };
  ref_ptr<KeyHost> host(new KeyHost());
  // The observer turns the host's keys and the skip-to-menu state into the player's skip mode.
  // Running it on every frame keeps the mode in force while a wait is blocking.
  ref_ptr<VeskScObserveJob> observer(new VeskScObserveJob(player_.get(), host.get()));
  app_->on_frame = [&](std::int32_t) { observer->Update(); };
  const struct {
    const char* what;
    std::map<std::uint32_t, std::uint32_t> keys;
    bool toMenu;
    std::int32_t mode;
  } modes[] = {
      {"nothing", {}, false, 0},
      {"advance pressed", {{kActionAdvance, 0x1}}, false, 1},
      {"fast skip held", {{kActionFastSkip, 0x100}}, false, 2},
      {"skip held", {{kActionSkip, 0x100}}, false, 3},
      {"skip to the menu", {}, true, 5},
  };
  // The threshold depends on the level and skip parameters: "text" lowers it to 1, and skip=false
  // raises it to 5.
  const struct {
    const char* command;
    Params params;
    std::int32_t threshold;  // the least mode that ends the wait
  } waits[] = {
      {"wait", {{"time", "1000"}, {"level", "text"}}, 1},
      {"wait", {{"time", "1000"}}, 2},
      {"wait", {{"time", "-1"}}, 2},  // endless: only skipping ends it
      {"wait", {{"time", "1000"}, {"skip", "false"}, {"level", "text"}}, 5},
  };
  // The level each wait_st_move leaves in the stand manager. skip "yes" gives 5, the same as
  // "false".
  const struct {
    Params params;
    std::int32_t level;
  } moveWaits[] = {{{}, 2}, {{{"level", "text"}}, 1}, {{{"skip", "false"}}, 5}, {{{"skip", "yes"}}, 5}};
  IGCDBNode* system = player_->GetSystemDB();
  for (const auto& m : modes) {
    SCOPED_TRACE(m.what);
    host->keys = m.keys;
    // Skip-to-menu is enabled on every pass, and its state alone decides whether the mode is 5.
    system->GetLong("avg/skip_to_menu/enable")->Set(1);
    system->GetLong("avg/skip_to_menu/state")->Set(m.toMenu ? 1 : 0);
    // One update before the check, so the mode reflects this pass's keys.
    observer->Update();
    ASSERT_EQ(player_->GetSkipMode(), m.mode);
    for (const auto& w : waits) {
      const bool skipped = m.mode >= w.threshold;
      // An endless wait that this mode cannot skip would never return, so it is left out.
      if (!skipped && w.params[0].second == "-1") continue;
      SCOPED_TRACE(w.params.size());
      const std::int32_t start = app_->now;
      EXPECT_EQ(Run(w.command, w.params, false), S_OK);
      const std::int32_t ms = app_->now - start;
      // A skipped wait still runs its first frame, so it costs exactly kFrameMs.
      if (skipped)
        EXPECT_EQ(ms, kFrameMs);  // the first frame only
      else
        EXPECT_GE(ms, 1000);
    }
    se_->plays.clear();
    EXPECT_EQ(Run("se", {{"file", "bell.wav"}}, false), S_OK);
    // From skip mode 3 on, a one-shot sound is not played.
    EXPECT_EQ(se_->plays.size(), m.mode < 3 ? 1u : 0u);
    ASSERT_NE(director_->GetStandMng(), nullptr);
    for (const auto& w : moveWaits) {
      EXPECT_EQ(Run("wait_st_move", w.params, false), S_OK);
      // The level depends only on the parameters, not on the current skip mode.
      EXPECT_EQ(director_->GetStandMng()->GetMoveWaitLevel(), w.level);
    }
  }
}

// A macro runs its label on a copy of the previous page with its nine arguments; afterwards the
// page is what it was, the previous page is what the macro left, and "macro_ref" is as before.
TEST_F(PageEffectsTest, MacroRunsItsLabelOnThePreviousPage) {
  // The label changes its page and shows a request handler the arguments.
  ref_ptr<IGStream> file = StreamOf(
      CsvText("%line%,%seq%\n1,@m\n2,\"$stand hana,swim\"\n3,$request probe\n4,$request_proc\n"));
  // The scenario text defines label m, which sets a stand to "swim" (writing cloth_info on the
  // page it runs on) and then raises the "probe" request.
  ASSERT_EQ(player_->AppendFile(file.get(), "m"), S_OK);
  struct Probe {
    VESK_SC_SEQ_RESULT On(const char*, const char*, IGScPlayer* p) {
      // Reads the nine macro arguments as define/arg1 to arg9 in the local database while the
      // label is running.
      for (int i = 1; i <= 9; ++i) args.push_back(ReadDbString(p->GetLocalDB(), ("define/arg" + std::to_string(i)).c_str()));
      return SC_SEQ_CONTINUE;
    }
    std::vector<std::string> args;
  } probe;
  player_->RegisterRequest("probe", MakeCallbackProc(&Probe::On, &probe).get());
  // Marks the current page, the previous page and the local macro_ref node, so the test can see
  // afterwards what the macro changed and what it put back.
  IGCDBNode* page = player_->GetPageNode();
  IGCDBNode* previous = player_->GetPrevPageNode();
  IGCDBNode* local = player_->GetLocalDB();
  page->GetString("text/text")->Set("now");
  previous->GetString("text/text")->Set("before");
  local->GetString("macro_ref/kept")->Set("x");
  // Outside a run, the macro's own run is the one that processes requests.
  EXPECT_EQ(Run("macro", {{"label", "m"}, {"param", "a,b"}}, false), S_OK);
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_EQ(probe.args, (std::vector<std::string>{"a", "b", "", "", "", "", "", "", ""}));
  // The current page keeps "now" and has no cloth_info. The stand change landed on the previous
  // page, which still keeps its "before" text.
  EXPECT_EQ(ReadDbString(page, "text/text"), "now");
  EXPECT_EQ(page->FindNode("cloth_info"), nullptr);
  EXPECT_EQ(ReadDbString(previous, "text/text"), "before");
  EXPECT_EQ(ReadDbString(previous, "cloth_info/hana"), "swim");
  EXPECT_EQ(ReadDbString(local, "macro_ref/kept"), "x");
  // macro_ref keeps its entry and gains no "page" node.
  EXPECT_EQ(local->FindNode("macro_ref/page"), nullptr);
}

}  // namespace
