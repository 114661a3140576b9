/*
 * Builds and runs the settings screen. A sprite holds the window picture, the default, OK and
 * cancel buttons and one tab per page, and each page is a child that is swapped in with a
 * cross-fade. RunConfigScreen creates an AvgConfig, sets its grid, adds the screen, input and
 * volume pages made by BuildConfigPage and runs the requested page, fading an optional backdrop in
 * before and out after. RunPage places everything from the window picture's layers, attaches the
 * sprite to the root job and brackets the visit with the player's SnapshotConfig and ApplyConfig.
 * It then loops once per frame until OK, cancel, Escape or the right button ends the visit.
 * SetLayout and AddPage may be called in either order, since each one copies the layout into the
 * pages.
 */
#include "adv/game/config_screen.h"

#include "adv/widgets/frame_input.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"

namespace {

// kPageOrder is larger than kButtonOrder inside the screen sprite, and under the root the backdrop
// is added at order 0, below kScreenOrder.
constexpr std::int32_t kScreenOrder = 1000;
constexpr std::int32_t kButtonOrder = 10;
constexpr std::int32_t kPageOrder = 20;
// Durations in milliseconds: the backdrop's linear fade-in and eased fade-out, then the
// page-switch and closing cross-fades.
constexpr std::int32_t kBackdropInMs = 320;
constexpr std::int32_t kBackdropOutMs = 500;
constexpr std::uint32_t kPageFadeMs = 120;
constexpr std::uint32_t kCloseFadeMs = 500;
// Codes passed to the frame input's Pressed: 27 is the ASCII Escape code, and 2 is the code used
// here for the right button.
constexpr int kEscape = 27;
constexpr int kRightButton = 2;

const char kWindowPicture[] = "pic/parts/config/cfg_window.pgx";

// Looks up the root job singleton; RunPage and RunConfigScreen check the result for null before
// adding children to it.
VeskRootJob* Root() { return VeskIfSingleton<VeskRootJob>::Get(SID_RootJob); }

// Returns the top-left corner of the n-th rectangle of a named layer; with no picture the result
// is (0, 0).
BgPoint Corner(IGBg* picture, const char* layer, std::int32_t n) {
  BgRect r{0, 0, 0, 0};
  if (picture) GetImageLayerRect(picture, layer, n, &r);
  return BgPoint{r.left, r.top};
}

bool PressedNow(int code) { return GetFrameInput(Root()).Pressed(code); }

}  // namespace

// The three buttons are cut from one sheet, at patterns 6, 2 and 3, and they are children of
// background_ from construction onward.
AvgConfig::AvgConfig() {
  background_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  ref_ptr<IGBg> sheet = LoadBg("pic/parts/common/cmn_buttons.pgx", 5);
  default_ = ref_ptr<VeskBasicButton>(new PatternButton(sheet.get(), 6, VESK_BUTTON_PULSE, true));
  ok_ = ref_ptr<VeskBasicButton>(new PatternButton(sheet.get(), 2, VESK_BUTTON_PULSE, true));
  cancel_ = ref_ptr<VeskBasicButton>(new PatternButton(sheet.get(), 3, VESK_BUTTON_PULSE, true));
  for (VeskBasicButton* button : {default_.get(), ok_.get(), cancel_.get()}) background_->AddChild(button, kButtonOrder);
}

// Detaches only while the sprite is still in a tree, so an AvgConfig that was never run, or that
// RunPage already closed, leaves the root alone.
AvgConfig::~AvgConfig() {
  if (background_ && background_->HasParent()) background_->Detach();
}

// layout_ holds columns, rows, cell width and cell height in that order; AddPage hands the same
// values to pages added later.
void AvgConfig::SetLayout(std::int32_t columns, std::int32_t rows, std::int32_t cellWidth, std::int32_t cellHeight) {
  layout_[0] = columns;
  layout_[1] = rows;
  layout_[2] = cellWidth;
  layout_[3] = cellHeight;
  for (auto& [key, entry] : pages_) entry.page->SetLayout(columns, rows, cellWidth, cellHeight);
}

