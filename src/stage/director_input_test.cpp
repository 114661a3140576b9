#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "sound/music_mng.h"
#include "stage/sc_director.h"
#include "test_support/backlog_test_env.h"

namespace {

class DirectorInputTest : public BacklogDirectorTestEnv {
 protected:
  void SetUp() override {
    BacklogDirectorTestEnv::SetUp();
    ASSERT_EQ(CreateByClassId(CLSID_VeskMusicMng, music_), S_OK);
    music_->Init(device_.get());
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, music_.get());
    player_->EnableRequests(true);
    // The actions as the player binds them, with the right button on the system menu and the
    // middle one on mute; Home goes to 0x10000015 alone.
    const struct {
      int action;
      std::vector<int> keys;
    } bindings[] = {{0x10000013, {2}},     {0x10000014, {34, 33, 136}}, {0x10000015, {36}}, {0x10000017, {32}},
                    {0x10000018, {9}},     {0x10000019, {80}},          {0x1000001A, {4}},  {0x1000001B, {27}}};
    for (const auto& b : bindings)
      for (int k : b.keys) input_->AddKey(b.action, k);
  }
  void TearDown() override {
    BacklogDirectorTestEnv::TearDown();
    music_.Reset();
  }
  // The request waiting in the player's mailbox ("" for none); the mailbox is emptied.
  std::string TakeRequest() {
    const char* r = player_->GetPendingRequest();
    std::string name = r ? r : "";
    player_->CancelRequest();
    return name;
  }
  IGCDBNode* System() { return player_->GetSystemDB(); }

  ref_ptr<IGMusicMng> music_;
};

TEST_F(DirectorInputTest, EachActionPostsItsRequest) {
  System()->GetLong("avg/skip_to_menu/enable")->Set(1);
  Run(400);  // past the guard after the job's start
  const struct {
    const char* script;
    const char* request;
  } cases[] = {
      {"0 key down Space\n10 key up Space\n", "win_hide"},  {"0 press right\n10 release right\n", "RCsys"},
      {"0 key down Escape\n10 key up Escape\n", "system"},  {"0 key down P\n10 key up P\n", "autoplay"},
      {"0 press middle\n10 release middle\n", "mute"},     {"0 key down S\n10 key up S\n", "savetest"},
      {"0 key down L\n10 key up L\n", "loadtest"},          {"0 key down PageUp\n10 key up PageUp\n", "history"},
      {"0 wheel 1\n", "history"},                           {"0 key down Home\n10 key up Home\n", "history"},
      {"0 key down Tab\n10 key up Tab\n", "skip_to_menu"}, {"0 key down A\n10 key up A\n", ""},
  };
  for (const auto& c : cases) {
    Feed(c.script);
    Run(20);
    EXPECT_EQ(TakeRequest(), c.request) << c.script;
    Run(400);
  }
  // Skipping to the menu needs its switch.
  System()->GetLong("avg/skip_to_menu/enable")->Set(0);
  Feed("0 key down Tab\n10 key up Tab\n");
  Run(20);
  EXPECT_EQ(TakeRequest(), "");
}

// Turning the wheel back toward the user and then away within 300 ms is scrolling, not a wish to
// read the backlog; the action that has no forward key beside it always asks.
TEST_F(DirectorInputTest, HistoryRightAfterAForwardActionIsIgnored) {
  Run(400);
  const struct {
    const char* script;
    const char* request;
  } cases[] = {{"0 wheel -1\n290 wheel 1\n", ""},
               {"0 wheel -1\n320 wheel 1\n", "history"},
               {"0 wheel -1\n100 key down PageUp\n110 key up PageUp\n", ""},
               {"0 wheel -1\n100 key down Home\n110 key up Home\n", "history"}};
  for (const auto& c : cases) {
    Feed(c.script);
    Run(400);
    EXPECT_EQ(TakeRequest(), c.request) << c.script;
    Run(400);
  }
}

