/*
 * Implements the settings screen's rows on top of the global state database that the current
 * scenario player holds. The helpers below read and write strings and integers by key. An empty
 * key or a missing player counts as unbound: reads give an empty string or 0, and writes do
 * nothing. On every Update, lists and sliders compare the database with what they show, so a value
 * written elsewhere appears in the next frame. A list drives its popup through CLOSED, OPENING,
 * OPEN and JUST_CLOSED, and writes the chosen value when the popup closes.
 */
#include "adv/game/config_widgets.h"

#include <cstring>

#include "adv/widgets/common_menu2.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "adv/widgets/system_fonts.h"
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_image.h"

const GUID kConfigFont = SysFont16;
const GUID kConfigRubyFont = FONTID_System10;

namespace {

// Shared by list buttons, sliders and test buttons, so focus moves between rows by searching in
// every direction.
constexpr VeskKeyNavigation kSearchAround{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};

// Null when no scenario player is installed, which every helper below checks for.
IGCDBNode* Global() {
  IGScPlayer* player = GetScenarioPlayer();
  return player ? player->GetGlobalDB() : nullptr;
}

std::string ReadString(const std::string& key) {
  IGCDBNode* global = key.empty() ? nullptr : Global();
  // A null stored string reads as empty, the same as an unbound key.
  const char* text = global ? global->GetString(key.c_str())->Get() : nullptr;
  return text ? text : "";
}

void WriteString(const std::string& key, const std::string& value) {
  if (IGCDBNode* global = key.empty() ? nullptr : Global()) global->GetString(key.c_str())->Set(value.c_str());
}

std::int32_t ReadLong(const std::string& key) {
  IGCDBNode* global = key.empty() ? nullptr : Global();
  // An unbound slider therefore reads 0, which Update then pushes into the slider.
  return global ? global->GetLong(key.c_str())->Get() : 0;
}

void WriteLong(const std::string& key, std::int32_t value) {
  if (IGCDBNode* global = key.empty() ? nullptr : Global()) global->GetLong(key.c_str())->Set(value);
}

// A null picture measures 0 by 0, so the centring arithmetic below still yields plain offsets.
BgSize SizeOf(IGBg* picture) {
  BgSize size{0, 0};
  if (picture) picture->GetSize(&size.width, &size.height);
  return size;
}

BgSize SizeOf(VeskSprite* sprite) {
  BgSize size{0, 0};
  if (sprite) sprite->GetSize(&size.width, &size.height);
  return size;
}

}  // namespace

// Entry 0 starts with zero offsets and no picture; BuildCell must run before any text shows.
AvgTextButtonParts::AvgTextButtonParts(IGBg* sheet, std::int32_t pattern, bool cellRectMode)
    : VeskSpritePatternEx(sheet, pattern, kSixStateCells, cellRectMode) {
  text_ = CreateSpriteBg();
  if (text_) AddChild(text_.get(), 0);
  entries_[0] = TextButtonEntry{FONTID_System16, FONTID_System10, {}, 0, 0};
}

HRESULT AvgTextButtonParts::SetEntry(std::int32_t state, std::int32_t x, std::int32_t y, const GUID& font,
                                     const GUID& ruby) {
  // operator[] creates a new state's entry, whose picture stays empty until the next BuildCell.
  TextButtonEntry& entry = entries_[state];
  entry.font = font;
  entry.rubyFont = ruby;
  entry.x = x;
  entry.y = y;
  return 0;
}

HRESULT AvgTextButtonParts::BuildCell(const char* text) {
  // Renders only the entries that exist at this point, with a margin of 2. The copies made below
  // share entry 0's or entry 3's ref_ptr picture.
  for (auto& [state, entry] : entries_) entry.picture = MakeTextImage(text ? text : "", 2, entry.font, entry.rubyFont);
  for (std::int32_t state : {1, 2, 3})
    if (!entries_.count(state)) entries_[state] = entries_[0];
  // Runs after the loop above, so if entry 3 was itself copied from 0, states 4 and 5 also get
  // entry 0. With only entry 0 set, all six states show one picture.
  for (std::int32_t state : {4, 5})
    if (!entries_.count(state)) entries_[state] = entries_[3];
  return 0;
}

