/*
 * Builds and runs the gallery screen. RunMenu loads the layout picture and places a background, a
 * frame, the CG grid, the event grid, the music room, three menu buttons and a return button under
 * the root job. RunSelection then polls each frame until the cancel key or the return button. The
 * two grids share SornMemoryGridWin's list, scroll bar and percentage, and key their cells by
 * index into the window's Entries vector, which CreateItem reads back. A confirmed CG cell opens
 * the viewer; a confirmed event cell closes the screen, replays the event and rebuilds the screen
 * with RunMenu. Each scene change sits between PrepareSceneFade and RunSceneFade with a cosine
 * cross fade.
 */
#include "adv/game/memory_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "adv/game/director.h"
#include "adv/game/toolbar.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "core/class_ids.h"
#include "core/data.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_pattern.h"
#include "scenario/db_read.h"
#include "sound/music_mng.h"

namespace {

// Length in ms of most gallery cross fades and of the music fade on leaving for a replay.
constexpr std::int32_t kGalleryFadeMs = 700;
constexpr const char* kGalleryLayout = "pic/parts/memory/memory.pgx";
constexpr const char* kCellLayout = "pic/parts/memory/thumb.pgx";
// Used to centre viewer pictures horizontally and to bound their pan.
constexpr std::int32_t kScreenWidth = 800;

// Order of the sprites under the root job.
constexpr std::int32_t kOrderBackground = 0, kOrderFrame = 1, kOrderReturn = 2, kOrderWindow = 100, kOrderMenu = 102,
                       kOrderViewer = 200, kOrderCover = 100, kOrderToolbar = 40000;

const VeskKeyNavigation kNearest{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};

// These lookups can yield null, so callers check before use.
VeskRootJob* RootJob() { return VeskIfSingleton<VeskRootJob>::Get(SID_RootJob); }
IGInput* Input() { return VeskIfSingleton<IGInput>::Get(SID_Input); }
IGMusicMng* Music() { return VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng); }

// A null picture still yields a sprite, so a picture that fails to load leaves an empty sprite
// that can be placed and attached.
ref_ptr<VeskSpriteBg> PictureSprite(IGBg* picture) {
  ref_ptr<VeskSpriteBg> sprite(new VeskSpriteBg());
  if (picture) sprite->SetImage(picture);
  return sprite;
}

// A push button without repeat in the six-state look of the sheet's pattern.
ref_ptr<VeskBasicButton> PushButton(IGBg* sheet, std::int32_t pattern) {
  // Without a sheet the look stays null, and the button is built with no look.
  ref_ptr<AvgPatternSprite> look;
  if (sheet) look = ref_ptr<AvgPatternSprite>(new AvgPatternSprite(sheet, pattern, true));
  ref_ptr<VeskBasicButton> button(new VeskBasicButton(look.get(), VESK_BUTTON_PUSH, false));
  button->SetKeyNavigation(&kNearest);
  return button;
}

// Reads only the leading decimal digits: "12abc" gives 12, and a null name or one without a
// leading digit gives 0.
std::int32_t LeadingNumber(const char* name) {
  std::int32_t n = 0;
  for (const char* p = name; p && std::isdigit(static_cast<unsigned char>(*p)); ++p) n = n * 10 + (*p - '0');
  return n;
}

// All three return null when there is no scenario player.
IGScPlayer* Player() { return GetScenarioPlayer(); }
IGCDBNode* TableDb() { return Player() ? Player()->GetTableDB() : nullptr; }
IGCDBNode* GlobalDb() { return Player() ? Player()->GetGlobalDB() : nullptr; }

// The CG grid: cells keyed by their group's index in the window's entries.
class SornMemoryCgList : public VeskBasicList {
 public:
  SornMemoryCgList(const BgSize& pitch, SornMemoryCgWin* window) : VeskBasicList(&pitch, 4), window_(window) {}
  // Called for each AddItem; key is the index that BuildCgWindow passed, so Entries must already
  // hold that index or at() throws.
  void CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t key, IGBg* image, const BgSize& cell) override {
    const CgGroupEntry& entry = window_->Entries().at(static_cast<std::size_t>(key));
    const bool unlocked = !IsZeroWord(&entry.seen);
    // A fully seen group gets the full frame, a partly seen one the plain cell frame, and an
    // unseen one no frame.
    const char* frame = entry.Complete() ? "pic/parts/memory/thumb_full.pgx" : unlocked ? kCellLayout : nullptr;
    ref_ptr<SornMemoryCgThumb> thumb(new SornMemoryCgThumb(unlocked, frame));
    thumb->SetSizeFromPoint(&cell);
    thumb->SetImage(image);
    out = thumb;
  }

 private:
  SornMemoryCgWin* window_;
};

