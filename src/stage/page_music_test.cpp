/*
 * Drives the director's page music against a recording music manager. The first test checks which
 * play or stop calls each pair of pages produces, given table rows 3 and 4. The second test uses
 * Step() to check how the scene volume moves when a page changes only its volume.
 */
#include <gtest/gtest.h>

#include "test_support/page_stage_test_env.h"

namespace {

class PageMusicTest : public PageStageTest {
 protected:
  void SetUp() override {
    PageStageTest::SetUp();
    IGCDBNode* table = player_->GetTableDB();
    // Row 3 loops and starts at 1234; row 4 has neither, so it plays unlooped from whatever start
    // the page gives (99 in its case).
    table->GetString("music/3/filename")->Set("bgm03.ogg");
    table->GetLong("music/3/loop")->Set(1);
    table->GetLong("music/3/start_pos")->Set(1234);
    table->GetString("music/4/filename")->Set("bgm04.ogg");
  }
  // Every page fades in over 300 ms, fades out over 800 ms and changes volume over 160 ms, which
  // is where the numbers in the expected call strings come from.
  static ref_ptr<IGCDBNode> Page(std::int32_t no, std::int32_t volume = 0, std::int32_t from = 0) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetLong("music/no")->Set(no);
    page->GetLong("music/volume")->Set(volume);
    page->GetLong("music/from")->Set(from);
    page->GetLong("page_setting/music_fade/fadein_time")->Set(300);
    page->GetLong("page_setting/music_fade/fadeout_time")->Set(800);
    page->GetLong("page_setting/music_fade/volchange_time")->Set(160);
    return page;
  }
};

TEST_F(PageMusicTest, TracksStartStopOrGoOn) {
  struct {
    const char* what;
    ref_ptr<IGCDBNode> previous;  // null: a first page
    ref_ptr<IGCDBNode> page;
    std::vector<std::string> calls;
  } cases[] = {
      {"new track from the table's start", Page(4), Page(3), {"play music/bgm03.ogg 1 300 800 1234"}},
      {"new track from the page's start", Page(0), Page(4, 0, 99), {"play music/bgm04.ogg 0 300 800 99"}},
      {"same track goes on", Page(3), Page(3, 0, 50), {}},
      {"music ends", Page(3), Page(0), {"stop 800"}},
      {"silence goes on", Page(0), Page(0), {}},
      {"first page without music", {}, Page(0), {"stop 800"}},
      {"first page with music", {}, Page(3), {"play music/bgm03.ogg 1 300 800 1234"}},
      {"no table row", Page(3), Page(7), {"stop 800"}},
  };
  for (auto& c : cases) {
    // Cleared before each case so that only that case's calls are compared.
    music_->calls.clear();
    EXPECT_EQ(director_->PlayPageMusic(c.page.get(), c.previous.get()), S_OK);
    EXPECT_EQ(music_->calls, c.calls) << c.what;
  }
}

TEST_F(PageMusicTest, AVolumeChangeRampsAndANewTrackSetsItsVolumeAtOnce) {
  // The volume is applied through a zero-length ramp, so a single Step is enough to reach it.
  director_->PlayPageMusic(Page(3, -1000).get(), Page(0).get());
  Step();
  EXPECT_EQ(music_->sceneVolume, -1000);

  music_->calls.clear();
  director_->PlayPageMusic(Page(3, -3000).get(), Page(3, -1000).get());
  EXPECT_TRUE(music_->calls.empty());  // the track is not restarted
  // Five steps are 80 of the 160 ms, halfway, so the ramp from -1000 to -3000 reads -2000.
  for (int i = 0; i < 5; ++i) Step();  // 80 of 160 ms
  EXPECT_EQ(music_->sceneVolume, -2000);
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_EQ(music_->sceneVolume, -3000);

  // The same volume again ramps nothing.
  music_->sceneVolume = 0;
  // The scene volume was set to 0 beforehand, so any ramp would move it; it stays 0.
  director_->PlayPageMusic(Page(3, -3000).get(), Page(3, -3000).get());
  Step();
  EXPECT_EQ(music_->sceneVolume, 0);
}

}  // namespace