void AvgTextButtonParts::Update() {
  VeskSpritePatternEx::Update();
  const bool focus = HasState("focus"), on = HasState("on");
  // Disabled outranks focus. For example, focus plus on without disable gives 4, and disable plus
  // on gives 5.
  if (HasState("disable"))
    state_ = on ? 5 : 2;
  else if (on)
    state_ = focus ? 4 : 3;
  else if (HasState("off"))
    state_ = focus ? 1 : 0;
  else
    state_ = 0;
  auto it = entries_.find(state_);
  // A state without an entry leaves the text sprite as it was.
  if (!text_ || it == entries_.end()) return;
  IGBg* picture = it->second.picture.get();
  if (!picture) {
    text_->SetVisible(false);
    return;
  }
  text_->SetVisible(true);
  text_->SetImage(picture);
  const BgSize look = SizeOf(static_cast<VeskSprite*>(this)), size = SizeOf(picture);
  // Centres the text on the button picture, then adds the entry's offsets. A 100 by 30 button with
  // an 80 by 20 text and offset (0, -2) puts the text at (10, 3).
  text_->SetPosition((look.width - size.width) / 2 + it->second.x, (look.height - size.height) / 2 + it->second.y, 0);
}

HRESULT AvgCfgParts::Setup(const char* caption, const GUID& font, const GUID& ruby) {
  // Drops an earlier caption so repeated Setup calls don't stack sprites.
  if (caption_ && caption_->HasParent()) caption_->Detach();
  caption_ = CreateSpriteBg();
  if (!caption_) return E_FAIL;
  ref_ptr<IGBg> picture = MakeTextImage(caption ? caption : "", 10, font, ruby);
  if (picture) caption_->SetImage(picture.get());
  const BgSize item = SizeOf(static_cast<VeskSprite*>(this)), size = SizeOf(picture.get());
  // Uses the item's size at call time. A 300-wide item with a 120-wide caption image puts it at x
  // 180.
  caption_->SetPosition(item.width - size.width, (item.height - size.height) / 2, 0);
  AddChild(caption_.get(), 0);
  return 0;
}

AvgCfgList::AvgCfgList(const char* alias) : alias_(alias ? alias : "") {
  // A pulse button with no look yet; Update gives it one once the stored value matches a choice.
  button_ = ref_ptr<VeskBasicButton>(new VeskBasicButton(nullptr, VESK_BUTTON_PULSE, false));
  AddChild(button_.get(), 0);
  button_->SetKeyNavigation(&kSearchAround);
}

AvgCfgList::~AvgCfgList() = default;

void AvgCfgList::CreatePopup() { popup_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu()); }

void AvgCfgList::Bind(const char* key) {
  key_ = key ? key : "";
  // Snapshot that RestoreBoundValue writes back.
  bound_ = ReadString(key_);
}

void AvgCfgList::AddChoice(const char* caption, const char* value, bool isDefault) {
  choices_.push_back(Choice{caption ? caption : "", value ? value : ""});
  if (isDefault) default_ = static_cast<std::int32_t>(choices_.size()) - 1;
}

// Non-empty for a single frame, since the next Update moves JUST_CLOSED to CLOSED.
std::string AvgCfgList::GetChangedName() { return state_ == JUST_CLOSED ? alias_ : std::string(); }

void AvgCfgList::ResetToDefault() {
  // With no choice flagged, default_ stays 0, so the first choice is written.
  if (!key_.empty() && !choices_.empty()) WriteString(key_, choices_[default_].value);
}

void AvgCfgList::RestoreBoundValue() { WriteString(key_, bound_); }

void AvgCfgList::Raise(std::int32_t by) {
  // Re-adding the list to its parent shifts its order among siblings. Open raises it by 100 and
  // JUST_CLOSED lowers it by the same 100.
  if (VeskJob* parent = GetParent()) parent->AddChild(this, GetOrder() + by);
}

