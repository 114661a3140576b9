// The list: keyed items, each with an image, a text, an enabled flag and a look (a parts sprite
// made by the list's item factory), laid out on a grid of equal cells in a display order that
// a filter may thin out and sort. One item is the cursor, one the confirmed item. Every frame
// only the items whose cells meet the view are children of the list, each with a state string
// its look follows. The user moves the cursor with the mouse and the keys, confirms an item
// (which freezes the list until the owner clears it with SetConfirmed(-1)) and, in a
// reorderable list, drags items to new places. The view scrolls, animated, after the cursor,
// by the wheel, and with linked scroll buttons and scroll bars.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_parts.h"
#include "presentation/widget/button.h"
#include "presentation/widget/slider.h"
#include "presentation/widget/ui_sprite.h"

// Directions of the cursor on a list's grid.
enum VESK_LIST_MOVE : std::int32_t { VESK_LIST_UP, VESK_LIST_DOWN, VESK_LIST_LEFT, VESK_LIST_RIGHT };

// The display index an arrow reaches from index on a grid of count items in columns; without
// wrap the cursor stops at the edges, with wrap it comes round to the other side.
std::int32_t ListGridMove(std::int32_t index, std::int32_t direction, std::int32_t count, std::int32_t columns,
                          bool wrap);

// Which items a list shows and in which order. No filter exists in the engine; owners make them.
class VeskBasicListFilter : public VeskUnknown<IUnknown> {
 public:
  virtual bool IsHidden(std::int32_t key) = 0;
  // Item a comes before item b.
  virtual bool Less(std::int32_t a, std::int32_t b) = 0;
};

// The base of every item look.
class VeskBasicListItem : public VeskSpriteParts {
 public:
  virtual void SetImage(IGBg* image) { image_ = ref_ptr<IGBg>(image); }
  virtual IGBg* GetImage() { return image_.get(); }

 private:
  ref_ptr<IGBg> image_;
};

// The list's own look: the image centred, more opaque with "confirm" and "select", and more
// still with "focus".
class BasicListDefaultParts : public VeskBasicListItem {
 public:
  BasicListDefaultParts();
  void SetImage(IGBg* image) override;
  void Update() override;

 private:
  ref_ptr<VeskSpriteBg> sprite_;
};

class VeskBasicList : public VeskUISprite {
 public:
  // Null: cells of 0 x 0. Columns below 1 become 1.
  VeskBasicList(const BgSize* cell, std::int32_t columns);
  ~VeskBasicList() override;

