/*
 * Lays out keyed items as a grid list that scrolls, follows a cursor, confirms, and lets items be
 * dragged or moved by key into a new order. items_ owns each item by key while order_ holds
 * pointers into it in display order, rebuilt from a filter when one is set. Setters mostly mark
 * changed_, and ProcessInput does the work once per frame: it lays out the looks, runs the input
 * state (0 idle, 1 pressed, 2 dragging), drives linked scroll buttons and sliders, then steps the
 * scroll animation. Looks are made lazily through CreateItemParts and kept as children only while
 * their cell meets the view.
 */
#include "presentation/widget/list.h"

#include <algorithm>
#include <cmath>

#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"

namespace {

// Virtual keys the list reads besides the logical codes.
constexpr int kVkControl = 0x11, kVkPageUp = 0x21, kVkPageDown = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
constexpr int kVkWheelUp = 0x88, kVkWheelDown = 0x89;

// Reads the kKeyRepeat bit rather than kKeyDown, so a key counts only on the frames that bit
// marks, not on every held frame.
bool Triggered(IGInput* input, int code) { return (input->GetKeyState(code) & kKeyRepeat) != 0; }

}  // namespace

// Moves an index one step in a grid of n items laid out c per row. Example with n = 10, c = 3 (the
// last row holds only 9): UP from 1 wraps to 10 / 3 * 3 + 1 = 10, which is not below 10, so to 7;
// DOWN from 8 wraps to column 8 % 3 = 2; LEFT from 3 wraps to 5; RIGHT from 5 wraps to 3. Without
// wrap an edge returns the index unchanged.
std::int32_t ListGridMove(std::int32_t index, std::int32_t direction, std::int32_t n, std::int32_t c, bool wrap) {
  // A column count below one would divide by zero in the modulo steps.
  if (c < 1) c = 1;
  switch (direction) {
    case VESK_LIST_UP:
      if (index >= c) return index - c;
      if (!wrap) return index;
      return n / c * c + index < n ? n / c * c + index : n / c * c + index - c;
    case VESK_LIST_DOWN:
      if (index + c < n) return index + c;
      return wrap ? index % c : index;
    case VESK_LIST_LEFT:
      if (index % c != 0) return index - 1;
      if (!wrap) return index;
      // Wraps to the row's last column, or to the last item when the row is the short final one.
      return std::min(index + c - 1, n) == n ? n - 1 : index + c - 1;
    case VESK_LIST_RIGHT:
      // Checked before the column test, so the last item never moves right, even with wrap: RIGHT
      // from 9 in the example stays 9.
      if (index + 1 == n) return index;
      if (index % c != c - 1) return index + 1;
      return wrap ? index - c + 1 : index;
    default:
      return index;
  }
}

BasicListDefaultParts::BasicListDefaultParts() {
  // Only a created sprite is added, at order 0; Update and SetImage then skip a missing one.
  sprite_ = CreateSpriteBg();
  if (sprite_) AddChild(sprite_.get(), 0);
}

void BasicListDefaultParts::SetImage(IGBg* image) {
  VeskBasicListItem::SetImage(image);
  if (sprite_) sprite_->SetImage(image);
}

void BasicListDefaultParts::Update() {
  if (!sprite_) return;
  std::int32_t w = 0, h = 0, iw = 0, ih = 0;
  GetSize(&w, &h);
  sprite_->GetSize(&iw, &ih);
  // Centres the image in the cell: a 60 by 30 image in a 100 by 40 cell sits at (20, 5).
  sprite_->SetPosition((w - iw) / 2, (h - ih) / 2, 0);
  const bool focus = HasState("focus");
  // Confirmed beats selected beats neither, and focus raises each level, from 140 up to 255.
  const std::uint8_t opacity = HasState("confirm") ? (focus ? 255 : 215)
                               : HasState("select") ? (focus ? 240 : 200)
                                                    : (focus ? 180 : 140);
  sprite_->SetAlpha(opacity);
}

VeskBasicList::VeskBasicList(const BgSize* cell, std::int32_t columns) {
  order_.reserve(1024);
  SetGrid(cell, columns);
  // Hands the navigation_ member to the base; SetKeyNavigation later overwrites both, and KeyInput
  // edits a copy of it.
  VeskUISprite::SetKeyNavigation(&navigation_);
}

VeskBasicList::~VeskBasicList() = default;

HRESULT VeskBasicList::SetGrid(const BgSize* cell, std::int32_t columns) {
  cell_ = cell ? *cell : BgSize{0, 0};
  // Columns below one become one, so the divisions and modulos by columns_ never see zero; a null
  // cell gives 0 by 0 cells, which IndexAt treats as hitting nothing.
  columns_ = columns < 1 ? 1 : columns;
  // Only the width follows from the grid alone; the height waits for the item count in
  // UpdateItemStates.
  content_.width = cell_.width * columns_;
  return 0;
}

