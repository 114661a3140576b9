/*
 * Shows the scenario history as a scrolling list of rows, with a select bar, buttons, a slider and
 * voice replay. Rows load from the history node gradually: 12 in the first frame, then 3 per
 * frame. Each row's top stacks upward from 0, so higher indexes lie above lower ones. Update
 * scrolls with an ease-out toward the centre of the selected row, creates text sprites only for
 * rows near the scroll span, and places them. ReadInput then changes the selection for the next
 * frame's Update to act on. The close flag is set by cancel, left/right, or the exit button.
 */
#include "stage/backlog_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "core/input.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "platform/sjis.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_pattern.h"
#include "scenario/db_read.h"
#include "scenario/sc_player.h"
#include "core/data.h"

namespace {

// These pictures are loaded under cache tag 5.
constexpr std::int32_t kCacheTag = 5;
constexpr const char* kDir = "pic/parts/history/";

// Actions the scenario player binds.
constexpr int kActionPageUp = 0x10000015;
constexpr int kActionPageDown = 0x10000016;
constexpr int kLeftButtonCode = 1;

// Rows loaded in the first frame, and in each later one.
constexpr std::int32_t kFirstLoad = 12;
constexpr std::int32_t kLaterLoad = 3;
// Keys held longer than this step two entries per trigger.
constexpr std::int32_t kFastHoldMs = 1000;
// A jump further than this only scrolls its last pixels.
constexpr std::int32_t kJumpTail = 30;

ref_ptr<IGBg> HistoryPicture(const char* name) { return LoadBg((std::string(kDir) + name).c_str(), kCacheTag); }

// Returns (0, 0) when there is no base picture.
BgPoint LayerCorner(IGBg* base, const char* layer) {
  BgRect r{0, 0, 0, 0};
  if (base) GetImageLayerRect(base, layer, 0, &r);
  return BgPoint{r.left, r.top};
}

ref_ptr<VeskBasicButton> PatternButton(const char* file, const PatternCells& cells) {
  ref_ptr<IGBg> sheet = HistoryPicture(file);
  ref_ptr<VeskSpritePattern> look;
  if (sheet) look = ref_ptr<VeskSpritePattern>(new VeskSpritePattern(sheet.get(), 0, cells));
  return ref_ptr<VeskBasicButton>(new VeskBasicButton(look.get(), VESK_BUTTON_PULSE, false));
}

// True only in the state that reports a change, so one press counts once.
bool Clicked(VeskBasicButton* b) { return b && (b->GetButtonState() & VESK_BUTTON_CHANGED); }

}  // namespace

HistorySelectSpriteParts::HistorySelectSpriteParts() {
  picture_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  AddChild(picture_.get(), 0);
}

// The zoomed picture is rebuilt only when the size has changed since the last frame.
void HistorySelectSpriteParts::Update() {
  std::int32_t w = 0, h = 0;
  GetSize(&w, &h);
  if (w == lastWidth_ && h == lastHeight_) return;
  lastWidth_ = w;
  lastHeight_ = h;
  ref_ptr<IGBg> source = HistoryPicture("history_select.pgx");
  ref_ptr<IGBg> frame = source ? CreateZoomBg(source.get(), nullptr, w, h) : ref_ptr<IGBg>();
  picture_->SetImage(frame.get());
  if (frame) picture_->SetSourceRect(nullptr);
}