TEST_F(DirectorInputTest, AnyKeyStopsASkipToTheMenu) {
  System()->GetLong("avg/skip_to_menu/enable")->Set(1);
  System()->GetLong("avg/skip_to_menu/state")->Set(1);
  Run(400);
  Feed("0 key down Tab\n10 key up Tab\n");
  Run(20);
  EXPECT_EQ(ReadDbLong(System(), "avg/skip_to_menu/state"), 0);
  EXPECT_EQ(TakeRequest(), "");  // the skip key itself asks nothing in that frame
  // Without the switch a skip in progress is left alone.
  System()->GetLong("avg/skip_to_menu/enable")->Set(0);
  System()->GetLong("avg/skip_to_menu/state")->Set(1);
  Feed("0 key down A\n10 key up A\n");
  Run(20);
  EXPECT_EQ(ReadDbLong(System(), "avg/skip_to_menu/state"), 1);
}

// With "down" the music sinks 10 dB over 700 ms while a voice plays and comes back over 700 ms
// after it ends.
TEST_F(DirectorInputTest, MusicSinksUnderAVoice) {
  player_->GetGlobalDB()->GetString("config/avg/music_over_voice")->Set("down");
  music_->SetVolume(-300);
  Run(100);
  EXPECT_EQ(music_->GetVolume(), -300);
  director_->GetVoiceMng()->Prepare("a.wav", "", 0);
  director_->GetVoiceMng()->PlayAll();
  // The first frame sees the voice and starts lowering at 0 ms.
  const struct {
    int t;
    std::int32_t volume;
  } lowering[] = {{10, -300}, {20, -314}, {360, -800}, {700, -1285}, {710, -1300}, {990, -1300}};
  const int start = t_;
  for (const auto& row : lowering) {
    Run(start + row.t - t_);
    EXPECT_EQ(music_->GetVolume(), row.volume) << row.t;
  }
  director_->GetVoiceMng()->StopAll(0);
  const struct {
    int t;
    std::int32_t volume;
  } raising[] = {{10, -1300}, {20, -1285}, {360, -800}, {710, -300}, {900, -300}};
  const int stop = t_;
  for (const auto& row : raising) {
    Run(stop + row.t - t_);
    EXPECT_EQ(music_->GetVolume(), row.volume) << row.t;
  }
  // Any other setting leaves the music alone.
  player_->GetGlobalDB()->GetString("config/avg/music_over_voice")->Set("none");
  director_->GetVoiceMng()->Prepare("a.wav", "", 0);
  director_->GetVoiceMng()->PlayAll();
  Run(800);
  EXPECT_EQ(music_->GetVolume(), -300);
}

// "win_hide" fades both windows out in 100 ms, keeps them hidden until the next click or key
// and fades them back in 100 ms; a window hidden before stays hidden, at full opacity.
TEST_F(DirectorInputTest, WinHideHidesTheWindowsUntilTheNextKey) {
  menu_->SetVisible(false);
  Run(100);
  struct Seen {
    int t;
    std::uint8_t alpha;
    bool visible;
  };
  std::vector<Seen> seen;
  onFrame_ = [&] { seen.push_back({t_, text_->GetAlpha(), text_->IsVisible()}); };
  const int start = t_;
  Feed("500 key down Return\n520 key up Return\n");
  player_->PostRequest("win_hide", nullptr);
  EXPECT_EQ(director_->OnWinHide("win_hide", "", player_.get()), SC_SEQ_CONTINUE);
  EXPECT_EQ(TakeRequest(), "");
  const auto at = [&](int t) {
    for (const Seen& s : seen)
      if (s.t == start + t) return s;
    ADD_FAILURE() << "no frame at " << t;
    return Seen{-1, 77, true};
  };
  // Two frames, then the fade out counted from the second.
  EXPECT_EQ(at(30).alpha, 248);
  EXPECT_EQ(at(70).alpha, 127);
  EXPECT_EQ(at(120).alpha, 0);
  EXPECT_FALSE(at(130).visible);
  EXPECT_FALSE(at(500).visible);
  // The key goes down at 500; the windows come back in the next frame and fade in from the one
  // after.
  EXPECT_TRUE(at(510).visible);
  EXPECT_EQ(at(510).alpha, 0);
  EXPECT_EQ(at(530).alpha, 6);
  EXPECT_EQ(at(570).alpha, 127);
  EXPECT_EQ(at(620).alpha, 255);
  EXPECT_EQ(text_->GetAlpha(), 255);
  EXPECT_TRUE(text_->IsVisible());
  EXPECT_EQ(menu_->GetAlpha(), 255);
  EXPECT_FALSE(menu_->IsVisible());
}

}  // namespace