HRESULT VeskBasicList::SetFilter(VeskBasicListFilter* filter) {
  if (filter) {
    filter_ = ref_ptr<VeskBasicListFilter>(filter);
    // A new filter only marks the order dirty; the next layout rebuilds order_ from it.
    orderDirty_ = true;
  } else if (filter_) {
    // Removing the filter brings back every item, in the iteration order of items_ rather than any
    // earlier order.
    order_.clear();
    for (auto& [key, item] : items_) order_.push_back(&item);
    filter_ = ref_ptr<VeskBasicListFilter>();
  }
  changed_ = true;
  return 0;
}

VeskBasicList::Item* VeskBasicList::Find(std::int32_t key) {
  auto it = items_.find(key);
  return it == items_.end() ? nullptr : &it->second;
}

void VeskBasicList::DropLook(Item& item) {
  // The look leaves the tree and the list drops it; the next layout makes a new one through
  // CreateItemParts.
  if (item.look && item.look->HasParent()) item.look->Detach();
  item.look = ref_ptr<VeskSpriteParts>();
}

HRESULT VeskBasicList::Insert(std::int32_t key, IGBg* image, bool replace) {
  // Taken before any erase: it is the end of the order as the call found it.
  const std::size_t index = order_.size();
  if (Item* item = Find(key)) {
    if (replace) {
      item->image = ref_ptr<IGBg>(image);
      DropLook(*item);
      return 0;
    }
    // A key the filter hid has no place in the order until it is rebuilt.
    auto it = std::find(order_.begin(), order_.end(), item);
    if (it == order_.end()) return 0;
    order_.erase(it);
    // After the erase the order is one shorter, so the min puts the item last: [A, B, C] with A
    // added again becomes [B, C, A].
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(std::min(index, order_.size())), item);
  } else {
    // operator[] makes the item in place, and order_ keeps its address.
    Item& made = items_[key];
    made.key = key;
    made.image = ref_ptr<IGBg>(image);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(index), &made);
  }
  changed_ = true;
  orderDirty_ = true;
  return 0;
}

// The third argument is ignored; a new key always goes to the end.
HRESULT VeskBasicList::AddItem(std::int32_t key, IGBg* image, std::int32_t) { return Insert(key, image, false); }

HRESULT VeskBasicList::SetItem(std::int32_t key, IGBg* image) { return Insert(key, image, true); }

HRESULT VeskBasicList::MoveItem(std::int32_t key, std::int32_t index) {
  Item* item = Find(key);
  auto it = std::find(order_.begin(), order_.end(), item);
  // A missing key, or one the filter hid, is left alone; changed_ is not set here, so callers set
  // it.
  if (!item || it == order_.end()) return 0;
  order_.erase(it);
  // Clamped to [0, count after the erase]: an index past the end puts the item last.
  const std::size_t at = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), order_.size());
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), item);
  return 0;
}

HRESULT VeskBasicList::RemoveItem(std::int32_t key) {
  Item* item = Find(key);
  if (!item) return 0;
  auto it = std::find(order_.begin(), order_.end(), item);
  // order_ points into items_, so it loses its pointer before the item itself is erased.
  if (it != order_.end()) order_.erase(it);
  DropLook(*item);
  // The cursor and the confirmed key fall back to -1, the value meaning none.
  if (cursor_ == key) cursor_ = -1;
  if (confirmed_ == key) confirmed_ = -1;
  items_.erase(key);
  changed_ = true;
  orderDirty_ = true;
  return 0;
}

HRESULT VeskBasicList::RemoveAllItems() {
  for (auto& [key, item] : items_) DropLook(item);
  order_.clear();
  items_.clear();
  return 0;
}

std::int32_t VeskBasicList::GetIndexOf(std::int32_t key) {
  for (std::size_t i = 0; i < order_.size(); ++i)
    if (order_[i]->key == key) return static_cast<std::int32_t>(i);
  // A key not in order_, absent or hidden, gives the count, one past the last index.
  return GetItemCount();
}

IGBg* VeskBasicList::GetItemImage(std::int32_t key) {
  Item* item = Find(key);
  return item ? item->image.get() : nullptr;
}

std::int32_t VeskBasicList::GetKeyAt(std::int32_t index) {
  // -1 for any index out of range, the same none value cursor_ uses.
  return index >= 0 && index < GetItemCount() ? order_[static_cast<std::size_t>(index)]->key : -1;
}

HRESULT VeskBasicList::SetItemEnabled(std::int32_t key, bool enabled) {
  Item* item = Find(key);
  if (!item) return E_FAIL;
  item->enabled = enabled;
  return 0;
}

bool VeskBasicList::IsItemEnabled(std::int32_t key) {
  Item* item = Find(key);
  return item && item->enabled;
}

