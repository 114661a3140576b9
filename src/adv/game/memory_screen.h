// The gallery screen: the CG gallery, the event gallery with its replays and the music room, one
// shown at a time under three menu buttons, with a return button. Unlock marks come from play
// (the global "/cg/<n>" marks and the "labels/<label>" read marks); the gallery only reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adv/widgets/number_sprite.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "presentation/widget/button.h"
#include "presentation/widget/list.h"
#include "presentation/widget/sc_window.h"
#include "presentation/widget/slider.h"
#include "storage/cdb_node.h"

// The track the gallery plays, and the music room starts on.
inline constexpr const char* kGalleryMusic = "BGM10.wav";

// What the title loop and the running game do to show the gallery: the screen made, its menu
// run from sub-window 0, its selection run until the player leaves, the screen released.
void RunGalleryScreen();

// True when the word is 0: a group or set with nothing seen.
inline bool IsZeroWord(const std::uint32_t* word) { return *word == 0; }

// The pan of the CG viewer: from `from` to `to` over duration ms along the quadratic ease-out;
// from before the start, to at and after the end.
std::int32_t TweenValue(std::int32_t duration, std::int32_t t, std::int32_t from, std::int32_t to);

// ⌊part × 100 / whole⌋, 0 for an empty whole.
std::int32_t GalleryPercentage(std::uint32_t part, std::uint32_t whole);

// The CG numbers of one tens group (n / 10 equal), ascending. A tens group holds at most ten
// numbers (x0 to x9), each with its seen bit.
struct CgGroupEntry {
  static constexpr int kPlaces = 10;
  std::int32_t numbers[kPlaces] = {};
  std::int32_t count = 0;  // used places; 0 is a valid CG number
  std::uint32_t seen = 0;  // bit i: numbers[i] seen
  bool Complete() const { return count > 0 && seen == (1u << count) - 1; }
};

// The children of the table node as numbers (leading decimal digits, else 0), ascending.
std::vector<std::int32_t> SortedChildNumbers(IGCDBNode* table);
// Groups the ascending CG numbers by tens with their seen marks (the global "/cg/<n>" items,
// created as 0 when missing); seenCount gets the number of seen CGs.
std::vector<CgGroupEntry> BuildCgGroups(const std::vector<std::int32_t>& numbers, IGCDBNode* global,
                                        std::uint32_t* seenCount);

// One cell of the CG and event grids: a frame picture over the thumbnail, centred in the
// frame's "%thumb" rectangle.
class SornMemoryCgThumb : public VeskBasicListItem {
 public:
  // frame: the frame picture's path (null: no frame).
  SornMemoryCgThumb(bool unlocked, const char* frame);
  // Null does nothing.
  void SetImage(IGBg* picture) override;
  // The frame cell after the item's states.
  void Update() override;
  VeskSpriteBg* Frame() { return frame_.get(); }
  VeskSpriteBg* Image() { return image_.get(); }

 private:
  ref_ptr<IGBg> picture_;
  ref_ptr<VeskSpriteBg> image_;
  ref_ptr<VeskSpriteBg> frame_;
  bool unlocked_;
};

// The list, scroll bar, scroll buttons, percentage and completion box the CG and event windows
// share; each window fills its list with its own cells.
class SornMemoryGridWin : public VeskScWindow {
 public:
  VeskBasicList* List() { return list_.get(); }
  NumberSprite* Percentage() { return percentage_.get(); }
  VeskBasicSlider* ScrollBar() { return scrollBar_.get(); }
  // The open and close fades; clearEveryFrame: the activated cell is cleared also while an
  // effect runs.
  void UpdateEffect(std::int32_t ms) override;
  void OnEnterRoot() override;
  void OnLeaveRoot() override;
  // Lays the parts out over the gallery's layout picture; the scroll bar's pick and track cells.
  void BuildGrid(VeskBasicList* list, const PatternCells& pick, const PatternCells& track);
  void BuildPercentage(std::int32_t value);

 protected:
  explicit SornMemoryGridWin(bool clearEveryFrame) : clearEveryFrame_(clearEveryFrame) {}

 private:
  ref_ptr<VeskBasicList> list_;
  ref_ptr<VeskBasicSlider> scrollBar_;
  ref_ptr<VeskUIButton> upButton_, downButton_;
  ref_ptr<NumberSprite> percentage_;
  ref_ptr<VeskSpriteBg> completionBox_;
  bool clearEveryFrame_;
};

class SornMemoryCgWin : public SornMemoryGridWin {
 public:
  SornMemoryCgWin() : SornMemoryGridWin(true) {}
  std::vector<CgGroupEntry>& Entries() { return entries_; }

 private:
  std::vector<CgGroupEntry> entries_;
};

// Fills a new CG window from the table (null: the table database's "/cg").
void BuildCgWindow(SornMemoryCgWin* window, std::int32_t unused, IGCDBNode* table);

