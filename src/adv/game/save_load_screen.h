// The save/load screen: five pages of eight numbered slots ("save/data001.sav" to
// "save/data040.sav") and, when loading, the player's "history" and "autosave" saves, with a
// preview of the save under the cursor. Saving asks first, writes the slot, one "history" save
// per visit and the slot's number as "/palvorine/system/lastsave", which picks the page shown
// first next time. A load is handed to the scenario player as its pending load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adv/game/save_slot.h"
#include "adv/widgets/list_box.h"
#include "core/ref_ptr.h"
#include "presentation/widget/button.h"
#include "presentation/widget/slider.h"

// mode 0 save, 1 load. Runs until the screen closes: true when it closed without a load, false
// when a save was handed to the scenario player as its pending load (load mode only).
bool RunSaveLoadScreen(int mode);

// The page opened first for the last saved slot: its page of numbered slots, within the pages
// the mode has (the global save may hold any number).
std::int32_t SaveLoadFirstPage(std::int32_t lastSave, std::int32_t pageCount);

// One page's list: the slots of a page, or a named list of the player's saves. Items are added
// one a frame as the list's job reads the records; a record marked for reload gets a new item.
class AVGSaveDataList : public AvgList {
 public:
  // The player's saves titled name ("history" or "autosave").
  explicit AVGSaveDataList(const char* name);
  // The eight slots of page p, numbered p * 8 + 1 on.
  static ref_ptr<AVGSaveDataList> CreateForPage(const std::vector<std::string>& names, std::int32_t page);

  void Update() override;
  void CreateItemParts(ref_ptr<VeskSpriteParts>& out, std::int32_t key, const BgSize& cell) override;

  // Save mode: every slot can be chosen; load mode: only those with a file.
  void SetEnableAll(bool all) { enableAll_ = all; }
  // The cursor on the newest record, scrolled into view; a record without its item yet gets the
  // cursor when its item comes.
  void GoToNewest();
  // Moves the items named by the global "saveload/data_index" to the end, in its order.
  void ApplyStoredOrder();
  AVGSaveDataInfo* CursorEntry();
  // The record the player decided on, or null.
  AVGSaveDataInfo* FocusedEntry();
  AVGSaveDataEnumJob* Job() { return job_.get(); }

 private:
  explicit AVGSaveDataList(ref_ptr<AVGSaveDataEnumJob> job);
  void SetupGrid();
  void RefreshItems();
  AVGSaveDataInfo* Entry(std::int32_t key);

  bool enableAll_ = true;
  ref_ptr<IGBg> itemPicture_;
  std::int32_t inserted_ = 0;
  std::int32_t pendingCursor_ = -1;
  ref_ptr<AVGSaveDataEnumJob> job_;
};

// The widgets of one page; the scroll parts only on the named lists of load mode.
struct SaveLoadWidgets {
  ref_ptr<VeskBasicSlider> scrollBar;
  ref_ptr<VeskBasicButton> scrollUp;
  ref_ptr<VeskBasicButton> scrollDown;
  ref_ptr<AVGSaveDataList> list;
};

class AVGSaveLoadScreen {
 public:
  bool RunSaveLoadScreen(int mode);
};