bool VeskBasicList::GetCursor(std::int32_t* key) {
  if (cursor_ == -1) return false;
  if (key) *key = cursor_;
  return true;
}

bool VeskBasicList::GetConfirmed(std::int32_t* key) {
  if (confirmed_ == -1) return false;
  if (key) *key = confirmed_;
  return true;
}

HRESULT VeskBasicList::SetCursor(std::int32_t key) {
  // An unknown key clears the cursor instead of keeping the old one.
  cursor_ = HasItem(key) ? key : -1;
  changed_ = true;
  return 0;
}

HRESULT VeskBasicList::SetConfirmed(std::int32_t key) {
  confirmed_ = HasItem(key) ? key : -1;
  changed_ = true;
  return 0;
}

HRESULT VeskBasicList::SetReorderable(bool on) {
  reorderable_ = on;
  return 0;
}

HRESULT VeskBasicList::SetItemText(std::int32_t key, const char* text) {
  // Key -1 addresses the list's own caption, which GetTipText falls back to; null text is stored
  // as empty.
  if (key == -1) {
    caption_ = text ? text : "";
    return 0;
  }
  Item* item = Find(key);
  if (!item) return E_FAIL;
  item->text = text ? text : "";
  return 0;
}

const char* VeskBasicList::GetItemText(std::int32_t key) {
  if (key == -1) return caption_.c_str();
  Item* item = Find(key);
  return item ? item->text.c_str() : nullptr;
}

HRESULT VeskBasicList::SwapItems(std::int32_t a, std::int32_t b) {
  // Indices above the last clamp to it: with 5 items, SwapItems(1, 9) swaps 1 and 4. An empty list
  // makes last -1, so nothing swaps.
  const std::int32_t last = GetItemCount() - 1;
  a = std::min(a, last);
  b = std::min(b, last);
  if (a >= 0 && b >= 0) std::swap(order_[static_cast<std::size_t>(a)], order_[static_cast<std::size_t>(b)]);
  changed_ = true;
  return 0;
}

HRESULT VeskBasicList::SwapItemsByKey(std::int32_t a, std::int32_t b) {
  changed_ = true;
  // An absent key's index is the count, one above the last.
  return HasItem(a) && HasItem(b) ? SwapItems(GetIndexOf(a), GetIndexOf(b)) : 0;
}

const char* VeskBasicList::GetTipText(int) {
  // The cursor item's text wins; with no cursor item or an empty text, the caption; with an empty
  // caption, no tip.
  if (const Item* item = Find(cursor_); item && !item->text.empty()) return item->text.c_str();
  return caption_.empty() ? nullptr : caption_.c_str();
}

HRESULT VeskBasicList::ScrollBy(std::int32_t dx, std::int32_t dy, bool animate) {
  // Relative to the current scroll_, not target_, so calls during an animation add to where the
  // view is now.
  const BgPoint to{scroll_.x + dx, scroll_.y + dy};
  return ScrollTo(&to, animate);
}

HRESULT VeskBasicList::ScrollTo(const BgPoint* point, bool animate) {
  // An axis turned off by SetScrollAxes keeps its current position.
  std::int32_t x = scrollX_ ? point->x : scroll_.x;
  std::int32_t y = scrollY_ ? point->y : scroll_.y;
  const BgSize* size = GetSizePtr();
  if (x < 0) x = 0;
  // Clamps into [0, content - view], or 0 when the content is smaller: content height 400, view
  // 100 and y 350 give 300.
  if (x + size->width > content_.width) x = std::max(content_.width - size->width, 0);
  if (y < 0) y = 0;
  if (y + size->height > content_.height) y = std::max(content_.height - size->height, 0);
  // A move longer than limit_ on either axis jumps even when asked to animate; limit_ 0 turns this
  // off.
  const bool far = limit_ != 0 && (std::abs(x - scroll_.x) > limit_ || std::abs(y - scroll_.y) > limit_);
  if (far || !animate) {
    scroll_ = start_ = target_ = BgPoint{x, y};
    // Mark 1 lets ScrollStep run; with the time at duration_ its first step already lands on the
    // target, which scroll_ equals.
    clock_.Set(duration_, 1);
  } else {
    start_ = scroll_;
    target_ = BgPoint{x, y};
    // Time 0 starts the ease from start_ toward target_.
    clock_.Set(0, 1);
  }
  changed_ = true;
  return 0;
}