class SornMemoryEventList : public VeskBasicList {
 public:
  SornMemoryEventList(const BgSize& pitch, SornMemoryEventWin* window) : VeskBasicList(&pitch, 4), window_(window) {}
  // Every event cell uses the plain frame; unlocked only limits the highlight chosen in Update.
  void CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t key, IGBg* image, const BgSize& cell) override {
    const EventEntry& entry = window_->Entries().at(static_cast<std::size_t>(key));
    ref_ptr<SornMemoryCgThumb> item(new SornMemoryCgThumb(entry.unlocked, kCellLayout));
    item->SetSizeFromPoint(&cell);
    item->SetImage(image);
    out = item;
  }

 private:
  SornMemoryEventWin* window_;
};

// Cell pitch of the four-column grid in the list rectangle: four cells with equal gaps.
BgSize GridPitch() {
  ref_ptr<IGBg> layout = LoadBg(kGalleryLayout, kLoadFlags);
  ref_ptr<IGBg> cells = LoadBg(kCellLayout, kLoadFlags);
  const BgRect list = LayerRectOrEmpty(layout.get(), "%list");
  BgRect cell{0, 0, 0, 0};
  if (cells) VeskBgInfo(cells.get()).GetCellRect(0, &cell);
  const std::int32_t w = cell.right - cell.left, h = cell.bottom - cell.top;
  const std::int32_t lw = list.right - list.left, lh = list.bottom - list.top;
  // For example, cells 150 wide in a list 680 wide give gaps of (680 − 600) / 3 = 26, so the pitch
  // is 176.
  return BgSize{w + (lw - 4 * w) / 3, h + (lh - 4 * h) / 3};
}

}  // namespace

std::int32_t TweenValue(std::int32_t duration, std::int32_t t, std::int32_t from, std::int32_t to) {
  return EaseInt(VESK_EASE_QUAD_OUT, duration, t, from, to);
}

std::int32_t GalleryPercentage(std::uint32_t part, std::uint32_t whole) {
  // Widened to 64 bits so part × 100 cannot wrap; 7 of 9 gives 700 / 9 = 77.
  return whole == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint64_t>(part) * 100 / whole);
}

std::vector<std::int32_t> SortedChildNumbers(IGCDBNode* table) {
  std::vector<std::int32_t> numbers;
  if (!table) return numbers;
  // The enumeration is closed with EndNodes. Children whose names parse to the same number, such
  // as "3" and "03", both yield 3.
  CDBEnum* pos = table->BeginNodes();
  while (IGCDBNode* child = table->NextNode(pos)) numbers.push_back(LeadingNumber(child->GetName()));
  table->EndNodes(pos);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::vector<CgGroupEntry> BuildCgGroups(const std::vector<std::int32_t>& numbers, IGCDBNode* global,
                                        std::uint32_t* seenCount) {
  std::vector<CgGroupEntry> groups;
  std::uint32_t seenTotal = 0;
  CgGroupEntry entry;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::int32_t n = numbers[i];
    const bool seen = global && global->GetLong(("/cg/" + std::to_string(n)).c_str())->Get() != 0;
    seenTotal += seen;
    // Numbers are distinct and share their tens, so a group never exceeds its places; the test
    // keeps a damaged table from writing past them.
    if (entry.count < CgGroupEntry::kPlaces) {
      if (seen) entry.seen |= 1u << entry.count;
      entry.numbers[entry.count++] = n;
    }
    // A group closes at the last number or where the next number has other tens. For 10, 11, 13,
    // 20 this gives {10, 11, 13} with seen bits 0–2, then {20}.
    if (i + 1 == numbers.size() ||
        static_cast<std::uint32_t>(numbers[i + 1]) / 10 != static_cast<std::uint32_t>(n) / 10) {
      groups.push_back(entry);
      // Starts the next group with zero count and no seen bits.
      entry = CgGroupEntry();
    }
  }
  if (seenCount) *seenCount = seenTotal;
  return groups;
}

// ---- Grid cells ----

