// The scrolling popup menu: the popup menu's items, ids, result, cancel rule, fonts, initial
// focus and "open"/"close" effects, with the rows in a scrolling list that has room for a fixed
// number of them and a vertical slider beside it when they do not all fit. The list's own input
// (pointer, keys, wheel, slider) moves the cursor, scrolls and chooses; each row draws its own
// highlight. The rows share one height, the average of their caption heights.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "adv/widgets/common_menu.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/list.h"
#include "presentation/widget/slider.h"
#include "raster/bg.h"

// A slider with no operation of its own.
class AvgBasicSliderBase : public VeskBasicSlider {
 public:
  using VeskBasicSlider::VeskBasicSlider;
};

class AvgCommonMenu2 : public AvgCommonMenu {
 public:
  // A row: its caption centred on a highlight shown while the row has the cursor or is chosen.
  class MenuListItem : public VeskBasicListItem {
   public:
    MenuListItem();
    void SetImage(IGBg* caption) override;
    void Update() override;
    VeskSpriteBg* Highlight() { return highlight_.get(); }
    VeskSpriteBg* Caption() { return captionSprite_.get(); }

   private:
    ref_ptr<IGBg> caption_;
    ref_ptr<VeskSpriteBg> captionSprite_;
    std::int32_t captionX_ = 0;
    ref_ptr<VeskSpriteBg> highlight_;
  };

  class MenuList : public VeskBasicList {
   public:
    MenuList() : VeskBasicList(nullptr, 1) {}
    void CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t key, IGBg* image, const BgSize& cell) override;
  };

  // rows: how many rows the frame has room for.
  explicit AvgCommonMenu2(std::int32_t rows);
  ~AvgCommonMenu2() override;

  HRESULT SetFontIds(const GUID& font, const GUID& ruby) override;
  HRESULT ClearItems() override;
  HRESULT AddItem(std::int32_t id, const char* caption) override;
  HRESULT SetInitialFocus(std::int32_t id) override;
  // The list's chosen row becomes the id's, and so does the result.
  HRESULT Select(std::int32_t id) override;
  std::int32_t GetResult() override { return result_; }
  // No row is ever current: the list keeps its own cursor.
  std::int32_t GetCurrentId() override { return -1; }
  HRESULT Build() override;
  void OnEnterRoot() override;
  void UpdateEffect(std::int32_t elapsed) override;

  MenuList* List() { return list_.get(); }
  AvgBasicSliderBase* Slider() { return slider_.get(); }
  VeskSpriteBg* Frame() { return frame_.get(); }
  std::int32_t RowHeight() const { return rowHeight_; }

 private:
  struct Item {
    std::int32_t id;
    std::string caption;
    ref_ptr<IGBg> picture;
  };
  std::int32_t rows_;
  ref_ptr<MenuList> list_;
  ref_ptr<AvgBasicSliderBase> slider_;
  std::int32_t sliderTop_ = 20;
  std::int32_t sliderBottom_ = 20;

  std::vector<Item> items_;
  std::vector<Item> built_;
  std::map<std::int32_t, Item*> ids_;
  ref_ptr<VeskSpriteBg> frame_;
  ref_ptr<IGBg> window_;
  ref_ptr<IGBg> select_;
  GUID font_;
  GUID ruby_;
  std::int32_t idle_ = 0;
  std::int32_t initialFocus_ = -1;
  std::int32_t result_ = -1;
  std::int32_t rowHeight_ = 0;
};