void VeskBasicList::ScrollToItem(std::int32_t key, bool animate) {
  if (!HasItem(key)) return;
  const std::int32_t i = GetIndexOf(key);
  if (i >= GetItemCount()) return;
  // Centres the item's cell in the view. Example: 50 by 40 cells, 4 columns, index 9 is row 2,
  // column 1, centre (75, 100); a 200 by 120 view at scroll 0 asks ScrollBy(-25, 40), and ScrollTo
  // clamps x to 0.
  const std::int32_t row = i / columns_, column = i % columns_;
  const BgSize* size = GetSizePtr();
  const std::int32_t cx = cell_.width * column + cell_.width / 2 - scroll_.x;
  const std::int32_t cy = cell_.height * row + cell_.height / 2 - scroll_.y;
  ScrollBy(cx - size->width / 2, cy - size->height / 2, animate);
}

void VeskBasicList::SetScrollTiming(std::int32_t durationMs, std::int32_t limit) {
  duration_ = durationMs;
  limit_ = limit;
}

HRESULT VeskBasicList::SetScrollMargin(std::int32_t pixels) {
  margin_ = pixels;
  return 0;
}

void VeskBasicList::SetScrollAxes(bool x, bool y) {
  scrollX_ = x;
  scrollY_ = y;
}

HRESULT VeskBasicList::AttachScrollBar(VeskBasicSlider* slider, bool vertical) {
  if (!slider) return 0;
  // The slider loses its key navigation and changing starts false; UpdateLinks drives it from then
  // on.
  slider->SetKeyNavigation(nullptr);
  bars_.push_back(BarLink{ref_ptr<VeskBasicSlider>(slider), vertical, false});
  return 0;
}

HRESULT VeskBasicList::AttachScrollButton(VeskUIButton* button, std::int32_t rows, std::int32_t pages,
                                          std::int32_t columns) {
  if (!button) return 0;
  button->SetKeyNavigation(nullptr);
  // rows and columns count cells and pages count view heights, applied on each frame the button
  // reports VESK_BUTTON_CHANGED.
  buttons_.push_back(ButtonLink{ref_ptr<VeskUIButton>(button), rows, pages, columns});
  return 0;
}

HRESULT VeskBasicList::ClearLinks() {
  buttons_.clear();
  bars_.clear();
  return 0;
}

HRESULT VeskBasicList::SetWheelStep(std::int32_t rows) {
  wheelStep_ = rows;
  return 0;
}

// The default look: a BasicListDefaultParts the size of one cell showing the item's image; the key
// is not used.
void VeskBasicList::CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t, IGBg* image, const BgSize& cell) {
  ref_ptr<BasicListDefaultParts> look(new BasicListDefaultParts());
  look->SetSize(cell.width, cell.height);
  look->SetImage(image);
  out = ref_ptr<VeskSpriteParts>(look.get());
}

void VeskBasicList::CreateItemParts(ref_ptr<VeskSpriteParts>& out, std::int32_t key, const BgSize& cell) {
  CreateItem(out, key, GetItemImage(key), cell);
}

// Used for the drag sprite, a look separate from the item's own.
void VeskBasicList::CreateItemSprite(ref_ptr<VeskSprite>& out, std::int32_t key, const BgSize& cell) {
  ref_ptr<VeskSpriteParts> look;
  CreateItemParts(look, key, cell);
  out = ref_ptr<VeskSprite>(look.get());
}

const char* VeskBasicList::LookStates(const Item& item, bool disabled) {
  // Priority: a disabled item, then a disabled list, then focus. A focused list shows its
  // confirmed item as "focus|confirm" even when it is also the cursor, and a disabled list shows
  // the confirmed item over the cursor.
  const bool isCursor = item.key == cursor_, isConfirmed = item.key == confirmed_;
  if (!item.enabled) return isCursor ? "disable|select" : "disable";
  if (disabled) return isConfirmed ? "confirm|disable" : (isCursor ? "disable|select" : "disable");
  if (HasFocus()) return isConfirmed ? "focus|confirm" : (isCursor ? "focus|select" : "");
  return isConfirmed ? "confirm" : (isCursor ? "select" : "");
}

