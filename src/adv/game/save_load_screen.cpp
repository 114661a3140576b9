/*
 * Builds and runs the modal save/load screen on the scene's root job, one page visible at a time.
 * Each page's AVGSaveDataList fills itself a frame at a time from its enumeration job, and
 * RefreshItems turns loaded records into list items. RunSaveLoadScreen builds the widgets from the
 * layers of the save layout picture, then loops once per frame. Each pass refreshes the preview
 * from the cursor, acts on a decided slot, switches pages from the page buttons and watches the
 * close button and the cancel key. A load ends the loop early, and the global data is written on
 * every way out.
 */
#include "adv/game/save_load_screen.h"

#include <algorithm>
#include <cstdio>

#include "adv/game/system_commands.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "presentation/sprite/sprite_pattern.h"
#include "storage/open_stream.h"

namespace {

constexpr const char* kSaveLayout = "pic/parts/save/save.pgx";
// Numbered-slot pages. Load mode adds two named pages after these, at indices 5 and 6.
constexpr std::int32_t kSlotPages = 5;
constexpr std::int32_t kSlotsPerPage = 8;

void Place(VeskSprite* sprite, const BgRect& r) { sprite->SetPosition(r.left, r.top, 0); }

}  // namespace

// Worked: 13 gives (12)/8 = 1, so page 1. Slot 0 gives -1/8, which truncates to 0. Slot 41 gives
// 5, which clamps to 4 with five pages and stays 5 with seven. A pageCount of zero or less still
// clamps to page 0 through the max.
std::int32_t SaveLoadFirstPage(std::int32_t lastSave, std::int32_t pageCount) {
  // Wide arithmetic: the value comes from the global save and may be any 32-bit number.
  const std::int64_t page = (std::int64_t(lastSave) - 1) / kSlotsPerPage;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(page, 0, std::max(pageCount, 1) - 1));
}

AVGSaveDataList::AVGSaveDataList(const char* name)
    : AVGSaveDataList(ref_ptr<AVGSaveDataEnumJob>(new AVGSaveDataEnumJob(name))) {}

// The job is added as a child in SetupGrid, so the list drives the enumeration the job does.
AVGSaveDataList::AVGSaveDataList(ref_ptr<AVGSaveDataEnumJob> job) : AvgList(nullptr, 1), job_(std::move(job)) {
  SetupGrid();
}

// Slots are numbered from 1 by position. For example, page 2 gives names[0] slot 17 and names[7]
// slot 24. The names themselves are not checked against these numbers.
ref_ptr<AVGSaveDataList> AVGSaveDataList::CreateForPage(const std::vector<std::string>& names, std::int32_t page) {
  std::vector<AVGSaveDataInfo> records(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    records[k].path = names[k];
    records[k].slot = page * kSlotsPerPage + static_cast<std::int32_t>(k) + 1;
  }
  return ref_ptr<AVGSaveDataList>(new AVGSaveDataList(AVGSaveDataEnumJob::CreateFromList(records)));
}

// The cell size comes from the layout's "%grid" layer when present, and otherwise from the item
// picture's own size. If both fail it stays 0x0. With the tests' 200x80 grid, items are later
// sized to 192x77.
void AVGSaveDataList::SetupGrid() {
  SetSelectMode(0);
  itemPicture_ = LoadBg("pic/parts/save/data.pgx", kLoadFlags);
  BgSize cell{0, 0};
  ref_ptr<IGBg> layout = LoadBg(kSaveLayout, kLoadFlags);
  BgRect grid{0, 0, 0, 0};
  if (layout && SUCCEEDED(GetImageLayerRect(layout.get(), "%grid", 0, &grid)))
    cell = BgSize{grid.right - grid.left, grid.bottom - grid.top};
  else if (itemPicture_)
    itemPicture_->GetSize(&cell.width, &cell.height);
  // The tests locate slot k at column k % 2, row k / 2 of cells this size.
  SetGrid(&cell, 2);
  SetupSelection(nullptr, nullptr, nullptr);
  AddChild(job_.get(), 0);
  inserted_ = 0;
  enableAll_ = true;
  // Items for records the job has already loaded are made at once instead of waiting for the first
  // Update.
  RefreshItems();
}