// Each key is the smallest free non-negative integer, so pages added to an empty screen get 0, 1
// and 2 in order. A tab, when one is given, also becomes a child of the screen sprite.
std::int32_t AvgConfig::AddPage(AvgConfigPage* page, VeskUIButton* tab) {
  page->SetLayout(layout_[0], layout_[1], layout_[2], layout_[3]);
  if (tab) background_->AddChild(tab, kButtonOrder);
  std::int32_t key = 0;
  while (pages_.count(key)) ++key;
  pages_[key] = PageEntry{ref_ptr<VeskUIButton>(tab), ref_ptr<AvgConfigPage>(page)};
  return key;
}

// Positions come from layers of the window picture: the page area from "%text", each button from
// its own layer, and the tab for key n from the n-th "%page" rectangle. If the picture does not
// load, everything is placed at (0, 0).
void AvgConfig::PlaceButtons(std::int32_t pageWidth, std::int32_t pageHeight) {
  ref_ptr<IGBg> window = LoadBg(kWindowPicture, 5);
  if (window) background_->SetImage(window.get());
  background_->SetPosition(0, 0, 0);
  const BgPoint text = Corner(window.get(), "%text", 0);
  for (auto& [key, entry] : pages_) {
    entry.page->SetSize(pageWidth, pageHeight);
    entry.page->SetPosition(text.x, text.y, 0);
  }
  const struct {
    VeskBasicButton* button;
    const char* layer;
  } buttons[] = {{default_.get(), "%default"}, {ok_.get(), "%ok"}, {cancel_.get(), "%cancel"}};
  for (const auto& b : buttons) {
    const BgPoint p = Corner(window.get(), b.layer, 0);
    b.button->SetPosition(p.x, p.y, 0);
  }
  for (auto& [key, entry] : pages_) {
    if (!entry.tab) continue;
    const BgPoint p = Corner(window.get(), "%page", key);
    entry.tab->SetPosition(p.x, p.y, 0);
  }
}

void AvgConfig::RunPage(std::int32_t startKey) {
  if (!pages_.count(startKey)) return;
  // The page size is the whole grid: columns × cell width by rows × cell height.
  PlaceButtons(layout_[0] * layout_[2], layout_[1] * layout_[3]);
  PrepareSceneFade();
  VeskRootJob* root = Root();
  if (root) root->AddChild(background_.get(), kScreenOrder);
  IGScPlayer* player = GetScenarioPlayer();
  // The snapshot lets ApplyConfig at the end put the settings back on a cancel; until then the
  // widgets write straight into the database.
  if (player) player->SnapshotConfig();

  // current stays -1 until a page is attached, so the first pass always enters the switch block
  // and detaches nothing.
  std::int32_t current = -1, wanted = startKey;
  bool cancelled = false;
  for (;;) {
    // Switching lays out the new page, swaps it in for the old one, lights only its tab and
    // cross-fades over 120 ms.
    if (current != wanted) {
      AvgConfigPage* page = pages_[wanted].page.get();
      page->LayoutItems();
      PrepareSceneFade();
      if (current != -1) pages_[current].page->Detach();
      background_->AddChild(page, kPageOrder);
      for (auto& [key, entry] : pages_)
        if (auto* tab = entry.tab.get()) tab->SetOn(key == wanted);
      RunSceneFade(CosineCrossFade().get(), kPageFadeMs);
      current = wanted;
    }
    // Apply reports through popupOpen whether one of the page's popups is open in this frame.
    bool popupOpen = false;
    pages_[current].page->Apply(&popupOpen);
    // Default asks first, and only a yes answer resets the current page's items; the loop keeps
    // running either way.
    if (default_->IsOn()) {
      if (AskYesNo(SJ("現在ページの設定を初期設定に戻します。よろしいですか？"), 0, 100000, nullptr))
        pages_[current].page->ResetToDefaults();
    } else if (ok_->IsOn()) {
      break;
    } else if (cancel_->IsOn()) {
      cancelled = true;
      break;
    }
    // While a popup is open these belong to it: they close the popup only.
    if (!popupOpen && (PressedNow(kEscape) || PressedNow(kRightButton))) {
      cancelled = true;
      break;
    }
    // A press that begins on another page's tab schedules the switch for the next pass. If several
    // tabs qualify, the highest key wins, because the map is walked in ascending order.
    for (auto& [key, entry] : pages_)
      if (entry.tab && (entry.tab->GetButtonState() & VESK_BUTTON_PRESS_BEGAN) && key != current) wanted = key;
    // Lets the job tree run one frame before the buttons are checked again.
    YieldFrame();
  }
  // OK passes false and keeps what was written; cancel, Escape or the right button pass true.
  if (player) player->ApplyConfig(cancelled);
  // The screen is detached between PrepareSceneFade and RunSceneFade, so closing is a 500 ms
  // cross-fade away from it.
  PrepareSceneFade();
  background_->Detach();
  RunSceneFade(CosineCrossFade().get(), kCloseFadeMs);
}