void VeskBasicList::UpdateItemStates(bool disabled) {
  const std::int32_t count = GetItemCount();
  content_.width = columns_ * cell_.width;
  // Rounds rows up: 10 items in 3 columns of 40 px cells make 4 rows, 160 px.
  content_.height = (count + columns_ - 1) / columns_ * cell_.height;
  // Rebuilt only when dirty, so the sort runs once per change of items or filter.
  if (filter_ && orderDirty_) {
    std::vector<Item*> kept;
    for (auto& [key, item] : items_) {
      if (filter_->IsHidden(key)) {
        if (item.look) item.look->SetVisible(false);
      } else {
        kept.push_back(&item);
      }
    }
    // stable_sort keeps items the filter ranks equal in items_ iteration order.
    std::stable_sort(kept.begin(), kept.end(), [this](Item* a, Item* b) { return filter_->Less(a->key, b->key); });
    order_ = std::move(kept);
    orderDirty_ = false;
  }
  const BgSize* size = GetSizePtr();
  const BgRect view{scroll_.x, scroll_.y, scroll_.x + size->width, scroll_.y + size->height};
  const BgRect clip{0, 0, size->width, size->height};
  for (std::size_t i = 0; i < order_.size(); ++i) {
    Item& item = *order_[i];
    if (!item.look) CreateItemParts(item.look, item.key, cell_);
    // CreateItemParts may leave no look; that item is skipped on screen but keeps its index.
    if (!item.look) continue;
    item.cellX = static_cast<std::int32_t>(i % static_cast<std::size_t>(columns_)) * cell_.width;
    item.cellY = static_cast<std::int32_t>(i / static_cast<std::size_t>(columns_)) * cell_.height;
    BgRect meet{};
    const BgRect cellRect{item.cellX, item.cellY, item.cellX + cell_.width, item.cellY + cell_.height};
    // Only cells meeting the view become children, clipped to the list's own bounds and placed
    // relative to the scroll.
    if (IntersectRect(&meet, cellRect, view)) {
      AddChild(item.look.get(), 0);
      item.look->SetVisible(true);
      item.look->SetClipRect(&clip);
      item.look->SetPosition(item.cellX - scroll_.x, item.cellY - scroll_.y, 0);
      item.look->SetStates(LookStates(item, disabled));
    } else {
      // Cells out of view leave the tree, so their looks are kept but not drawn.
      if (item.look->HasParent()) item.look->Detach();
      item.look->SetVisible(false);
    }
  }
  // Runs last, after cellX and cellY are fresh for this layout.
  FollowCursor();
}

void VeskBasicList::FollowCursor() {
  Item* item = Find(cursor_);
  // Acts only when the cursor moved to another key since the last follow, or a reorder or press
  // forced it.
  if (item && (cursor_ != followed_ || followForced_)) {
    std::int32_t pw = 0, ph = 0;
    if (item->look) item->look->GetSize(&pw, &ph);
    const BgSize* size = GetSizePtr();
    auto along = [this](std::int32_t p, std::int32_t extent, std::int32_t view, std::int32_t s) {
      // Past the leading margin: scroll forward by how far the far edge passes the trailing
      // margin, never back. With margin 10, a 100 px view at 0 and an item at 95 of size 40, it
      // scrolls 135 - 90 = 45.
      if (p >= s + margin_) return std::max(0, p + extent - (s + view - margin_));
      // Before the leading margin and small enough to fit: scroll back so it sits on the margin;
      // an item at 20 with scroll 50 gives 20 - 60 = -40. An item too large for the span between
      // margins stays put.
      if (p + extent <= s + view - margin_) return p - (s + margin_);
      return 0;
    };
    const std::int32_t dx = along(item->cellX, pw, size->width, scroll_.x);
    const std::int32_t dy = along(item->cellY, ph, size->height, scroll_.y);
    if (dx != 0 || dy != 0) ScrollBy(dx, dy, true);
  }
  // Recorded whether or not it scrolled, so the same cursor is followed once unless forced again.
  followed_ = cursor_;
  followForced_ = false;
}

std::int32_t VeskBasicList::IndexAt(std::int32_t x, std::int32_t y) {
  // Takes content coordinates, scroll included.
  if (x < 0 || y < 0 || x >= content_.width || y >= content_.height || cell_.width <= 0 || cell_.height <= 0)
    return -1;
  const std::int32_t v = std::min(y / cell_.height * columns_ + x / cell_.width, GetItemCount());
  // A point in the short last row past its items gives -1: 50 by 40 cells, 3 columns, 7 items and
  // point (120, 90) give 2 * 3 + 2 = 8, past the last.
  return v < GetItemCount() ? v : -1;
}

void VeskBasicList::ReleaseLock() {
  // Only clears a lock this list holds, never another widget's.
  if (VeskRootJob* root = GetRoot(); root && root->GetInputLock() == this) root->SetInputLock(nullptr);
}

void VeskBasicList::Confirm() {
  // A missing or disabled cursor item goes to OnConfirmDisabled and leaves confirmed_ unchanged.
  if (IsItemEnabled(cursor_)) {
    confirmed_ = cursor_;
    OnConfirm(cursor_);
  } else {
    OnConfirmDisabled(cursor_);
  }
  changed_ = true;
}

void VeskBasicList::RestoreOrder() {
  order_.clear();
  // Keys removed during the drag are skipped, so the restored order holds only items that still
  // exist.
  for (std::int32_t key : savedOrder_)
    if (Item* item = Find(key)) order_.push_back(item);
  changed_ = true;
  followForced_ = true;
}

