/*
 * Keeps one entry per named stand, each pairing the page's name, cloth, face and placement with a
 * scene layer that shows the stand picture. STAND_SET creates or updates entries, keeps the list
 * ordered by slot and records newly created names in added_. CollectUnused records entries left
 * without an in-use mark in removal_, which the move code in stand_move.cpp consumes. The
 * comparison runs ClearUsed, then ReadStandKey per slot, then HasSceneChange. mode_, set by
 * SetMode, ClearMode or CheckSceneChange, decides what counts as a change.
 */
#include "stage/stand_mng.h"

#include <algorithm>
#include <string>

#include "core/dev_trace.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"

namespace {

// An item of another type counts as absent.
IGCDBDataLongArray* FindLongArray(IGCDBNode* node, const char* key) {
  // A null node or a missing key gives null as well.
  IGCDBData* item = node ? node->FindData(key) : nullptr;
  return item && item->GetType() == CDB_TYPE_LONG_ARRAY ? static_cast<IGCDBDataLongArray*>(item) : nullptr;
}

// The fields of a stand node that the comparison and the staging read.
struct StandKey {
  std::string name;
  std::string cloth;
  std::int32_t face = 0;
};
StandKey ReadKey(IGCDBNode* node) { return StandKey{ReadDbString(node, "name"), ReadDbString(node, "cloth"), ReadDbLong(node, "face")}; }

}  // namespace

// Resets out first, so a read never keeps values from an earlier one: an x of 9 goes back to the
// default for a null node.
HRESULT ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out) {
  *out = PlaneInfo{};
  if (IGCDBDataLongArray* pos = FindLongArray(node, "pos")) {
    out->x = pos->Get(0);
    out->y = pos->Get(1);
  }
  // Only the low byte is kept, so 0x1FE gives 0xFE.
  if (IGCDBDataLong* alpha = FindDbLong(node, "alpha")) out->alpha = alpha->Get() & 0xFF;
  if (IGCDBDataLongArray* zoom = FindLongArray(node, "zoom")) {
    out->zoomX = zoom->Get(0);
    out->zoomY = zoom->Get(1);
  }
  return S_OK;
}

// Compares all five fields; ReadStandKey uses it to tell whether a slot's placement changed.
bool operator==(const PlaneInfo& a, const PlaneInfo& b) {
  return a.x == b.x && a.y == b.y && a.alpha == b.alpha && a.zoomX == b.zoomX && a.zoomY == b.zoomY;
}

VeskStandMng::VeskStandMng(IGScPlayer* player) : player_(player) {}

VeskStandMng::~VeskStandMng() = default;

void VeskStandMng::SortBySlot() {
  // stable_sort keeps equal slots in insertion order, so two stands set in slot 2 stay in the
  // order they were set.
  std::stable_sort(stands_.begin(), stands_.end(), [](const StandEntry& a, const StandEntry& b) { return a.slot < b.slot; });
}

void VeskStandMng::STAND_SET(VeskSprite* content, std::int32_t slot, std::int32_t fade_ms, IGCDBNode* node) {
  if (!node) return;
  const StandKey key = ReadKey(node);
  DevTrace("STAND::SET() %s, %s, %d", key.name.c_str(), key.cloth.c_str(), key.face);
  // A name without an entry takes the creation path; an existing name is updated below.
  if (GetSlotOf(key.name) < 0) {
    if (key.name.empty()) return;
    StandEntry entry;
    entry.slot = slot;
    entry.name = key.name;
    entry.cloth = key.cloth;
    entry.face = key.face;
    entry.layer = ref_ptr<VeskScLayer>(new VeskScLayer());
    entry.layer->SetContent(content, fade_ms);
    // Without a parent the layer is made but attached nowhere.
    if (VeskJob* parent = GetParent()) parent->AddChild(entry.layer.get(), 0);
    ReadPlaneInfo(node->GetNode("plane_info"), &entry.planeInfo);
    entry.layer->ApplyPlaneInfo(entry.planeInfo);
    // The raw pointer is taken first because entry is moved into the list, which the sort may then
    // reorder.
    VeskScLayer* layer = entry.layer.get();
    stands_.push_back(std::move(entry));
    SortBySlot();
    added_.push_back(key.name);
    // Hidden unless in mode scene; in the other modes its move shows it.
    layer->SetVisible(mode_ == MODE_SCENE);
    return;
  }
  // Cannot be null here: GetSlotOf just found the name.
  StandEntry* entry = Find(key.name);
  if (entry->slot != slot) {
    entry->slot = slot;
    entry->layer->SetContent(content, fade_ms);
    SortBySlot();
    // The sort moves elements, so the pointer is looked up again.
    entry = Find(key.name);
  }
  if (entry->cloth != key.cloth || entry->face != key.face) {
    entry->cloth = key.cloth;
    entry->face = key.face;
  }
  // Content already handed over only finishes its fade here: a stand that changed slot shows
  // its new picture at once.
  entry->layer->SetContent(content, fade_ms);
  ReadPlaneInfo(node->GetNode("plane_info"), &entry->planeInfo);
  entry->layer->ApplyPlaneInfo(entry->planeInfo);
}

