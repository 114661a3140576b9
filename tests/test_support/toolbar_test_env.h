// For the toolbar and system-menu tests: the game widget scene with a player that records the
// requests posted to it and can be told its skip mode and whether it takes requests, and the
// toolbar's pictures drawn small and flat:
//   toolbar.pgx  "%bar" 0 {0, 540, 800, 600} (bottom), 1 {0, 0, 800, 60} (top); "%f_btn" i at
//                {10 + 40 i, 550, 42 + 40 i, 582}; "%volume" {600, 556, 700, 576};
//                "%auto_win" {500, 480, 700, 530}; "%his_win" {400, 480, 700, 530}
//   bar.pgx      two 800 x 60 cells (grey at the bottom, blue at the top)
//   buttons.pgx  six looks of 19 parts of 32 x 32 side by side ("%parts" i at x 32 i)
//   tips.pgx     thirteen captions of 60 x 16 stacked ("%parts" n at y 16 n)
//   pick.pgx, sld_bar.pgx  slider thumb 8 x 20 and track 100 x 20
//   auto_win.pgx, his_win.pgx  the control windows' backgrounds, 200 x 50 and 300 x 50
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "test_support/avg_widget_test_env.h"

class RecordingPlayer : public AvgTestPlayer {
 public:
  HRESULT PostRequest(const char* name, const char* parameter) override {
    posted.emplace_back(name ? name : "", parameter ? parameter : "");
    return AvgTestPlayer::PostRequest(name, parameter);
  }
  std::int32_t GetSkipMode() override { return skip; }
  bool AreRequestsEnabled() override { return takesRequests && AvgTestPlayer::AreRequestsEnabled(); }

  std::vector<std::pair<std::string, std::string>> posted;
  std::int32_t skip = 0;
  bool takesRequests = true;
};

class ToolbarSceneTest : public AvgWidgetTest {
 protected:
  static std::uint32_t BarColour(int cell) { return cell == 0 ? 0xFF606060u : 0xFF2040A0u; }
  static std::uint32_t LookColour(int cell) { return 0xFF103000u + 0x200000u * std::uint32_t(cell); }
  static std::uint32_t TipColour(int) { return 0xFFE0E040u; }
  static std::uint32_t Grey(int) { return 0xFF808080u; }

  void SetUp() override {
    AvgWidgetTest::SetUp();
    recorder_ = ref_ptr<RecordingPlayer>(new RecordingPlayer());
    ASSERT_EQ(recorder_->Initialize(system_.get(), false), S_OK);
    current_ = recorder_.get();
    ref_ptr<IGBg> layout = Picture("pic/parts/toolbar/toolbar.pgx", 1, 8, 8, Grey);
    Layer(layout.get(), "%bar", 0, BgRect{0, 540, 800, 600});
    Layer(layout.get(), "%bar", 1, BgRect{0, 0, 800, 60});
    for (int i = 0; i < 13; ++i) Layer(layout.get(), "%f_btn", i, BgRect{10 + 40 * i, 550, 42 + 40 * i, 582});
    Layer(layout.get(), "%volume", 0, BgRect{600, 556, 700, 576});
    Layer(layout.get(), "%auto_win", 0, BgRect{500, 480, 700, 530});
    Layer(layout.get(), "%his_win", 0, BgRect{400, 480, 700, 530});
    Picture("pic/parts/toolbar/bar.pgx", 2, 800, 60, BarColour);
    ref_ptr<IGBg> sheet = Picture("pic/parts/toolbar/buttons.pgx", 6, 19 * 32, 32, LookColour);
    for (int i = 0; i < 19; ++i) Layer(sheet.get(), "%parts", i, BgRect{32 * i, 0, 32 * i + 32, 32});
    ref_ptr<IGBg> tips = Picture("pic/parts/toolbar/tips.pgx", 1, 60, 13 * 16, TipColour);
    for (int n = 0; n < 13; ++n) Layer(tips.get(), "%parts", n, BgRect{0, 16 * n, 60, 16 * n + 16});
    Picture("pic/parts/toolbar/pick.pgx", 6, 8, 20, LookColour);
    Picture("pic/parts/toolbar/sld_bar.pgx", 1, 100, 20, Grey);
    Picture("pic/parts/toolbar/auto_win.pgx", 1, 200, 50, Grey);
    Picture("pic/parts/toolbar/his_win.pgx", 1, 300, 50, Grey);
  }
  void TearDown() override {
    current_ = nullptr;
    recorder_.Reset();
    AvgWidgetTest::TearDown();
  }
  IGCDBNode* Global() { return recorder_->GetGlobalDB(); }
  IGCDBNode* Local() { return recorder_->GetLocalDB(); }
  IGCDBNode* System() { return recorder_->GetSystemDB(); }
  void SetGlobalString(const char* path, const char* value) { Global()->GetString(path)->Set(value); }
  std::int32_t GlobalLong(const char* path) { return Global()->GetLong(path)->Get(); }

  ref_ptr<RecordingPlayer> recorder_;
};