void VeskBasicList::PressedInput(IGMouse* mouse, std::int32_t lx, std::int32_t ly) {
  // 64-bit so the squares cannot overflow.
  const std::int64_t dx = lx - press_.x, dy = ly - press_.y;
  const std::uint32_t button = mouse ? mouse->GetButton(0) : 0;
  // Within 10 px of the press point it is still a click: a move of (6, 8) gives 100 and stays one,
  // (8, 7) gives 113 and leaves it.
  if (dx * dx + dy * dy <= 100) {
    // A button found up without a release seen never brings one: the press ends as a cancelled
    // one rather than keep the input, and confirms nothing, since no click was seen.
    if ((button & kMouseCancelled) || !(button & (kMouseHeld | kMouseReleased))) {
      inputState_ = 0;
      ReleaseLock();
    } else if (button & kMouseReleased) {
      Confirm();
      inputState_ = 0;
      ReleaseLock();
    }
    return;
  }
  // A drag would reorder, which a filtered or fixed list does not allow; the press just ends with
  // no confirm.
  if (filter_ || !reorderable_) {
    inputState_ = 0;
    ReleaseLock();
    return;
  }
  // Keys, not pointers, are saved, so RestoreOrder survives removals during the drag.
  savedOrder_.clear();
  for (const Item* item : order_) savedOrder_.push_back(item->key);
  inputState_ = 2;
  CreateItemSprite(dragSprite_, cursor_, cell_);
  if (dragSprite_) {
    // Drawn above the items at order 10 and faded, with inherit flags cleared.
    dragSprite_->SetInheritFlags(0);
    dragSprite_->SetAlpha(150);
    if (mouse) dragSprite_->SetPosition(mouse->GetPosition()->x, mouse->GetPosition()->y, 0);
    AddChild(dragSprite_.get(), 10);
  }
  // The button went up (or was cancelled) in the frame the pointer moved away: no later frame
  // brings its release, so the drag ends in this one, dropped where the pointer is.
  if (!(button & kMouseHeld) || (button & (kMouseReleased | kMouseCancelled)))
    DragInput(mouse, lx + scroll_.x, ly + scroll_.y);
}

void VeskBasicList::DragInput(IGMouse* mouse, std::int32_t cx, std::int32_t cy) {
  // cx and cy are content coordinates.
  const std::int32_t v = IndexAt(cx, cy);
  dropValid_ = v >= 0;
  if (dropValid_) {
    // The item follows the pointer live, on frames the pointer moved, so the order shown is
    // already the drop result.
    if (mouse && mouse->HasMoved() && v != GetIndexOf(cursor_)) {
      MoveItem(cursor_, v);
      changed_ = true;
      followForced_ = true;
    }
  } else {
    // Off the items the saved order comes back at once, so a drop outside undoes the drag.
    RestoreOrder();
  }
  if (dragSprite_) {
    if (mouse) dragSprite_->SetPosition(mouse->GetPosition()->x, mouse->GetPosition()->y, 0);
    dragSprite_->SetAlpha(dropValid_ ? 150 : 90);
  }
  // No mouse counts as a cancel, ending the drag unkept.
  const std::uint32_t button = mouse ? mouse->GetButton(0) : kMouseCancelled;
  // A button that is up without a release seen ends the drag too, as its release would.
  if (!(button & (kMouseReleased | kMouseCancelled)) && (button & kMouseHeld)) return;
  inputState_ = 0;
  ReleaseLock();
  // Kept only when this frame's target was valid and the button was not cancelled.
  EndDrag(dropValid_ && !(button & kMouseCancelled));
}

void VeskBasicList::EndDrag(bool keep) {
  if (dragSprite_) {
    dragSprite_->Detach();
    dragSprite_ = ref_ptr<VeskSprite>();
  }
  // A kept drag reports the cursor's key; an unkept one goes back to the order saved when the drag
  // began.
  if (keep)
    OnItemMoved(cursor_);
  else
    RestoreOrder();
  changed_ = true;
  followForced_ = true;
}