HisotryTextJob::HisotryTextJob(IGScPlayer* player, IGCDBNode* history)
    : history_(history), voices_(player), player_(player) {
  // A negative info/max counts as 0 rows, and rows_ keeps this size for the job's life.
  capacity_ = std::max(0, ReadDbLong(history, "info/max"));
  rows_.resize(static_cast<std::size_t>(capacity_));
  scrollClock_.Set(0, kSettled);

  ref_ptr<IGBg> base = HistoryPicture("history_base.pgx");
  if (base) GetImageLayerRect(base.get(), "%text", 0, &textArea_);

  base_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  base_->SetImage(base.get());
  if (base) base_->SetSourceRect(nullptr);
  AddChild(base_.get(), 0);

  selectBar_ = ref_ptr<HistorySelectSpriteParts>(new HistorySelectSpriteParts());
  // The 100x100 size is a placeholder until the first selection sizes the bar to its row.
  selectBar_->SetSize(100, 100);
  selectButton_ = ref_ptr<VeskBasicButton>(new VeskBasicButton(selectBar_.get(), VESK_BUTTON_PULSE, false));
  selectButton_->SetClipRect(&textArea_);
  AddChild(selectButton_.get(), 20);

  const PatternCells buttonCells{0, 1, 2, 3, 4, 5};
  const struct {
    ref_ptr<VeskBasicButton>* button;
    const char* file;
    const char* anchor;
  } buttons[] = {
      {&upButton_, "history_btn_up.pgx", "%up"},
      {&downButton_, "history_btn_down.pgx", "%down"},
      {&exitButton_, "history_btn_exit.pgx", "%exit"},
      {&playButton_, "history_btn_play.pgx", "%play"},
  };
  for (const auto& b : buttons) {
    *b.button = PatternButton(b.file, buttonCells);
    const BgPoint at = LayerCorner(base.get(), b.anchor);
    (*b.button)->SetPosition(at.x, at.y, 0);
    AddChild(b.button->get(), 10);
  }

  BgRect up{0, 0, 0, 0}, down{0, 0, 0, 0};
  if (base) {
    GetImageLayerRect(base.get(), "%pick_up", 0, &up);
    GetImageLayerRect(base.get(), "%pick_down", 0, &down);
  }
  // The slider track is the union of the %pick_up and %pick_down rectangles.
  const BgRect track{std::min(up.left, down.left), std::min(up.top, down.top), std::max(up.right, down.right),
                     std::max(up.bottom, down.bottom)};
  ref_ptr<VeskSpritePattern> thumb;
  if (ref_ptr<IGBg> sheet = HistoryPicture("history_slider_pick.pgx"))
    thumb = ref_ptr<VeskSpritePattern>(new VeskSpritePattern(sheet.get(), 0, PatternCells{0, 1, 2, 3, -1, -1}));
  slider_ = ref_ptr<VeskBasicSlider>(new VeskBasicSlider(nullptr, thumb.get(), false));
  slider_->SetSize(track.right - track.left, track.bottom - track.top);
  slider_->SetPosition(track.left, track.top, 0);
  AddChild(slider_.get(), 10);

  // A sample row with a name and ten copies of a fixed text line is measured once. Its height
  // becomes rowHeight_, the standard height used for scrolling and placing. If layout fails, it
  // stays 0 and each row is measured as it loads.
  HistoryRow sample;
  sample.name = SJ("テストの名前");
  for (int i = 0; i < 10; ++i) sample.text += SJ("○○○○○○○○○●");
  if (ref_ptr<VeskTextSprite> measured = CreateRowText(sample); measured && SUCCEEDED(measured->Layout())) {
    std::int32_t w = 0;
    measured->GetSize(&w, &rowHeight_);
  }
}

HisotryTextJob::~HisotryTextJob() = default;

ref_ptr<VeskTextSprite> HisotryTextJob::CreateRowText(const HistoryRow& row) {
  ref_ptr<VeskTextSprite> t(new VeskTextSprite());
  t->SetSize(textArea_.right - textArea_.left, 0);
  t->SetAutoSize(false, true);
  t->SetMargin(10, 10, 5, 5);
  if (!row.name.empty()) {
    t->AddMarkupText(row.name.c_str());
    t->NewLine();
  }
  t->AddMarkupText(row.text.c_str());
  return t;
}

// Forgetting the last selection makes the first Update after joining the root scroll to the
// current one.
void HisotryTextJob::OnEnterRoot() { lastSelected_ = -1; }

// Leaving the root silences any voice still playing.
void HisotryTextJob::OnLeaveRoot() { voices_.StopAll(0); }

std::int32_t HisotryTextJob::EntryCount() const {
  // info/num is clamped to 0..capacity, so entries beyond rows_ are never indexed.
  return std::clamp(ReadDbLong(history_.GetRaw(), "info/num"), 0, capacity_);
}