std::int32_t VeskStandMng::GetSlotOf(std::string_view name) const {
  for (const StandEntry& e : stands_)
    if (e.name == name) return e.slot;
  return -1;
}

StandEntry* VeskStandMng::Find(std::string_view name) {
  for (StandEntry& e : stands_)
    if (e.name == name) return &e;
  return nullptr;
}

void VeskStandMng::MarkUsed(std::string_view name) {
  if (StandEntry* e = Find(name)) e->inUse = true;
}

void VeskStandMng::ClearUsed() {
  changed_ = false;
  ClearInUse();
}

void VeskStandMng::ClearInUse() {
  for (StandEntry& e : stands_) e.inUse = false;
}

// The slot number is not used; entries are matched by name.
void VeskStandMng::ReadStandKey(std::int32_t, IGCDBNode* node) {
  if (!node) return;
  const StandKey key = ReadKey(node);
  PlaneInfo info;
  ReadPlaneInfo(node->FindNode("plane_info"), &info);
  StandEntry* entry = Find(key.name);
  if (!entry) {
    // A name with no entry is a change only in mode history, and never for an empty name.
    if (mode_ == MODE_HISTORY && !key.name.empty()) changed_ = true;
    return;
  }
  entry->inUse = true;
  // Slot is not compared, so a stand that only moved to another slot is no change.
  if (entry->cloth != key.cloth || entry->face != key.face || !(entry->planeInfo == info)) changed_ = true;
}

bool VeskStandMng::HasSceneChange() {
  // Mode stmove keeps whatever ReadStandKey found.
  if (mode_ == MODE_HISTORY) {
    for (const StandEntry& e : stands_)
      if (!e.inUse) changed_ = true;
  } else if (mode_ == MODE_SCENE) {
    changed_ = true;
  }
  return changed_;
}

void VeskStandMng::CheckSceneChange(IGCDBNode* previous_page, IGCDBNode* page) {
  auto count = [](IGCDBNode* p) {
    int n = 0;
    if (!p) return n;
    // Slots 0..9 of the page; a slot whose name is empty or missing is not counted, and a null
    // page counts 0.
    for (int k = 0; k < 10; ++k) {
      IGCDBNode* stand = p->FindNode(("plane/stand/" + std::to_string(k)).c_str());
      if (stand && !ReadDbString(stand, "name").empty()) ++n;
    }
    return n;
  };
  const int before = count(previous_page), after = count(page);
  // Only when exactly one count is zero: 0 to 1 or 1 to 0 becomes scene, while 2 to 3 leaves the
  // mode as it was; nothing here sets another mode.
  if ((before == 0) != (after == 0)) mode_ = MODE_SCENE;
}

void VeskStandMng::SetMode(const char* mode) {
  // A null mode reads as empty, which matches none of the names.
  const std::string_view m = mode ? mode : "";
  if (m == "scene")
    mode_ = MODE_SCENE;
  else if (m == "stmove")
    mode_ = MODE_STMOVE;
  else if (m == "history")
    mode_ = MODE_HISTORY;
}

void VeskStandMng::CollectUnused() {
  for (StandEntry& e : stands_) {
    if (e.inUse) continue;
    // The find keeps each name listed once across repeated calls.
    if (std::find(removal_.begin(), removal_.end(), e.name) == removal_.end()) removal_.push_back(e.name);
    if (mode_ == MODE_SCENE) e.layer->SetVisible(false);
  }
}

void VeskStandMng::ShowAll(bool hide) {
  for (StandEntry& e : stands_) e.layer->SetVisible(!hide);
}

VeskScLayer* VeskStandMng::GetLayerBySlot(std::int32_t slot) {
  for (StandEntry& e : stands_)
    if (e.slot == slot) return e.layer.get();
  return nullptr;
}

void VeskStandMng::Clear() {
  stands_.clear();
  moves_.clear();
}

void VeskStandMng::OnStandMoved(const char*) {}

void VeskStandMng::OnMoveEnd(const char*, bool) { moveWaitLevel_ = 0; }