// The bound is the job's entry count, not its loaded count, so a record can be returned before its
// item exists.
AVGSaveDataInfo* AVGSaveDataList::Entry(std::int32_t key) {
  if (key < 0 || key >= job_->GetEntryCount()) return nullptr;
  return &job_->Entries()[static_cast<std::size_t>(key)];
}

// Runs every frame, so records the job finishes, and records marked for reload, get their items on
// the next pass.
void AVGSaveDataList::Update() {
  AvgList::Update();
  RefreshItems();
}

// inserted_ counts items made in key order from 0. A record below it is revisited only when
// flagged for reload.
void AVGSaveDataList::RefreshItems() {
  const std::int32_t loaded = job_->GetLoadedCount();
  for (std::int32_t i = 0; i < loaded; ++i) {
    AVGSaveDataInfo& record = job_->Entries()[static_cast<std::size_t>(i)];
    if (i < inserted_ && !record.reload) continue;
    if (record.reload) {
      // Reads the record again, giving it new summary and thumbnail objects. The screen loop
      // compares against these to redraw the preview.
      job_->LoadEntry(i);
      record.reload = false;
    }
    std::uint32_t low = 0, high = 0;
    // A slot whose file time cannot be read is invalid. In load mode it is then disabled unless
    // enableAll_ is set.
    if (!LookUpFileTime(record.path, &low, &high)) record.valid = false;
    const bool fresh = !HasItem(i);
    // Replaces an existing item too, which is how a reloaded record is redrawn.
    SetItem(i, nullptr);
    SetItemEnabled(i, enableAll_ || record.valid);
    if (fresh) ++inserted_;
    // Completes a GoToNewest that ran before this item existed. The cursor is set only if the list
    // has none yet.
    if (i == pendingCursor_) {
      pendingCursor_ = -1;
      std::int32_t cursor = -1;
      if (!GetCursor(&cursor)) {
        SetCursor(i);
        ScrollToItem(i, false);
      }
    }
  }
}

// Keys with no record fall back to the base list's item. Record items are 8 pixels narrower and 3
// pixels shorter than the cell.
void AVGSaveDataList::CreateItemParts(ref_ptr<VeskSpriteParts>& out, std::int32_t key, const BgSize& cell) {
  AVGSaveDataInfo* record = Entry(key);
  if (!record) {
    AvgList::CreateItemParts(out, key, cell);
    return;
  }
  ref_ptr<AVGSaveDataSprite> item(new AVGSaveDataSprite(itemPicture_.get(), *record, SelectBox(), ConfirmBox()));
  item->SetSize(cell.width - 8, cell.height - 3);
  out = ref_ptr<VeskSpriteParts>(item.get());
}

// When the item is missing, RefreshItems places the cursor later, when the item arrives.
void AVGSaveDataList::GoToNewest() {
  const std::int32_t newest = job_->GetInitialEntry();
  if (HasItem(newest)) {
    pendingCursor_ = -1;
    SetCursor(newest);
    ScrollToItem(newest, false);
  } else {
    pendingCursor_ = newest;
  }
}

// Adding a key that already exists moves its item to the end. A key repeated in the array ends at
// its last position, and keys with no item are skipped. Worked: {3, 0, 42, 3} on keys 0–7 gives 1,
// 2, 4, 5, 6, 7, 0, 3.
void AVGSaveDataList::ApplyStoredOrder() {
  IGScPlayer* player = GetScenarioPlayer();
  IGCDBNode* global = player ? player->GetGlobalDB() : nullptr;
  IGCDBData* item = global ? global->FindData("saveload/data_index") : nullptr;
  if (!item || item->GetType() != CDB_TYPE_LONG_ARRAY) return;
  auto* order = static_cast<IGCDBDataLongArray*>(item);
  for (std::int32_t n = 0; n < order->GetCount(); ++n) {
    const std::int32_t key = order->Get(n);
    if (HasItem(key)) AddItem(key, nullptr, 0);
  }
}

AVGSaveDataInfo* AVGSaveDataList::CursorEntry() {
  std::int32_t key = -1;
  return GetCursor(&key) ? Entry(key) : nullptr;
}

// Stays set until SetConfirmed(-1), so the screen loop must clear it or it would act on the same
// slot every frame.
AVGSaveDataInfo* AVGSaveDataList::FocusedEntry() {
  std::int32_t key = -1;
  return GetConfirmed(&key) ? Entry(key) : nullptr;
}