void HisotryTextJob::LoadEntries() {
  const std::int32_t n = EntryCount();
  if (capacity_ == 0 || loaded_ >= n) return;
  slider_->SetFloatRangeY(static_cast<float>(n - 1), 0, 1);
  slider_->SetValueY(static_cast<float>(selected_));
  std::int32_t done = 0;
  for (std::int32_t i = loaded_; i < n; ++i) {
    HistoryRow& row = rows_[static_cast<std::size_t>(i)];
    IGCDBNode* entry = history_->FindNode(FormatString("history/%d", i).c_str());
    row.index = i;
    row.name = ReadDbString(entry, "text/name");
    row.text = ReadDbString(entry, "text/text");
    row.voice = ReadDbString(entry, "text/voice");
    row.volume = ReadDbLong(entry, "page_setting/voice_setting/volume");
    row.loaded = true;
    row.height = rowHeight_;
    if (row.height == 0) {
      if (ref_ptr<VeskTextSprite> t = CreateRowText(row); t && SUCCEEDED(t->Layout())) {
        std::int32_t w = 0;
        t->GetSize(&w, &row.height);
      }
    }
    // With rowHeight 60, entries 0, 1 and 2 get tops -60, -120 and -180: each row sits just above
    // the one before it.
    row.top = (i > 0 ? rows_[static_cast<std::size_t>(i - 1)].top : 0) - row.height;
    loaded_ = std::max(loaded_, i + 1);
    ++done;
    // The first call breaks at i = 11 with 12 rows done. Later calls start past 11 and stop after
    // 3.
    if (i >= kFirstLoad - 1 && done >= kLaterLoad) break;
  }
}

void HisotryTextJob::LayoutRows() {
  // Rows are kept when either edge lies within half the text area beyond the scroll span. With a
  // 400-pixel area, from -90 and target -150, that keeps rows touching [-350, 110).
  const std::int32_t half = (textArea_.bottom - textArea_.top) / 2;
  const std::int32_t low = std::min(scrollFrom_, scrollTarget_) - half;
  const std::int32_t high = std::max(scrollFrom_, scrollTarget_) + half;
  const auto near = [&](std::int32_t y) { return y >= low && y < high; };
  for (HistoryRow& row : rows_) {
    if (!row.loaded) continue;
    if (!near(row.top) && !near(row.top + row.height)) {
      if (row.textSprite) {
        // Rows that drift out of range are detached and released, and rebuilt when they come back
        // into range.
        row.textSprite->Detach();
        row.textSprite.Reset();
      }
    } else if (!row.textSprite) {
      row.textSprite = CreateRowText(row);
      // Laid out now, so that it is placed by its real height in this very frame.
      row.textSprite->Layout();
      AddChild(row.textSprite.get(), 10);
    }
  }
}

void HisotryTextJob::PlaceRows() {
  const std::int32_t middle = (textArea_.top + textArea_.bottom) / 2;
  for (HistoryRow& row : rows_) {
    if (!row.textSprite) continue;
    std::int32_t w = 0, h = 0;
    row.textSprite->GetSize(&w, &h);
    // A row whose height is h and top is T lands centred when the scroll position is T +
    // rowHeight/2. For example, with middle 300, rowHeight 60, T -120, h 60 and scroll -90, y is
    // 270, i.e. 300 - 30.
    row.textSprite->SetPosition(textArea_.left, middle + rowHeight_ / 2 + row.top - h / 2 - scrollPos_, 0);
    row.textSprite->SetClipRect(&textArea_);
  }
}

void HisotryTextJob::PlayVoice(const HistoryRow& row) {
  voices_.StopAll(0);
  voices_.Prepare(row.voice.c_str(), row.name.c_str(), row.volume);
  voices_.PlayAll();
}