  virtual HRESULT SetGrid(const BgSize* cell, std::int32_t columns);
  // With a filter the order is rebuilt at the next update; null brings every item back in key
  // order.
  virtual HRESULT SetFilter(VeskBasicListFilter* filter);
  // A new key goes to the end; a known key moves to the end, its image kept.
  virtual HRESULT AddItem(std::int32_t key, IGBg* image, std::int32_t unused);
  // A new key goes to the end; a known key keeps its place, takes the image and gets a new look.
  virtual HRESULT SetItem(std::int32_t key, IGBg* image);
  // To the display index (clamped); an absent key does nothing.
  virtual HRESULT MoveItem(std::int32_t key, std::int32_t index);
  virtual HRESULT RemoveItem(std::int32_t key);
  // The cursor and the confirmed key stay.
  virtual HRESULT RemoveAllItems();
  virtual std::int32_t GetItemCount() { return static_cast<std::int32_t>(order_.size()); }
  // The count for an absent key.
  virtual std::int32_t GetIndexOf(std::int32_t key);
  virtual IGBg* GetItemImage(std::int32_t key);
  // -1 outside the order.
  virtual std::int32_t GetKeyAt(std::int32_t index);
  virtual bool HasItem(std::int32_t key) { return items_.count(key) != 0; }
  virtual HRESULT SetItemEnabled(std::int32_t key, bool enabled);
  virtual bool IsItemEnabled(std::int32_t key);
  // False without one (-1).
  virtual bool GetCursor(std::int32_t* key);
  virtual bool GetConfirmed(std::int32_t* key);
  // An absent key gives -1.
  virtual HRESULT SetCursor(std::int32_t key);
  virtual HRESULT SetConfirmed(std::int32_t key);
  virtual HRESULT SetReorderable(bool on);
  virtual bool IsReorderable() { return reorderable_; }
  virtual bool IsConfirmed() { return false; }
  // Key -1 is the list's own caption; null is the empty text.
  virtual HRESULT SetItemText(std::int32_t key, const char* text);
  virtual const char* GetItemText(std::int32_t key);
  // Display indexes; one above the last is taken as the last, others outside are ignored.
  virtual HRESULT SwapItems(std::int32_t a, std::int32_t b);
  virtual HRESULT SwapItemsByKey(std::int32_t a, std::int32_t b);
  virtual HRESULT ScrollBy(std::int32_t dx, std::int32_t dy, bool animate);
  // Clamped to the content; a jump without animation or beyond the distance limit.
  virtual HRESULT ScrollTo(const BgPoint* point, bool animate);
  // Centres the item's cell in the view.
  virtual void ScrollToItem(std::int32_t key, bool animate);
  virtual void SetScrollTiming(std::int32_t durationMs, std::int32_t limit);
  virtual std::int32_t GetScrollDuration() { return duration_; }
  virtual std::int32_t GetScrollLimit() { return limit_; }
  virtual HRESULT SetScrollMargin(std::int32_t pixels);
  virtual std::int32_t GetScrollMargin() { return margin_; }
  virtual void SetScrollAxes(bool x, bool y);
  virtual void SetWrap(bool wrap) { wrap_ = wrap; }
  // Selection mode 0, the cursor item shown as "select", is the list's one mode; screens set it
  // explicitly, and any other mode is refused so that a screen asking for one finds out.
  virtual HRESULT SetSelectMode(std::uint8_t mode) { return mode == 0 ? S_OK : E_FAIL; }
  virtual bool GetWrap() { return wrap_; }
  // The slider leaves key navigation and follows the list.
  virtual HRESULT AttachScrollBar(VeskBasicSlider* slider, bool vertical);
  // The button leaves key navigation; each time it turns on the list scrolls by the rows, pages
  // (list heights) and columns.
  virtual HRESULT AttachScrollButton(VeskUIButton* button, std::int32_t rows, std::int32_t pages,
                                     std::int32_t columns);
  virtual HRESULT ClearLinks();
  virtual HRESULT SetWheelStep(std::int32_t rows);
  virtual std::int32_t GetWheelStep() { return wheelStep_; }
  // The item factory: a BasicListDefaultParts of the cell size showing the image.
  virtual void CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t key, IGBg* image, const BgSize& cell);
  virtual void CreateItemParts(ref_ptr<VeskSpriteParts>& out, std::int32_t key, const BgSize& cell);
  virtual void CreateItemSprite(ref_ptr<VeskSprite>& out, std::int32_t key, const BgSize& cell);
  // Spare hooks for derived lists; the list itself never calls them.
  virtual void OnReserved1() {}
  virtual void OnReserved2() {}
  virtual void OnReserved3() {}
  virtual void OnConfirm(std::int32_t) {}
  virtual void OnCursorChanged(std::int32_t) {}
  virtual void OnItemMoved(std::int32_t) {}
  virtual void OnConfirmDisabled(std::int32_t) {}
  // Lays the items out, makes their looks, shows those in view with their states, then lets the
  // view follow the cursor.
  virtual void UpdateItemStates(bool disabled);

  void OnEnterRoot() override;
  void OnLeaveRoot() override;
  // The list's own record (null: no keyboard); each frame the base gets a copy without the
  // directions in which the cursor can still move.
  HRESULT SetKeyNavigation(const VeskKeyNavigation* navigation) override;
  // The cursor item's text, else the caption, else null.
  const char* GetTipText(int level) override;
  HRESULT SetTipText(const char* text) override { return SetItemText(-1, text); }
  bool ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) override;

  const BgPoint& GetScrollPosition() const { return scroll_; }
  BgSize GetContentSize() const { return content_; }

 private:
  struct Item {
    std::int32_t key;
    bool enabled = true;
    ref_ptr<IGBg> image;
    ref_ptr<VeskSpriteParts> look;
    std::int32_t cellX = 0, cellY = 0;
    std::string text;
  };

  HRESULT Insert(std::int32_t key, IGBg* image, bool replace);
  Item* Find(std::int32_t key);
  void DropLook(Item& item);
  const char* LookStates(const Item& item, bool disabled);
  void FollowCursor();
  std::int32_t MoveIndex(std::int32_t index, std::int32_t direction, bool wrap) {
    return ListGridMove(index, direction, GetItemCount(), columns_, wrap);
  }
  // The display index under a content point, or -1.
  std::int32_t IndexAt(std::int32_t x, std::int32_t y);
  void ScrollStep();
  void ReleaseLock();
  void Confirm();
  void RestoreOrder();
  // Ends a drag: the drag sprite goes; the new order stays (OnItemMoved) or the saved one comes
  // back.
  void EndDrag(bool keep);
  void PressedInput(IGMouse* mouse, std::int32_t lx, std::int32_t ly);
  void DragInput(IGMouse* mouse, std::int32_t cx, std::int32_t cy);
  void IdleInput(IGMouse* mouse, IGInput* input, std::int32_t lx, std::int32_t ly, std::int32_t cx, std::int32_t cy);
  void KeyInput(IGInput* input);
  void UpdateLinks(IGInput* input, std::uint32_t flags);

  std::map<std::int32_t, Item> items_;
  std::vector<Item*> order_;
  std::string caption_;
  ref_ptr<VeskBasicListFilter> filter_;
  bool orderDirty_ = false;
  bool changed_ = true;
  BgSize cell_{0, 0};
  std::int32_t columns_ = 1;
  BgSize content_{0, 0};
  std::int32_t cursor_ = -1;
  std::int32_t confirmed_ = -1;
  BgPoint scroll_{0, 0}, target_{0, 0}, start_{0, 0};
  std::int32_t duration_ = 230;
  std::int32_t limit_ = 0;
  std::int32_t margin_ = 20;
  std::int32_t wheelStep_ = 3;
  VeskTimeCounter clock_;
  bool scrollX_ = true, scrollY_ = true;
  bool followForced_ = true;
  std::int32_t followed_ = -1;
  std::int32_t inputState_ = 0;  // 0 idle, 1 pressed on an item, 2 dragging an item
  BgPoint press_{0, 0};
  bool reorderable_ = false;
  bool wrap_ = false;
  bool keyboard_ = true;
  VeskKeyNavigation navigation_{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};
  bool hadFocus_ = false;
  std::uint32_t lastFlags_ = 0;
  ref_ptr<VeskSprite> dragSprite_;
  std::vector<std::int32_t> savedOrder_;
  bool dropValid_ = false;
  struct ButtonLink {
    ref_ptr<VeskUIButton> button;
    std::int32_t rows, pages, columns;
  };
  struct BarLink {
    ref_ptr<VeskBasicSlider> slider;
    bool vertical;
    bool changing;
  };
  std::vector<ButtonLink> buttons_;
  std::vector<BarLink> bars_;
};