SornMemoryCgThumb::SornMemoryCgThumb(bool unlocked, const char* frame) : unlocked_(unlocked) {
  // With no frame, the frame sprite is empty and the "%thumb" rectangle is empty, so the image
  // sits at 0,0 with zero size until SetImage moves it.
  ref_ptr<IGBg> framePicture = frame ? LoadBg(frame, kLoadFlags) : ref_ptr<IGBg>();
  frame_ = PictureSprite(framePicture.get());
  AddChild(frame_.get(), 10);
  const BgRect r = LayerRectOrEmpty(framePicture.get(), "%thumb");
  image_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  image_->SetPosition(r.left, r.top, 0);
  image_->SetSize(r.right - r.left, r.bottom - r.top);
  AddChild(image_.get(), 0);
}

void SornMemoryCgThumb::SetImage(IGBg* picture) {
  if (!picture) return;
  picture_ = ref_ptr<IGBg>(picture);
  VeskBasicListItem::SetImage(picture);
  image_->SetImage(picture);
  // The centring always uses the plain cell layout's "%thumb" rectangle, whichever frame this cell
  // was given.
  ref_ptr<IGBg> layout = LoadBg(kCellLayout, kLoadFlags);
  const BgRect r = LayerRectOrEmpty(layout.get(), "%thumb");
  std::int32_t w = 0, h = 0;
  picture->GetSize(&w, &h);
  // With a rectangle 160 wide, a picture 120 wide gets x = 20. A picture larger than the rectangle
  // is clamped to 0 and so aligns top-left.
  const std::int32_t x = std::max(0, (r.right - r.left - w) / 2), y = std::max(0, (r.bottom - r.top - h) / 2);
  image_->SetPosition(r.left + x, r.top + y, 0);
}

void SornMemoryCgThumb::Update() {
  const bool focus = HasState("focus");
  const bool chosen = HasState("confirm") || HasState("select");
  // Focus gives cell 2, or 3 when also confirmed or selected; without focus, an unlocked confirmed
  // or selected item gives 1, else 0.
  frame_->SetCell(focus ? (chosen ? 3 : 2) : (unlocked_ && chosen ? 1 : 0));
  VeskBasicListItem::Update();
}

// ---- The grid windows ----

void SornMemoryGridWin::BuildGrid(VeskBasicList* list, const PatternCells& pickCells, const PatternCells& trackCells) {
  ref_ptr<IGBg> layout = LoadBg(kGalleryLayout, kLoadFlags);
  const BgRect l = LayerRectOrEmpty(layout.get(), "%list");
  // The window takes the list it is given and keeps it in list_.
  list_ = ref_ptr<VeskBasicList>(list);
  list_->SetSize(l.right - l.left, l.bottom - l.top);
  list_->SetPosition(l.left, l.top, 0);
  list_->SetScrollTiming(200, 1000);
  list_->SetSelectMode(0);
  list_->SetScrollAxes(false, true);

  const BgRect b = LayerRectOrEmpty(layout.get(), "%sld_bg");
  ref_ptr<IGBg> pickPicture = LoadBg("pic/parts/memory/scr_pick.pgx", kLoadFlags);
  ref_ptr<IGBg> trackPicture = LoadBg("pic/parts/memory/scr_bar.pgx", kLoadFlags);
  ref_ptr<VeskSpritePatternEx> pick, track;
  if (pickPicture) pick = ref_ptr<VeskSpritePatternEx>(new VeskSpritePatternEx(pickPicture.get(), 0, pickCells, true));
  if (trackPicture)
    track = ref_ptr<VeskSpritePatternEx>(new VeskSpritePatternEx(trackPicture.get(), 0, trackCells, true));
  scrollBar_ = ref_ptr<VeskBasicSlider>(new VeskBasicSlider(track.get(), pick.get(), false));
  scrollBar_->SetSize(b.right - b.left, b.bottom - b.top);
  scrollBar_->SetPosition(b.left, b.top, 0);
  // The slider runs vertically over a range of 100 down to 0.
  scrollBar_->SetFloatRangeY(100.0f, 0.0f, 0.0f);
  BgRect trackArea = LayerRectOrEmpty(layout.get(), "%sld");
  // Makes the track rectangle relative to the slider's own origin: with "%sld_bg" at (700,100) and
  // "%sld" at (705,120,715,400), the result is (5,20,15,300).
  trackArea = BgRect{trackArea.left - b.left, trackArea.top - b.top, trackArea.right - b.left, trackArea.bottom - b.top};
  scrollBar_->SetTrackRect(&trackArea);

  const BgRect up = LayerRectOrEmpty(layout.get(), "%btn_up"), down = LayerRectOrEmpty(layout.get(), "%btn_down");
  upButton_ = ref_ptr<VeskUIButton>(
      new PatternButton(LoadBg("pic/parts/memory/scr_up.pgx", kLoadFlags).get(), 0, VESK_BUTTON_PULSE, true));
  upButton_->SetPosition(up.left, up.top, 0);
  downButton_ = ref_ptr<VeskUIButton>(
      new PatternButton(LoadBg("pic/parts/memory/scr_down.pgx", kLoadFlags).get(), 0, VESK_BUTTON_PULSE, true));
  downButton_->SetPosition(down.left, down.top, 0);

  list_->AttachScrollBar(scrollBar_.get(), true);
  // The up button steps the list by −1 and the down button by +1.
  list_->AttachScrollButton(upButton_.get(), -1, 0, 0);
  list_->AttachScrollButton(downButton_.get(), 1, 0, 0);
}