void HisotryTextJob::Update() {
  LoadEntries();
  const bool hasRow = loaded_ > 0;
  // selected_ is kept within loaded rows by ReadInput, so it is always a valid index here.
  HistoryRow* row = hasRow ? &rows_[static_cast<std::size_t>(selected_)] : nullptr;

  if (row && selected_ != lastSelected_) {
    scrollClock_.Set(0, kScrolling);
    scrollFrom_ = scrollPos_;
    scrollTarget_ = row->top + row->height / 2;
    // A jump wider than 5 standard rows (200 pixels if the height is unknown) animates only its
    // last 30 pixels. With rowHeight 60, a move from 0 to -630 starts at -600.
    const std::int32_t limit = rowHeight_ != 0 ? rowHeight_ * 5 : 200;
    if (std::abs(scrollTarget_ - scrollFrom_) > limit)
      scrollFrom_ = scrollTarget_ < scrollFrom_ ? scrollTarget_ + kJumpTail : scrollTarget_ - kJumpTail;
    LayoutRows();
    selectBar_->SetSize(textArea_.right - textArea_.left, row->height);
    selectButton_->SetSize(textArea_.right - textArea_.left, row->height);
  }

  if (row && scrollClock_.GetMark() == kScrolling) {
    const std::int32_t t = scrollClock_.GetTime();
    // When the time runs out, the row settles exactly on its target. The voice auto-plays only if
    // the global config says "enable", and the play button is enabled only for rows with a voice.
    if (t >= kScrollMs) {
      scrollPos_ = scrollFrom_ = scrollTarget_;
      scrollClock_.Set(t, kSettled);
      if (!row->voice.empty()) {
        if (player_ && ReadDbString(player_->GetGlobalDB(), "config/history/voice_auto_replay") == "enable")
          PlayVoice(*row);
        playButton_->SetEnabled(true);
      } else {
        playButton_->SetEnabled(false);
      }
    } else if (scrollFrom_ == scrollTarget_) {
      scrollPos_ = scrollTarget_;
    } else {
      // d runs from -1 to 0, so f = 1 - d² eases out from 0 to 1. Halfway through the time f is
      // 0.75, so three quarters of the distance is covered.
      const float d = static_cast<float>(std::clamp(t, 0, kScrollMs) - kScrollMs) / kScrollMs;
      const float f = 1.0f - d * d;
      scrollPos_ = static_cast<std::int32_t>((1.0f - f) * static_cast<float>(scrollFrom_) +
                                             f * static_cast<float>(scrollTarget_));
    }
    PlaceRows();
    // settleClock_ restarts on every scrolling frame, so it counts time since the scroll last
    // moved.
    settleClock_.Set(0, 0);
  }

  if (row)
    selectButton_->SetPosition(textArea_.left, (textArea_.top + textArea_.bottom) / 2 + row->top - scrollPos_, 0);
  selectButton_->SetVisible(row != nullptr);
  // Recorded before ReadInput, so a selection changed by input differs from lastSelected_ and
  // starts its scroll in the next Update.
  lastSelected_ = selected_;
  ReadInput();
}

void HisotryTextJob::ReadInput() {
  IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
  IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(SID_Mouse);
  const auto state = [input](int code) -> std::uint32_t { return input ? input->GetKeyState(code) : 0; };
  const auto held = [input](int code) { return input ? input->GetHoldTime(code) : 0; };

  if (loaded_ > 0) {
    const std::int32_t newest = 0, oldest = loaded_ - 1;
    const std::int32_t before = selected_;
    // Down moves toward the newest entry, up toward the oldest.
    const auto step = [&](std::initializer_list<int> codes) -> std::int32_t {
      for (int code : codes)
        if (state(code) & kKeyRepeat) return held(code) > kFastHoldMs ? 2 : 1;
      return 0;
    };
    // A slider change takes precedence over keys, and is rounded and clamped to the loaded rows.
    if (slider_->GetState() & VESK_SLIDER_CHANGED) {
      selected_ = std::clamp(static_cast<std::int32_t>(std::lround(slider_->GetValueY())), newest, oldest);
    } else if (const std::int32_t down = step({kInputDown, kActionPageDown})) {
      selected_ = std::max(newest, selected_ - down);
    } else if (const std::int32_t up = step({kInputUp, kActionPageUp})) {
      selected_ = std::min(oldest, selected_ + up);
    }

    // The up button is tested with IsOn, the down button with Clicked.
    if (upButton_->IsOn()) {
      selected_ = std::min(oldest, selected_ + 1);
    } else if (Clicked(downButton_.get())) {
      selected_ = std::max(newest, selected_ - 1);
    } else if (mouse && (state(kLeftButtonCode) & kKeyPressed)) {
      const platform::Point* p = mouse->GetPosition();
      const BgPoint point{p->x, p->y};
      const BgRect& a = textArea_;
      // A left press selects a row only inside the text area, and only the first row whose sprite
      // is hit counts.
      if (point.x >= a.left && point.x < a.right && point.y >= a.top && point.y < a.bottom) {
        for (const HistoryRow& row : rows_)
          if (row.textSprite && row.textSprite.GetRaw()->HitTest(&point)) {
            selected_ = row.index;
            break;
          }
      }
    }
    // The slider is set only when the selection moved, so a slider drag is not written back onto
    // itself.
    if (selected_ != before) slider_->SetValueY(static_cast<float>(selected_));
  }

  if ((state(kActionCancel) & kKeyPressed) || (state(kInputLeft) & kKeyRepeat) || (state(kInputRight) & kKeyRepeat) ||
      Clicked(exitButton_.get()))
    closed_ = true;

  // The play button replays the selected row's voice, stopping any voice already playing.
  if (Clicked(playButton_.get()) && loaded_ > 0) {
    const HistoryRow& row = rows_[static_cast<std::size_t>(selected_)];
    if (!row.voice.empty()) PlayVoice(row);
  }
}