void VeskBasicList::KeyInput(IGInput* input) {
  const std::int32_t at = GetIndexOf(cursor_);
  // While the list had focus last frame, sides the cursor can still move toward inside the grid
  // are zeroed in a copy of the navigation, so an arrow leaves the list only at an edge.
  if (cursor_ != -1 && hadFocus_) {
    VeskKeyNavigation copy = navigation_;
    std::intptr_t* sides[] = {&copy.up, &copy.down, &copy.left, &copy.right};
    for (int d = VESK_LIST_UP; d <= VESK_LIST_RIGHT; ++d)
      if (MoveIndex(at, d, wrap_) != at) *sides[d] = 0;
    VeskUISprite::SetKeyNavigation(&copy);
  }
  const int arrows[] = {kInputUp, kInputDown, kInputLeft, kInputRight};
  if (input->GetKeyState(kVkControl) & kKeyDown) {
    // Control with the arrows moves the cursor's item instead of the cursor, without wrap, and
    // reports OnItemMoved at once.
    if (filter_ || !reorderable_) return;
    std::int32_t index = at;
    for (int d = VESK_LIST_UP; d <= VESK_LIST_RIGHT; ++d)
      if (Triggered(input, arrows[d])) index = MoveIndex(index, d, false);
    // at below the count means the cursor item is in the order.
    if (index != at && at < GetItemCount()) {
      MoveItem(cursor_, index);
      OnItemMoved(cursor_);
      changed_ = true;
      followForced_ = true;
    }
    return;
  }
  std::int32_t index = at;
  // A page is the rows that fit the view, at least 1: a 200 px view with 40 px cells gives 5.
  const std::int32_t page = std::max(1, cell_.height > 0 ? GetSizePtr()->height / cell_.height : 1);
  if (Triggered(input, kVkPageUp))
    for (std::int32_t i = 0; i < page; ++i) index = MoveIndex(index, VESK_LIST_UP, false);
  if (Triggered(input, kVkPageDown))
    for (std::int32_t i = 0; i < page; ++i) index = MoveIndex(index, VESK_LIST_DOWN, false);
  // End and Home override the page moves.
  if (Triggered(input, kVkEnd))
    index = GetItemCount() - 1;
  else if (Triggered(input, kVkHome))
    index = 0;
  // Arrows start from at, not from index, so an arrow in the same frame overrides page, Home and
  // End; with several, the last direction wins.
  for (int d = VESK_LIST_UP; d <= VESK_LIST_RIGHT; ++d)
    if (Triggered(input, arrows[d])) index = MoveIndex(at, d, wrap_);
  const std::int32_t key = GetKeyAt(index);
  // An index with no item, such as End on an empty list, leaves the cursor as it was.
  if (key != -1 && index != at) {
    cursor_ = key;
    changed_ = true;
    OnCursorChanged(key);
  }
  // Confirms on the key's release, not its press.
  if (cursor_ != -1 && (input->GetKeyState(kInputConfirm) & kKeyReleased)) Confirm();
}

void VeskBasicList::IdleInput(IGMouse* mouse, IGInput* input, std::int32_t lx, std::int32_t ly, std::int32_t cx,
                              std::int32_t cy) {
  const BgSize* size = GetSizePtr();
  // Only a pointer inside the list's bounds and over an item changes the cursor; lx and ly are
  // local, cx and cy content coordinates.
  if (mouse && lx >= 0 && lx < size->width && ly >= 0 && ly < size->height) {
    const std::int32_t v = IndexAt(cx, cy);
    if (v >= 0) {
      const std::uint32_t button = mouse->GetButton(0);
      // A press takes the item under the pointer too: a list that opened under a still pointer
      // confirms what is clicked, not the cursor it started with.
      if ((mouse->HasMoved() || (button & kMousePressed)) && v != GetIndexOf(cursor_)) {
        cursor_ = GetKeyAt(v);
        changed_ = true;
        OnCursorChanged(cursor_);
      }
      if (button & kMousePressed) {
        press_ = BgPoint{lx, ly};
        // State 1 with the lock sends later frames to PressedInput, which decides click or drag.
        inputState_ = 1;
        followForced_ = true;
        if (VeskRootJob* root = GetRoot()) root->SetInputLock(this);
        // No later frame brings the end of a press whose button is up again in this one
        // (released, or cancelled when the capture went).
        if (!(button & kMouseHeld)) PressedInput(mouse, lx, ly);
      }
    }
  }
  if (keyboard_ && input)
    KeyInput(input);
  else
    VeskUISprite::SetKeyNavigation(nullptr);
}

void VeskBasicList::UpdateLinks(IGInput* input, std::uint32_t flags) {
  const bool confirmed = confirmed_ != -1;
  // The wheel scrolls only with no flags set, while visible and with nothing confirmed.
  if (flags == 0 && IsVisible() && !confirmed && input) {
    if (Triggered(input, kVkWheelUp)) ScrollBy(0, -(wheelStep_ * cell_.height), true);
    if (Triggered(input, kVkWheelDown)) ScrollBy(0, wheelStep_ * cell_.height, true);
  }
  const BgSize* size = GetSizePtr();
  for (ButtonLink& link : buttons_) {
    if (!(link.button->GetButtonState() & VESK_BUTTON_CHANGED)) continue;
    // Example: rows -1 with pages 0 scrolls one cell up; pages 1 scrolls one view down.
    ScrollBy(link.columns * cell_.width, link.rows * cell_.height + size->height * link.pages, true);
    link.button->SetSelected(confirmed);
  }
  for (BarLink& link : bars_) {
    link.slider->SetSelected(confirmed);
    const bool changed = (link.slider->GetState() & VESK_SLIDER_CHANGED) != 0;
    if (link.vertical) {
      // The range is the scrollable span, 0 to content minus view, never negative.
      link.slider->SetFloatRangeY(0, static_cast<float>(std::max(0, content_.height - size->height)), 1);
      if (changed) {
        const BgPoint to{scroll_.x, static_cast<std::int32_t>(link.slider->GetValueY())};
        // Animated only on the first frame of a slider change; while it keeps changing, the scroll
        // jumps with it.
        ScrollTo(&to, !link.changing);
      } else {
        // An idle slider follows target_, so it shows where an animation is heading.
        link.slider->SetValueY(static_cast<float>(target_.y));
      }
    } else {
      link.slider->SetFloatRangeX(0, static_cast<float>(std::max(0, content_.width - size->width)), 1);
      if (changed) {
        const BgPoint to{static_cast<std::int32_t>(link.slider->GetValueX()), scroll_.y};
        ScrollTo(&to, !link.changing);
      } else {
        link.slider->SetValueX(static_cast<float>(target_.x));
      }
    }
    link.changing = changed;
  }
}