void SornMemoryGridWin::BuildPercentage(std::int32_t value) {
  ref_ptr<IGBg> layout = LoadBg(kGalleryLayout, kLoadFlags);
  const BgRect p = LayerRectOrEmpty(layout.get(), "%percent");
  percentage_ = ref_ptr<NumberSprite>(new NumberSprite(new DigitSpriteFactory, "pic/parts/memory/digit.pgx", 0, 0));
  // The value is right-aligned in the "%percent" rectangle, with its digits 17 apart.
  percentage_->SetAlignMode(NumberSprite::ALIGN_RIGHT);
  percentage_->SetDigitSpacing(17, 0);
  percentage_->SetSize(p.right - p.left, p.bottom - p.top);
  percentage_->SetValue(value, false);
  percentage_->SetPositionF(static_cast<float>(p.left), static_cast<float>(p.top), 0);
  const BgRect box = LayerRectOrEmpty(layout.get(), "%comp_win");
  // The completion box is built and later attached whatever the percentage is.
  completionBox_ = PictureSprite(LoadBg("pic/parts/memory/win_comp.pgx", kLoadFlags).get());
  completionBox_->SetPosition(box.left, box.top, 0);
}

void SornMemoryGridWin::OnEnterRoot() {
  VeskScWindow::OnEnterRoot();
  // The parts become children only when the window enters the root; OnLeaveRoot detaches them in
  // reverse order before the base class leaves.
  if (list_) AddChild(list_.get(), 1);
  if (scrollBar_) AddChild(scrollBar_.get(), 2);
  if (upButton_) AddChild(upButton_.get(), 1);
  if (downButton_) AddChild(downButton_.get(), 1);
  if (percentage_) AddChild(percentage_.get(), 2);
  if (completionBox_) AddChild(completionBox_.get(), 1);
}

void SornMemoryGridWin::OnLeaveRoot() {
  for (VeskJob* part : std::initializer_list<VeskJob*>{completionBox_.get(), percentage_.get(), downButton_.get(),
                                                        upButton_.get(), scrollBar_.get(), list_.get()})
    if (part) part->Detach();
  VeskScWindow::OnLeaveRoot();
}

void SornMemoryGridWin::UpdateEffect(std::int32_t ms) {
  const std::string name = GetEffectName();
  bool idle = false;
  // With no effect running, the window is idle, and idle is what lets the event grid clear its
  // activation.
  if (name.empty()) {
    SetSelected(false);
    idle = true;
  } else if (name == "open") {
    // "open" fades in over 300 ms; at ms ≥ 300 alpha is fixed at 255 and the effect ends.
    if (ms >= 300) {
      SetAlpha(255);
      ResetEffect();
    } else {
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, 300, ms, 0, 255));
    }
  } else if (name == "close") {
    SetSelected(true);
    // "close" holds for 200 ms and then fades out over 400 ms; at ms 400 it is halfway through
    // that fade.
    if (ms >= 600) {
      SetAlpha(0);
      ResetEffect();
    } else if (ms >= 200) {
      SetAlpha(EaseByte(VESK_EASE_QUAD_OUT, 400, ms - 200, 255, 0));
    } else {
      NoteChangeIn(200 - ms);  // the hold draws nothing; the fade must still start on time
    }
  } else {
    // An unknown effect name ends at once.
    SetSelected(true);
    ResetEffect();
  }
  // The activation is seen by the gallery loop after the frame in which it happened and never
  // again, so a closed viewer does not open anew.
  std::int32_t key = -1;
  if ((idle || clearEveryFrame_) && list_ && list_->GetConfirmed(&key)) list_->SetConfirmed(-1);
}