// Builds a fresh popup from the choices on every opening. The button is marked selected, loses
// focus and is switched off, so it doesn't reopen the popup.
void AvgCfgList::Open() {
  button_->SetSelected(true);
  button_->ReleaseFocus();
  CreatePopup();
  if (!popup_) return;
  popup_->SetFontIds(kConfigFont, kConfigRubyFont);
  for (std::size_t i = 0; i < choices_.size(); ++i)
    popup_->AddItem(static_cast<std::int32_t>(i), choices_[i].caption.c_str());
  state_ = OPENING;
  Raise(100);
  button_->SetOn(false);
  AddChild(popup_.get(), 0);
  popup_->Build();
  // Below the item, lifted by what would pass the page's bottom, but never above the page.
  const BgSize item = SizeOf(static_cast<VeskSprite*>(this)), menu = SizeOf(popup_.get());
  VeskSprite* page = dynamic_cast<VeskSprite*>(GetParent());
  const BgSize pageSize = SizeOf(page);
  const float itemY = GetPosition()->y;
  float pageY = 0;
  if (page && page->GetParent()) pageY = page->GetPosition()->y;
  const float overflow =
      std::max(0.0f, itemY + static_cast<float>(item.height + menu.height) - static_cast<float>(pageSize.height));
  // Example: an item at y 300, 40 high, with a 200-high menu on a 480-high page gives an overflow
  // of 60. With pageY 0, y is max(40 - 60, 0 - 300) = -20, so the menu opens 20 above the item's
  // top.
  const float y = std::max(static_cast<float>(item.height) - overflow, pageY - itemY);
  popup_->SetPosition(item.width - menu.width, static_cast<std::int32_t>(y), 0);
  // -1 when the stored value matches no choice.
  popup_->SetInitialFocus(matched_);
  popup_->StartEffect("open");
}

void AvgCfgList::TakeResult() {
  if (!popup_->IsCancelled()) {
    const std::int32_t r = popup_->GetResult();
    // -1 returns before closing, so the state stays OPEN and the next Update calls this again. A
    // cancel or an out-of-range index closes without writing.
    if (r == -1) return;
    if (r >= 0 && r < static_cast<std::int32_t>(choices_.size())) WriteString(key_, choices_[r].value);
  }
  button_->SetSelected(false);
  state_ = JUST_CLOSED;
  popup_->Detach();
  popup_ = {};
}

void AvgCfgList::Update() {
  AvgCfgParts::Update();
  // When choices repeat a value, the last match wins.
  const std::string stored = ReadString(key_);
  matched_ = -1;
  for (std::size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i].value == stored) matched_ = static_cast<std::int32_t>(i);
  // The look is rebuilt only when the match changes. A stored value that matches no choice keeps
  // the previous look.
  if (matched_ != -1 && matched_ != shown_) {
    ref_ptr<AvgTextButtonParts> look(new AvgTextButtonParts(LoadBg("parts/config/cfg_textbtn.pgx", 5).get(), 0, false));
    look->SetEntry(0, 0, -2, kConfigFont, kConfigRubyFont);
    const BgSize item = SizeOf(static_cast<VeskSprite*>(this));
    look->SetSizeFromPoint(&item);
    look->BuildCell(choices_[matched_].caption.c_str());
    look->Invalidate(0);
    button_->SetParts(look.get());
    look->SetPosition(0, 6, 0);
    look_ = look;
  }
  switch (state_) {
    case CLOSED:
      if (button_->IsOn() && !choices_.empty()) Open();
      break;
    case OPENING:
      // Waits for the opening effect. If the popup has gone, the list skips straight to
      // JUST_CLOSED.
      if (!popup_ || !popup_->IsEffectRunning()) state_ = popup_ ? OPEN : JUST_CLOSED;
      break;
    case OPEN:
      // Reads the result once the popup's effect is no longer running.
      if (!popup_->IsEffectRunning()) TakeResult();
      break;
    case JUST_CLOSED:
      // Lasts one frame: focus returns to the button and the raise is undone.
      button_->TakeFocus();
      state_ = CLOSED;
      Raise(-100);
      break;
  }
  shown_ = matched_;
}

AvgCfgList2::AvgCfgList2(std::int32_t rows, const char* alias)
    : AvgCfgList(""), rows_(rows), alias_(alias ? alias : "") {}

void AvgCfgList2::CreatePopup() { popup_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu2(rows_)); }

std::string AvgCfgList2::GetChangedName() { return GetState() == JUST_CLOSED ? alias_ : std::string(); }