namespace {

// Slot pages have no scroll parts, so null entries are skipped.
void ShowPage(SaveLoadWidgets& page, bool visible) {
  for (VeskSprite* part : {static_cast<VeskSprite*>(page.list.get()), static_cast<VeskSprite*>(page.scrollBar.get()),
                           static_cast<VeskSprite*>(page.scrollUp.get()), static_cast<VeskSprite*>(page.scrollDown.get())})
    if (part) part->SetVisible(visible);
}

// The stored order is applied before the cursor is placed, so the newest item is scrolled to where
// it finally sits.
void OpenPage(SaveLoadWidgets& page, VeskBasicButton* button) {
  page.list->ApplyStoredOrder();
  page.list->GoToNewest();
  ShowPage(page, true);
  button->SetOn(true);
  button->SetSelected(true);
}

}  // namespace

// Returns true without showing anything when the root job, the scenario player or the background
// sprite is missing.
bool AVGSaveLoadScreen::RunSaveLoadScreen(int mode) {
  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  IGScPlayer* player = GetScenarioPlayer();
  if (!root || !player) return true;
  const bool load = mode == 1;
  // Load mode adds page 5 for "history" and page 6 for "autosave". Save mode never builds them.
  const std::int32_t pageCount = load ? 7 : kSlotPages;

  ref_ptr<IGBg> layout = LoadBg(kSaveLayout, kLoadFlags);
  ref_ptr<VeskSpriteBg> background = CreateSpriteBg();
  if (!background) return true;
  background->SetImage(layout.get());
  // Cell 1 of a multi-cell layout is the load background. The tests check this through Blue(1).
  if (layout && VeskBgInfo(layout.get()).GetCellCount() > 1) background->SetCell(load ? 1 : 0);

  ref_ptr<VeskSpriteBg> title = CreateSpriteBg();
  if (title) {
    title->SetImage(LoadBg(load ? "pic/parts/save/ttl_load.pgx" : "pic/parts/save/ttl_save.pgx", kLoadFlags).get());
    Place(title.get(), LayerRectOrEmpty(layout.get(), load ? "%ttl_load" : "%ttl_save"));
    background->AddChild(title.get(), 0);
  }

  ref_ptr<VeskBasicButton> close(
      new PatternButton(LoadBg("pic/parts/save/btn_close.pgx", kLoadFlags).get(), 0, VESK_BUTTON_PULSE, true));
  Place(close.get(), LayerRectOrEmpty(layout.get(), "%close"));
  // Order 50 keeps the close button above the page buttons and lists, which use 0.
  background->AddChild(close.get(), 50);

  ref_ptr<IGBg> pageSheet = LoadBg("pic/parts/save/btn_page.pgx", kLoadFlags);
  std::vector<ref_ptr<VeskBasicButton>> pageButtons;
  for (std::int32_t n = 0; n < pageCount; ++n) {
    // Page button n draws pattern n of the shared sheet. As toggles, they stay on until the loop
    // switches them off.
    pageButtons.emplace_back(new PatternButton(pageSheet.get(), n, VESK_BUTTON_TOGGLE, true));
    Place(pageButtons.back().get(), LayerRectOrEmpty(layout.get(), "%page", n));
    background->AddChild(pageButtons.back().get(), 0);
  }

  const BgRect listRect = LayerRectOrEmpty(layout.get(), "%list");
  std::vector<SaveLoadWidgets> pages(static_cast<std::size_t>(pageCount));
  for (std::int32_t n = 0; n < pageCount; ++n) {
    SaveLoadWidgets& page = pages[static_cast<std::size_t>(n)];
    const bool named = n >= kSlotPages;
    if (!named) {
      std::vector<std::string> names;
      for (std::int32_t j = 1; j <= kSlotsPerPage; ++j) {
        char name[32];
        std::snprintf(name, sizeof name, "save/data%03d.sav", n * kSlotsPerPage + j);
        names.emplace_back(name);
      }
      page.list = AVGSaveDataList::CreateForPage(names, n);
    } else {
      page.list = ref_ptr<AVGSaveDataList>(new AVGSaveDataList(n == kSlotPages ? "history" : "autosave"));
    }
    AVGSaveDataList* list = page.list.get();
    list->SetSize(listRect.right - listRect.left, listRect.bottom - listRect.top);
    Place(list, listRect);
    list->SetEnableAll(!load);
    list->SetScrollMargin(14);
    // Only the named lists scroll, and only vertically. Slot pages hold their eight items without
    // scrolling.
    list->SetScrollAxes(false, named);
    const VeskKeyNavigation keys{kNavSearch, kNavSearchDown, 0, 0, 0};
    list->SetKeyNavigation(&keys);
    list->SetVisible(false);
    background->AddChild(list, 0);
    // Only named pages in load mode get a scroll bar and arrows.
    if (!load || !named) continue;

    const BgRect scroll = LayerRectOrEmpty(layout.get(), "%scroll");
    ref_ptr<VeskSpritePatternEx> track(new VeskSpritePatternEx(
        LoadBg("pic/parts/save/scr_bar.pgx", kLoadFlags).get(), 0, PatternCells{0, 1, 0, 1, -1, -1}, true));
    ref_ptr<VeskSpritePatternEx> thumb(new VeskSpritePatternEx(
        LoadBg("pic/parts/save/scr_pick.pgx", kLoadFlags).get(), 0, PatternCells{0, 1, 2, 3, -1, -1}, true));
    page.scrollBar = ref_ptr<VeskBasicSlider>(new VeskBasicSlider(track.get(), thumb.get(), false));
    page.scrollBar->SetSize(scroll.right - scroll.left, scroll.bottom - scroll.top);
    Place(page.scrollBar.get(), scroll);
    page.scrollBar->SetFloatRangeY(100.0f, 0.0f, 0.0f);
    page.scrollBar->SetValueY(0.0f);
    page.scrollBar->SetVisible(false);
    background->AddChild(page.scrollBar.get(), 0);
    list->AttachScrollBar(page.scrollBar.get(), true);
    const BgRect slid = LayerRectOrEmpty(layout.get(), "%slid");
    // %slid is converted to coordinates relative to the slider's own origin. The tests' equal
    // rectangles give {0, 0, 20, 320}.
    const BgRect track_rect{slid.left - scroll.left, slid.top - scroll.top, slid.right - scroll.left,
                            slid.bottom - scroll.top};
    page.scrollBar->SetTrackRect(&track_rect);
    const VeskKeyNavigation barKeys{NavTarget(list), kNavSearch, 0, 0, 0};
    page.scrollBar->SetKeyNavigation(&barKeys);

    const struct {
      ref_ptr<VeskBasicButton>* button;
      const char* picture;
      const char* anchor;
      std::int32_t rows;
    } arrows[] = {{&page.scrollUp, "pic/parts/save/scr_up.pgx", "%up", -3},
                  {&page.scrollDown, "pic/parts/save/scr_down.pgx", "%down", 3}};
    for (const auto& arrow : arrows) {
      ref_ptr<AvgPatternSprite> look(new AvgPatternSprite(LoadBg(arrow.picture, kLoadFlags).get(), 0, true));
      *arrow.button = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.get(), VESK_BUTTON_PULSE, true));
      VeskBasicButton* button = arrow.button->get();
      Place(button, LayerRectOrEmpty(layout.get(), arrow.anchor));
      list->AttachScrollButton(button, arrow.rows, 0, 0);
      button->SetVisible(false);
      background->AddChild(button, 0);
    }
  }

  ref_ptr<SaveDataPreview> preview(new SaveDataPreview(layout.get()));

  const std::int32_t lastSave = ReadDbLong(player->GetGlobalDB(), "/palvorine/system/lastsave");
  // Worked: a stored 17 opens page 2, and 1000 opens the last page of the mode.
  std::int32_t current = SaveLoadFirstPage(lastSave, pageCount);

  PrepareSceneFade();
  root->AddChild(background.get(), 1000);
  // One frame passes with the screen in the tree before the first page opens. GoToNewest can still
  // find its item missing and leave the cursor pending.
  YieldFrame();
  OpenPage(pages[static_cast<std::size_t>(current)], pageButtons[static_cast<std::size_t>(current)].get());
  RunSceneFade(CosineCrossFade().get(), 200);

  const AVGSaveDataInfo* shown = nullptr;
  // What the preview shows of its entry: a slot saved into meanwhile is read again into new
  // objects, and the preview follows (held here, so that a new object cannot reuse an address).
  ref_ptr<IGCDBNode> shownSummary;
  ref_ptr<IGBg> shownThumbnail;
  bool historyWritten = false;
  bool result = true;
  for (;;) {
    bool changed = false;
    AVGSaveDataList* list = pages[static_cast<std::size_t>(current)].list.get();

    // Redraws when the cursor moves to another record, or when the same record was reloaded into
    // new summary or thumbnail objects after a save into it.
    if (AVGSaveDataInfo* entry = list->CursorEntry();
        entry && (entry != shown || entry->summary.get() != shownSummary.get() ||
                 entry->thumbnail.get() != shownThumbnail.get())) {
      // The preview is attached only once there is an entry to show.
      if (!preview->HasParent()) background->AddChild(preview.get(), 0);
      preview->Show(entry->summary.get(), entry->slot, entry->thumbnail.get());
      shown = entry;
      shownSummary = entry->summary;
      shownThumbnail = entry->thumbnail;
    }

    if (AVGSaveDataInfo* entry = list->FocusedEntry()) {
      // In save mode, the stream only tells whether the slot already holds a file, which chooses
      // between the overwrite and the plain question. In load mode, it is the data handed over.
      ref_ptr<IGStream> stream = OpenStream(entry->path.c_str());
      if (!load) {
        const char* question = stream ? SJ("上書きセーブしてもよろしいですか？") : SJ("セーブしてもよろしいですか？");
        // The slot's own file must not stay open while it is rewritten.
        stream = ref_ptr<IGStream>();
        if (!AskYesNo(question, 0, kOverEveryScreen, nullptr)) {
          // No: the slot stays as it is.
        } else if (FAILED(player->SaveToFile(entry->path.c_str(), nullptr))) {
          // Above the screen, as its questions are; the old file is untouched.
          ShowGameNotice(SJ("セーブに失敗しました"), 4000, kOverEveryScreen);
        } else {
          // Only the first successful save of a visit writes a "history" save. The tests see one
          // per visit.
          if (!historyWritten) {
            player->SaveStream("history");
            historyWritten = true;
          }
          // The next RefreshItems reads the new file into the slot and redraws it. The preview
          // follows through the object comparison above.
          entry->reload = true;
          player->GetGlobalDB()->GetLong("/palvorine/system/lastsave")->Set(entry->slot);
        }
      } else if (stream && AskYesNo(SJ("ロードしてもよろしいですか？"), 0, kOverEveryScreen, nullptr)) {
        // The loop breaks before SetConfirmed(-1), leaving the confirmation as it is.
        player->SetPendingLoad(stream.get());
        result = false;
        break;
      }
      // This clears the decision on every path except a load. That includes a No answer, a failed
      // save and, in load mode, a slot without a file, which then asks nothing.
      list->SetConfirmed(-1);
      changed = true;
    }

    // Every button is looked at: of several switched on in one frame, the last one wins.
    for (std::int32_t n = 0; n < pageCount; ++n) {
      VeskBasicButton* button = pageButtons[static_cast<std::size_t>(n)].get();
      // current changes inside this loop, so later buttons are compared with the page just opened.
      // Worked: on page 4 with buttons 0 and 2 on, the screen shows 4, then 0, then 2.
      if (!button->IsOn() || n == current) continue;
      PrepareSceneFade();
      SaveLoadWidgets& old = pages[static_cast<std::size_t>(current)];
      ShowPage(old, false);
      VeskBasicButton* oldButton = pageButtons[static_cast<std::size_t>(current)].get();
      oldButton->SetOn(false);
      oldButton->SetSelected(false);
      current = n;
      OpenPage(pages[static_cast<std::size_t>(current)], button);
      RunSceneFade(CosineCrossFade().get(), 200);
      changed = true;
    }

    if (close->IsOn()) break;

    IGInput* input = VeskIfSingleton<IGInput>::Get(SID_Input);
    // The release only switches the close button on. The loop leaves on the next pass, after this
    // frame.
    if (!root->GetInputLock() && input && (input->GetKeyState(kActionCancel) & kKeyReleased)) close->SetOn(true);

    YieldFrame();
    // Focus is given after the frame, to the list of whichever page is now current.
    if (changed) pages[static_cast<std::size_t>(current)].list->TakeFocus();
  }

  PrepareSceneFade();
  background->Detach();
  RunSceneFade(CosineCrossFade().get(), 400);
  // Runs after a save and after a load alike.
  player->SaveGlobal();
  return result;
}

bool RunSaveLoadScreen(int mode) { return AVGSaveLoadScreen().RunSaveLoadScreen(mode); }