// The second parameter is ignored.
void BuildCgWindow(SornMemoryCgWin* window, std::int32_t, IGCDBNode* table) {
  if (!table && TableDb()) table = TableDb()->GetNode("/cg");
  // The grid is built before Entries is filled; items are added only after the groups exist,
  // because CreateItem looks them up.
  window->BuildGrid(new SornMemoryCgList(GridPitch(), window), kSixStateCells, kSixStateCells);
  const std::vector<std::int32_t> numbers = SortedChildNumbers(table);
  std::uint32_t seen = 0;
  window->Entries() = BuildCgGroups(numbers, GlobalDb(), &seen);
  // The percentage counts single CGs rather than groups: 3 of 4 seen gives 75.
  window->BuildPercentage(GalleryPercentage(seen, static_cast<std::uint32_t>(numbers.size())));
  for (std::size_t i = 0; i < window->Entries().size(); ++i) {
    const CgGroupEntry& entry = window->Entries()[i];
    // The thumbnail comes from the row of the group's first number. Groups with nothing seen or no
    // thumbnail get no cell, so the list's keys can skip indices.
    const std::string thumbnail = table ? ReadDbString(table, (std::to_string(entry.numbers[0]) + "/thumbnail").c_str()) : "";
    if (IsZeroWord(&entry.seen) || thumbnail.empty()) continue;
    ref_ptr<IGBg> picture = LoadBg(("pic/" + thumbnail).c_str(), kLoadFlags);
    window->List()->AddItem(static_cast<std::int32_t>(i), picture.get(), 0);
  }
}

void BuildEventWindow(SornMemoryEventWin* window) {
  // Falls back to the table database's "/event" node when no table was set.
  if (!window->EventTable() && TableDb()) window->SetEventTable(TableDb()->GetNode("/event"));
  IGCDBNode* table = window->EventTable();
  window->BuildGrid(new SornMemoryEventList(GridPitch(), window), PatternCells{0, 1, 0, 1, 0, 1}, kSixStateCells);
  IGCDBNode* global = GlobalDb();
  for (std::int32_t n : SortedChildNumbers(table)) {
    const std::string label = ReadDbString(table, (std::to_string(n) + "/label").c_str());
    // An event counts as unlocked when the global "labels/<label>" mark for its label is nonzero.
    const bool unlocked = global && global->GetLong(("labels/" + label).c_str())->Get() != 0;
    window->Entries().push_back(EventEntry{n, unlocked});
  }
  std::uint32_t unlockedCount = 0;
  for (std::size_t i = 0; i < window->Entries().size(); ++i) {
    const EventEntry& entry = window->Entries()[i];
    if (!entry.unlocked) continue;
    // The event row's "cg" value picks which CG row supplies the thumbnail.
    const std::int32_t cg = table->GetNode((std::to_string(entry.number) + "/").c_str())->GetLong("cg")->Get();
    const std::string name = ReadDbString(TableDb(), ("/cg/" + std::to_string(cg) + "/thumbnail").c_str());
    ref_ptr<IGBg> picture = LoadBg(("pic//" + name).c_str(), kLoadFlags);
    window->List()->AddItem(static_cast<std::int32_t>(i), picture.get(), 0);
    ++unlockedCount;
  }
  // Shows the share of unlocked events among all rows of the event table.
  window->BuildPercentage(
      GalleryPercentage(unlockedCount, static_cast<std::uint32_t>(window->Entries().size())));
}

// ---- The screen ----

AVGMemoryScreen::~AVGMemoryScreen() { Close(); }

// Any index other than 0, 1 or 2 gives null.
VeskScWindow* AVGMemoryScreen::SubWindow(int index) {
  switch (index) {
    case 0: return cgWindow_.get();
    case 1: return eventWindow_.get();
    case 2: return bgmWindow_.get();
    default: return nullptr;
  }
}