// An empty page name starts on "screen". A name with no page runs nothing, so only the backdrop
// fades in and out. The result is 0.
int RunConfigScreen(const std::string& page, bool backdrop) {
  VeskRootJob* root = Root();
  ref_ptr<AvgCfgBgImg> backdropSprite;
  VeskTimeCounter clock;
  if (backdrop) {
    backdropSprite = ref_ptr<AvgCfgBgImg>(new AvgCfgBgImg());
    if (root) root->AddChild(backdropSprite.get(), 0);
    backdropSprite->SetAlpha(0);
    clock.Set(0, 0);
    // Alpha rises linearly, for example 255 × 160 / 320 = 127 at t = 160 ms. The loop ends in the
    // first frame with t ≥ 320.
    while (backdropSprite->GetAlpha() != 255) {
      const std::int32_t t = clock.GetTime();
      backdropSprite->SetAlpha(t >= kBackdropInMs ? 255 : t < 0 ? 0 : static_cast<std::uint8_t>(255 * t / kBackdropInMs));
      YieldFrame();
    }
  }
  {
    // The screen lives in this scope so that it and its pages are gone before the backdrop fades
    // out.
    AvgConfig screen;
    // 29 columns of 22 pixels and 14 rows of 32 pixels give a page area of 638 × 448.
    screen.SetLayout(29, 14, 22, 32);
    std::map<std::string, std::int32_t> keys;
    for (const char* name : {"screen", "input", "volume"}) {
      std::int32_t pattern = 0;
      // BuildConfigPage reports the tab pattern through pattern, and the tab is a push button cut
      // from the page-button sheet at that pattern.
      ref_ptr<AvgConfigPage> built = BuildConfigPage(name, &pattern);
      ref_ptr<VeskBasicButton> tab(
          new PatternButton(LoadBg("parts/config/cfg_pagebtn.pgx", 5).get(), pattern, VESK_BUTTON_PUSH, true));
      // keys maps page names to the keys AddPage chose: 0, 1 and 2 for screen, input and volume.
      keys[name] = screen.AddPage(built.get(), tab.get());
    }
    auto it = keys.find(page.empty() ? std::string("screen") : page);
    if (it != keys.end()) screen.RunPage(it->second);
  }
  if (backdropSprite) {
    clock.Set(0, 0);
    while (backdropSprite->GetAlpha() != 0) {
      // EaseInt maps elapsed time over 0–500 ms onto alpha 255 down to 0, and the loop ends once
      // the alpha reaches 0.
      backdropSprite->SetAlpha(static_cast<std::uint8_t>(EaseInt(0, kBackdropOutMs, clock.GetTime(), 255, 0)));
      YieldFrame();
    }
    backdropSprite->Detach();
  }
  return 0;
}