struct EventEntry {
  std::int32_t number;
  bool unlocked;
};

class SornMemoryEventWin : public SornMemoryGridWin {
 public:
  SornMemoryEventWin() : SornMemoryGridWin(false) {}
  std::vector<EventEntry>& Entries() { return entries_; }
  IGCDBNode* EventTable() { return table_; }
  void SetEventTable(IGCDBNode* table) { table_ = table; }

 private:
  IGCDBNode* table_ = nullptr;
  std::vector<EventEntry> entries_;
};

void BuildEventWindow(SornMemoryEventWin* window);

// One music-room track, a row "music/<n>/" of the table database.
struct BgmTrack {
  std::int32_t number = 0;
  std::string info;
  std::string fileName;
  std::int32_t loop = 0;
  std::int32_t volume = 0;
  std::int32_t startPos = 0;
  std::string title;
  std::string GetFileName() const { return fileName; }
  std::string GetTitle() const { return title; }
};

// False when row n does not exist.
bool LoadBgmTrackTable(BgmTrack& track, std::int32_t n);

// A toggle button with the track's title as its caption and a hover overlay while it has the
// focus.
class MemoryBgmButton : public VeskBasicButton {
 public:
  MemoryBgmButton(std::int32_t index, const char* title);
  ~MemoryBgmButton() override;
  void UpdateLook() override;
  VeskSpriteBg* Caption() { return caption_.get(); }
  VeskSpriteBg* Overlay() { return overlay_.get(); }

 private:
  ref_ptr<VeskSpriteBg> caption_;
  ref_ptr<VeskSpriteBg> overlay_;
};

class SornMemoryBgmWin : public VeskScWindow {
 public:
  SornMemoryBgmWin() = default;
  ~SornMemoryBgmWin() override;
  // Plays the track whose button was turned on and keeps exactly the current one on.
  void UpdateEffect(std::int32_t ms) override;

  std::vector<ref_ptr<MemoryBgmButton>>& Buttons() { return buttons_; }
  std::vector<BgmTrack>& Tracks() { return tracks_; }
  // -1: no track marked.
  std::int32_t Current() const { return current_; }
  void SetCurrent(std::int32_t index) { current_ = index; }

 private:
  std::vector<ref_ptr<MemoryBgmButton>> buttons_;
  std::int32_t current_ = -1;
  std::vector<BgmTrack> tracks_;
};

// Reads rows 1 to 99 of the music table and lays one button per track out over the "%bgm" area;
// the track of "BGM10.wav" starts marked (none without such a row).
void BuildBgmWindow(SornMemoryBgmWin* window, std::int32_t unused);
// Plays track index at once, looped as its row says, from its start position.
void PlayGalleryMusic(SornMemoryBgmWin* window, std::int32_t index);

class AVGMemoryScreen : public VeskObject {
 public:
  AVGMemoryScreen() = default;
  ~AVGMemoryScreen() override;

  // Builds the screen with sub-window index (0 CG, 1 events, 2 music room) shown and fades it in.
  virtual void RunMenu(std::uint32_t index);
  // The gallery music, then the gallery until the player leaves; closed and faded out on return.
  virtual void RunSelection();
  // Detaches and lets go of every part.
  virtual void Close();

  // The CG viewer: the seen pictures of the group one by one, wide ones panned by the arrows.
  void ShowCgGroup(const CgGroupEntry& entry);
  // Replays event number from its label with a director in gallery mode, then rebuilds the
  // gallery on the event page.
  void ReplayEvent(std::int32_t number);
  // Shows the sub-window of the menu button pressed in this frame.
  void SwitchWindow();

  std::int32_t CurrentIndex() const { return current_; }
  SornMemoryCgWin* CgWindow() { return cgWindow_.get(); }
  SornMemoryEventWin* EventWindow() { return eventWindow_.get(); }
  SornMemoryBgmWin* BgmWindow() { return bgmWindow_.get(); }
  VeskBasicButton* MenuButton(int i) { return menuButtons_[i].get(); }
  VeskBasicButton* ReturnButton() { return returnButton_.get(); }

 private:
  VeskScWindow* SubWindow(int index);
  void PlaceFrame(int index);

  ref_ptr<VeskSpriteBg> background_;
  ref_ptr<VeskSpriteBg> frame_;
  ref_ptr<VeskBasicButton> menuButtons_[3];
  ref_ptr<VeskBasicButton> returnButton_;
  ref_ptr<SornMemoryEventWin> eventWindow_;
  ref_ptr<SornMemoryCgWin> cgWindow_;
  ref_ptr<SornMemoryBgmWin> bgmWindow_;
  VeskScWindow* oldWindow_ = nullptr;
  VeskScWindow* newWindow_ = nullptr;
  std::int32_t current_ = 0;
};