void AVGMemoryScreen::PlaceFrame(int index) {
  if (!frame_) return;
  ref_ptr<IGBg> layout = LoadBg(kGalleryLayout, kLoadFlags);
  // The music room uses its own picture at "%bgmwin"; the grids use the "win" region cut from the
  // layout picture.
  if (index == 2) {
    frame_->SetImage(LoadBg("pic/parts/memory/bgmwin.pgx", kLoadFlags).get());
    const BgRect at = LayerRectOrEmpty(layout.get(), "%bgmwin");
    frame_->SetPosition(at.left, at.top, 0);
  } else {
    const BgRect win = LayerRectOrEmpty(layout.get(), "win");
    if (layout) frame_->SetImageRect(layout.get(), &win);
    frame_->SetPosition(win.left, win.top, 0);
  }
}

void AVGMemoryScreen::RunMenu(std::uint32_t index) {
  // Recreates every part; this runs at start and again after a replay, when Close has already
  // released the previous parts.
  background_ = PictureSprite(LoadBg("pic/bg/w.pgx", kLoadFlags).get());
  ref_ptr<IGBg> layout = LoadBg(kGalleryLayout, kLoadFlags);
  frame_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
  PlaceFrame(index == 2 ? 2 : 0);

  ref_ptr<IGBg> menuSheet = LoadBg("pic/parts/memory/btn_memories.pgx", kLoadFlags);
  BgRect at{0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    menuButtons_[i] = PushButton(menuSheet.get(), i);
    // The i-th "%btn_common" rectangle places menu button i, and index 3 places the return button;
    // if the rectangle cannot be read, the button sits at the origin.
    if (!layout || FAILED(GetImageLayerRect(layout.get(), "%btn_common", i, &at))) at = BgRect{0, 0, 0, 0};
    menuButtons_[i]->SetPosition(at.left, at.top, 0);
  }
  returnButton_ = PushButton(LoadBg("pic/parts/memory/btn_memory_return.pgx", kLoadFlags).get(), 0);
  if (!layout || FAILED(GetImageLayerRect(layout.get(), "%btn_common", 3, &at))) at = BgRect{0, 0, 0, 0};
  returnButton_->SetPosition(at.left, at.top, 0);

  cgWindow_ = ref_ptr<SornMemoryCgWin>(new SornMemoryCgWin());
  BuildCgWindow(cgWindow_.get(), 0, nullptr);
  eventWindow_ = ref_ptr<SornMemoryEventWin>(new SornMemoryEventWin());
  BuildEventWindow(eventWindow_.get());
  bgmWindow_ = ref_ptr<SornMemoryBgmWin>(new SornMemoryBgmWin());
  BuildBgmWindow(bgmWindow_.get(), 0);

  // No caller passes more than 2; such an index shows no sub-window.
  if (index <= 2) menuButtons_[index]->SetOn(true);
  current_ = static_cast<std::int32_t>(index);

  // The parts are attached between the two fade calls, so the cross fade reveals them.
  PrepareSceneFade();
  VeskRootJob* root = RootJob();
  if (root) {
    root->AddChild(background_.get(), kOrderBackground);
    root->AddChild(frame_.get(), kOrderFrame);
    for (int i = 0; i < 3; ++i) {
      VeskScWindow* window = SubWindow(i);
      // All three windows are attached hidden; the next loop shows only the one whose button is
      // on.
      root->AddChild(window, kOrderWindow);
      window->SetVisible(false);
    }
    for (int i = 0; i < 3; ++i) {
      root->AddChild(menuButtons_[i].get(), kOrderMenu);
      if (menuButtons_[i]->IsOn()) SubWindow(i)->SetVisible(true);
    }
    root->AddChild(returnButton_.get(), kOrderReturn);
  }
  RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);
}