void VeskBasicList::ScrollStep() {
  // Mark 1 means a jump or animation is pending; any other mark leaves scroll_ alone.
  if (clock_.GetMark() != 1) return;
  const std::int32_t t = clock_.GetTime(), d = duration_;
  if (d == 0) {
    scroll_ = target_;
  } else {
    auto along = [t, d](std::int32_t from, std::int32_t to) {
      if (from == to || t < 0) return from;
      if (t >= d) return to;
      // q runs from -1 to 0 and s = 1 - q * q from 0 to 1, an ease that slows at the end: with d
      // 200 and t 100, q = -0.5 and s = 0.75, so a move from 0 to 100 is at 75.
      const float q = static_cast<float>(t - d) / static_cast<float>(d);
      const float s = 1 - q * q;
      return static_cast<std::int32_t>((1 - s) * static_cast<float>(from) + s * static_cast<float>(to));
    };
    scroll_ = BgPoint{along(start_.x, target_.x), along(start_.y, target_.y)};
  }
  // As unsigned, a negative time also counts as past the end; mark 0 then stops further steps.
  if (static_cast<std::uint32_t>(t) > static_cast<std::uint32_t>(d)) clock_.Set(0, 0);
  // Marks a relayout on every stepping frame so the looks move with scroll_.
  changed_ = true;
}

bool VeskBasicList::ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) {
  // Layout runs first, so changes made by this frame's input show in the next frame.
  if (changed_ || flags != lastFlags_) {
    UpdateItemStates((flags & kWidgetDisabled) != 0);
    changed_ = false;
  }
  lastFlags_ = flags;
  Vec3f local{0, 0, 0};
  if (mouse) {
    const platform::Point* p = mouse->GetPosition();
    const Vec3f screen{static_cast<float>(p->x), static_cast<float>(p->y), 0};
    ScreenToLocal(&local, &screen);
  }
  const std::int32_t lx = static_cast<std::int32_t>(local.x), ly = static_cast<std::int32_t>(local.y);
  // Adding the scroll turns local into content coordinates.
  const std::int32_t cx = lx + scroll_.x, cy = ly + scroll_.y;
  // With keyboard navigation, an empty cursor goes to the first item in the order.
  if (keyboard_ && input && cursor_ == -1 && GetItemCount() > 0) {
    cursor_ = GetKeyAt(0);
    changed_ = true;
    followForced_ = true;
    OnCursorChanged(cursor_);
  }
  if (HasFocus()) {
    if (inputState_ == 1)
      PressedInput(mouse, lx, ly);
    else if (inputState_ == 2)
      DragInput(mouse, cx, cy);
    else if (confirmed_ == -1)
      IdleInput(mouse, input, lx, ly, cx, cy);
  }
  // Read by the next frame's KeyInput, which edits the navigation only after a focused frame.
  hadFocus_ = HasFocus();
  UpdateLinks(input, flags);
  ScrollStep();
  return true;
}

HRESULT VeskBasicList::SetKeyNavigation(const VeskKeyNavigation* navigation) {
  // Null turns keyboard handling off; a value is kept in navigation_ for KeyInput to copy.
  keyboard_ = navigation != nullptr;
  if (navigation) navigation_ = *navigation;
  return VeskUISprite::SetKeyNavigation(navigation);
}

void VeskBasicList::OnEnterRoot() {
  // Any animation in flight ends where the view is now.
  start_ = target_ = scroll_;
  clock_.Set(duration_, 1);
  inputState_ = 0;
}

void VeskBasicList::OnLeaveRoot() {
  if (VeskRootJob* root = GetRoot()) {
    if (root->GetFocusJob() == this) root->SetFocusJob(nullptr);
    // Gives the focus and any lock it holds back to the root.
    if (inputState_ != 0) ReleaseLock();
  }
  // Nothing finishes a drag once the list is out of the tree: it ends as a cancelled one.
  if (inputState_ == 2) EndDrag(false);
  inputState_ = 0;
}
