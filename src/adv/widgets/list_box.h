// The game's list box: an engine list whose items frame themselves with a stretchable highlight
// by their list states, and whose whole area gets a focus frame while the list has the focus.
// Frames come from layout pictures: "%zoom" rectangle 0 is the stretchable middle, "%select"
// rectangle 0 the area the frame surrounds (the frame reaches beyond it by the margins).
// Nothing animates; a frame picture is rebuilt only when the size it surrounds changes.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "presentation/widget/list.h"
#include "raster/bg.h"

// One frame picture stretched to the last size asked for. Shared by the items of a list, so
// items of different sizes rebuild it whenever the framed item changes.
class AvgSelectBox : public VeskUnknown<IUnknown> {
 public:
  // Null: an empty picture, which frames nothing.
  explicit AvgSelectBox(IGBg* picture);

  // False when the inner size is the one stored; otherwise rebuilds the frame picture.
  bool Resize(const BgSize& size);
  IGBg* GetImage() { return image_.get(); }
  const BgRect& Zoom() const { return zoom_; }      // left, top, right margin, bottom margin
  const BgRect& Select() const { return select_; }  // the same of the "%select" rectangle

 private:
  ref_ptr<IGBg> source_;
  ref_ptr<IGBg> image_;
  BgSize size_{0, 0};
  BgRect zoom_{0, 0, 0, 0};
  BgRect select_{0, 0, 0, 0};
};

// The border of a frame picture around the sprite's own area; its middle draws nothing, so what
// lies beneath stays visible.
class AvgSelectSprite : public VeskSprite {
 public:
  explicit AvgSelectSprite(IGBg* picture);
  void Update() override;
  AvgSelectBox* Box() { return box_.get(); }

 private:
  ref_ptr<AvgSelectBox> box_;
  ref_ptr<VeskSpriteBg> strips_[4];  // top, bottom, left, right
};

// A list item: its picture centred, a highlight frame by its states, dimmed while disabled.
class AvgListParts : public VeskBasicListItem {
 public:
  AvgListParts(AvgSelectBox* select, AvgSelectBox* confirm);
  void Update() override;
  // A new picture on an item that shows one is stored without being shown: items get theirs
  // once, at creation.
  void SetImage(IGBg* picture) override;

  VeskSpriteBg* Highlight() { return highlight_.get(); }
  VeskSpriteBg* PictureSprite() { return pictureSprite_.get(); }
  VeskSpriteBox* DimBox() { return dim_.get(); }

 protected:
  AvgSelectBox* SelectBox() { return select_.get(); }
  AvgSelectBox* ConfirmBox() { return confirm_.get(); }
  // Frames the item with the box: the highlight shows its picture around the item.
  void FrameWith(AvgSelectBox* box);
  void HideHighlight();
  // After FrameWith or HideHighlight: the visible highlight goes to its place.
  void PlaceHighlight();

 private:
  ref_ptr<VeskSpriteBg> pictureSprite_;
  ref_ptr<VeskSpriteBg> highlight_;
  ref_ptr<AvgSelectBox> confirm_;
  ref_ptr<AvgSelectBox> select_;
  ref_ptr<VeskSpriteBox> dim_;
  BgPoint offset_{0, 0};
};

class AvgList : public VeskBasicList {
 public:
  AvgList(const BgSize* cell, std::int32_t columns);

  // Any picture may be null. Items made before keep the boxes they got. Returns 0.
  HRESULT SetupSelection(IGBg* select, IGBg* confirm, IGBg* frame);
  void Update() override;
  void CreateItem(ref_ptr<VeskSpriteParts>& out, std::int32_t key, IGBg* image, const BgSize& cell) override;

  AvgSelectBox* SelectBox() { return select_.get(); }
  AvgSelectBox* ConfirmBox() { return confirm_.get(); }
  AvgSelectSprite* FocusFrame() { return frame_.get(); }

 private:
  ref_ptr<AvgSelectBox> select_;
  ref_ptr<AvgSelectBox> confirm_;
  ref_ptr<AvgSelectSprite> frame_;
};