void AVGMemoryScreen::SwitchWindow() {
  int pressed = -1;
  // Takes the first button whose press began this frame; a later button pressed in the same frame
  // is ignored.
  for (int i = 0; i < 3 && pressed < 0; ++i)
    if (menuButtons_[i] && (menuButtons_[i]->GetButtonState() & VESK_BUTTON_PRESS_BEGAN)) pressed = i;
  if (pressed < 0) return;
  const std::int32_t previous = current_;
  current_ = pressed;
  newWindow_ = SubWindow(pressed);
  oldWindow_ = nullptr;
  // Turns off every other button that is on; oldWindow_ ends up as the last such window.
  for (int i = 0; i < 3; ++i) {
    if (i == pressed || !menuButtons_[i]->IsOn()) continue;
    menuButtons_[i]->SetOn(false);
    oldWindow_ = SubWindow(i);
  }
  // Pressing the button of the page already shown changes nothing further.
  if (current_ == previous) return;

  VeskRootJob* root = RootJob();
  // The root's focus is saved here and put back after the fade and one more frame.
  VeskJob* focus = root ? root->GetFocusJob() : nullptr;
  for (auto& button : menuButtons_) button->SetSelected(true);
  PrepareSceneFade();
  newWindow_->SetVisible(true);
  if (oldWindow_) oldWindow_->SetVisible(false);
  PlaceFrame(current_);
  RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);
  for (auto& button : menuButtons_) button->SetSelected(false);
  YieldFrame();
  if (root) root->SetFocusJob(focus);
}

void AVGMemoryScreen::RunSelection() {
  // The gallery music starts before the loop, with fades of 300 ms.
  if (IGMusicMng* music = Music()) music->PlayFile((std::string("music/") + kGalleryMusic).c_str(), 1, 300, 300, 0);
  YieldFrame();
  for (;;) {
    IGInput* input = Input();
    if (input && (input->GetKeyState(kActionCancel) & kKeyPressed)) break;
    if (returnButton_->IsOn()) break;
    std::int32_t key = -1;
    // The event list is checked before the CG list, so at most one activation is handled per
    // frame.
    if (eventWindow_->List()->GetConfirmed(&key)) {
      const EventEntry& entry = eventWindow_->Entries().at(static_cast<std::size_t>(key));
      if (entry.unlocked) ReplayEvent(entry.number);
    } else if (cgWindow_->List()->GetConfirmed(&key)) {
      const CgGroupEntry entry = cgWindow_->Entries().at(static_cast<std::size_t>(key));
      if (!IsZeroWord(&entry.seen)) ShowCgGroup(entry);
    }
    SwitchWindow();
    YieldFrame();
  }
  // The return button is turned off, the parts are closed, and the fade shows the result.
  returnButton_->SetOn(false);
  PrepareSceneFade();
  PrepareSceneFade();
  Close();
  RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);
}

void AVGMemoryScreen::Close() {
  // Detaches each handle before releasing it; a second Close finds every handle empty and detaches
  // nothing.
  const auto drop = [](auto& handle) {
    if (handle) handle->Detach();
    handle.Reset();
  };
  drop(returnButton_);
  for (auto& button : menuButtons_) drop(button);
  drop(eventWindow_);
  drop(cgWindow_);
  drop(bgmWindow_);
  drop(frame_);
  drop(background_);
  oldWindow_ = newWindow_ = nullptr;
}

void AVGMemoryScreen::ShowCgGroup(const CgGroupEntry& entry) {
  // Starts the effect on the CG window and yields frames until it ends.
  const auto runEffect = [this](const char* name) {
    cgWindow_->StartEffect(name);
    while (cgWindow_->IsEffectRunning()) YieldFrame();
  };
  runEffect("close");
  ref_ptr<VeskSpriteBg> sprite(new VeskSpriteBg());
  sprite->SetVisible(false);
  // The viewer sprite is ordered above the windows (200 against 100).
  if (VeskRootJob* root = RootJob()) root->AddChild(sprite.get(), kOrderViewer);
  IGCDBNode* tables = TableDb();
  for (std::int32_t i = 0; i < entry.count; ++i) {
    // Only the seen pictures are shown, in the group's order.
    if (!(entry.seen & (1u << i))) continue;
    const std::string name = ReadDbString(tables, ("/cg/" + std::to_string(entry.numbers[i]) + "/filename").c_str());
    PrepareSceneFade();
    sprite->SetImage(LoadBg(("pic//" + name).c_str(), kLoadFlags).get());
    const std::int32_t w = sprite->GetSizePtr()->width;
    // A picture 1200 wide starts at x0 = −200; one 640 wide starts at 80.
    const std::int32_t x0 = (kScreenWidth - w) / 2;
    sprite->SetPosition(x0, 0, 0);
    sprite->SetVisible(true);
    RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);
    IGInput* input = Input();
    while (input && input->IsAnyPressed()) YieldFrame();

    // Only a picture wider than the screen pans; a narrower one would jump to its bound.
    const bool pans = w > kScreenWidth;
    std::int32_t x = x0, target = x0;
    VeskTimeCounter clock;
    clock.Set(0, 0);
    const auto hit = [input](std::initializer_list<int> codes) {
      for (int code : codes)
        if (input->GetKeyState(code) & (kKeyPressed | kKeyRepeat)) return true;
      return false;
    };
    for (;;) {
      input = Input();
      if (!input) break;
      int step = 0;
      // Keys in the first set step by −1 and keys in the second by +1; any other pressed key moves
      // on to the next picture.
      if (hit({137, 39, 40})) step = -1;
      else if (hit({136, 37, 38})) step = 1;
      else if (input->IsAnyPressed()) break;
      if (step != 0 && pans) {
        // While a tween is running, x takes the current tweened position, so the new tween starts
        // where the picture is.
        if (clock.GetMark() == 1) x = TweenValue(300, clock.GetTime(), x, target);
        // Each step moves the target by a twentieth of the width, clamped to [800 − w, 0]. For w =
        // 1200 the step is 60 and the range is −400 to 0, so a −1 step from −200 gives −260.
        target = std::clamp(target + step * (w / 20), kScreenWidth - w, 0);
        clock.Set(0, 1);
      }
      // Mark 1 means a pan is running; after 300 ms the picture settles on target and the mark
      // returns to 0.
      if (clock.GetMark() == 1) {
        const std::int32_t time = clock.GetTime();
        sprite->SetPosition(TweenValue(300, time, x, target), 0, 0);
        if (time >= 300) {
          clock.Set(0, 0);
          x = target;
        }
      }
      YieldFrame();
    }
  }
  // The viewer is removed under a fade, then the grid's "open" effect shows the grid again.
  PrepareSceneFade();
  sprite->Detach();
  RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);
  runEffect("open");
}