AvgCfgSlider::AvgCfgSlider() {
  ref_ptr<IGBg> pick = LoadBg("parts/config/cfg_pick.pgx", 5);
  // The thumb repeats cell 4 for the sixth state; the track below shows cell 0 in every state.
  ref_ptr<VeskSpritePatternEx> thumb(new VeskSpritePatternEx(pick.get(), 0, PatternCells{0, 1, 2, 3, 4, 4}, true));
  ref_ptr<VeskSpritePatternEx> track(new VeskSpritePatternEx(LoadBg("parts/config/cfg_slider_base.pgx", 5).get(), 0,
                                                             PatternCells{0, 0, 0, 0, 0, 0}, true));
  slider_ = ref_ptr<VeskBasicSlider>(new AvgBasicSliderBase(track.get(), thumb.get(), false));
  AddChild(slider_.get(), 0);
  slider_->SetKeyNavigation(&kSearchAround);
  bar_ = CreateSpriteBg();
  ref_ptr<IGBg> bar = LoadBg("pic/parts/config/cfg_slider_bar.pgx", 5);
  if (bar_) {
    if (bar) bar_->SetImage(bar.get());
    slider_->AddChild(bar_.get(), 0);
  }
  if (bar) {
    VeskBgInfo info(bar.get());
    // Cell 0 is the bar's normal look. Cell 1, when the bar has more than one cell, is the look
    // used while dragging.
    info.GetCellRect(0, &normal_);
    active_ = normal_;
    if (info.GetCellCount() > 1) info.GetCellRect(1, &active_);
    BgRect area{0, 0, 0, 0};
    // The bar's area layer, when present, sets the track the thumb moves along.
    if (SUCCEEDED(GetImageLayerRect(bar.get(), "%sld_area", 0, &area))) slider_->SetTrackRect(&area);
  }
  const BgSize size = SizeOf(slider_.get());
  SetSizeFromPoint(&size);
  BgRect cell{0, 0, 0, 0};
  // Without a readable thumb cell, the width stays 0 and the bar ends exactly at the thumb's x.
  if (pick && SUCCEEDED(VeskBgInfo(pick.get()).GetCellRect(0, &cell))) thumbWidth_ = cell.right - cell.left;
}

AvgCfgSlider::~AvgCfgSlider() = default;

void AvgCfgSlider::Bind(const char* key) {
  key_ = key ? key : "";
  // current_ starts equal to the stored value, so the first frame doesn't treat it as a user step.
  bound_ = current_ = ReadLong(key_);
}

std::string AvgCfgSlider::GetChangedName() {
  return (slider_->GetState() & VESK_SLIDER_DRAG_ENDED) ? alias_ : std::string();
}

void AvgCfgSlider::ResetToDefault() {
  if (!key_.empty()) WriteLong(key_, default_);
}

void AvgCfgSlider::RestoreBoundValue() { WriteLong(key_, bound_); }

void AvgCfgSlider::Update() {
  AvgCfgParts::Update();
  const std::uint32_t state = slider_->GetState();
  BgRect rect = (state & VESK_SLIDER_DRAGGING) ? active_ : normal_;
  const Vec3f* thumb = slider_->GetThumbPosition();
  // Clips the bar at the thumb's centre. A thumb at x 120 that is 20 wide shows source columns up
  // to 130.
  rect.right = (thumb ? static_cast<std::int32_t>(thumb->x) : 0) + thumbWidth_ / 2;
  if (bar_) bar_->SetSourceRect(&rect);
  if (key_.empty()) return;
  // A user step is written only when its rounded value differs from current_. The early return
  // keeps the database from overriding the slider in that frame.
  if ((state & VESK_SLIDER_CHANGED) && slider_->GetValueXRounded() != current_) {
    current_ = slider_->GetValueXRounded();
    WriteLong(key_, current_);
    return;
  }
  // Otherwise the stored value drives the slider every frame, which is how resets and restores
  // show.
  slider_->SetValueXInt(ReadLong(key_));
}

AvgCfgSlider2::AvgCfgSlider2(VeskBasicButton* testButton, const char* alias)
    : button_(testButton), alias_(alias ? alias : "") {
  // Without a test button the row behaves as a plain slider, except that it never reports a
  // change.
  if (button_) {
    AddChild(button_.get(), 0);
    button_->SetKeyNavigation(&kSearchAround);
  }
}

AvgCfgSlider2::~AvgCfgSlider2() = default;

void AvgCfgSlider2::SetTestButton(std::int32_t x, std::int32_t y) {
  x_ = x;
  y_ = y;
  if (button_) button_->SetPosition(x, y, 0);
}

// Replaces the drag report: the alias comes for as long as the test button is on, and a slider
// drag alone reports nothing.
std::string AvgCfgSlider2::GetChangedName() { return button_ && button_->IsOn() ? alias_ : std::string(); }