void AVGMemoryScreen::ReplayEvent(std::int32_t number) {
  PrepareSceneFade();
  // The gallery is closed and the music stopped before the replay fades to it.
  Close();
  IGMusicMng* music = Music();
  if (music && music->IsPlaying()) music->Stop(kGalleryFadeMs);
  RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);

  ref_ptr<AvgDirector> director(new AvgDirector(true));
  director->Start();
  ref_ptr<VeskJob> toolbar = CreateAvgToolBar();
  VeskRootJob* root = RootJob();
  if (root && toolbar) root->AddChild(toolbar.get(), kOrderToolbar);
  IGScPlayer* player = Player();
  if (player) {
    // The player restarts, and the system flag is set before the event label is run.
    player->Restart(nullptr);
    IGCDBNode* system = player->GetSystemDB();
    system->GetLong("avg/memory/ismemory")->Set(1);
    const std::string label = ReadDbString(TableDb(), ("/event/" + std::to_string(number) + "/label").c_str());
    // Whatever ends the replay, including a quit, leaves gallery mode behind it.
    struct LeaveGalleryMode {
      IGCDBNode* system;
      ~LeaveGalleryMode() { system->GetLong("avg/memory/ismemory")->Set(0); }
    } leave{system};
    player->RunFrom(director.get(), label.c_str(), true);
  }
  // The toolbar is detached once the replay returns.
  if (toolbar) toolbar->Detach();

  PrepareSceneFade();
  {
    // A cover picture fades in over 1200 ms and is then detached inside a new prepared fade, so
    // the rebuilt menu fades in over it.
    ref_ptr<VeskSpriteBg> cover = PictureSprite(LoadBg("pic/bg/w.pgx", kLoadFlags).get());
    if (root) root->AddChild(cover.get(), kOrderCover);
    RunSceneFade(CosineCrossFade().get(), 1200);
    PrepareSceneFade();
    cover->Detach();
  }
  director->Stop();
  // Close leaves current_ as it was, so the menu is rebuilt on the page shown before the replay.
  RunMenu(static_cast<std::uint32_t>(current_));
  YieldFrame();
  RunSceneFade(CosineCrossFade().get(), kGalleryFadeMs);
  // The gallery music restarts with 700 ms fades.
  if (music) music->PlayFile((std::string("music/") + kGalleryMusic).c_str(), 1, kGalleryFadeMs, kGalleryFadeMs, 0);
}

void RunGalleryScreen() {
  // The screen is held by ref_ptr and released on return; its destructor calls Close.
  ref_ptr<AVGMemoryScreen> screen(new AVGMemoryScreen());
  screen->RunMenu(0);
  screen->RunSelection();
}
