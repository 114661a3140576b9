/*
 * Checks the list box parts against small generated frame pictures on a test screen. The fixture
 * makes 12 x 12 select and confirm pictures with layer rectangles and a box for each. The tests
 * cover margin reading and rebuilds, highlight and dimming for each combination of item states,
 * picture centring, and the list's focus frame with and without pictures. Each test drives frames
 * with Step and reads drawn pixels or sprite state.
 */
#include "adv/widgets/list_box.h"

#include <gtest/gtest.h>

#include "test_support/avg_widget_test_env.h"

namespace {

// Fill functions for the generated pictures that ignore their argument: opaque red and opaque
// blue.
std::uint32_t Red(int) { return 0xFFFF0000u; }
std::uint32_t Blue(int) { return 0xFF0000FFu; }

// Frame pictures 12 x 12 with the middle 4..8 stretchable; the select frame reaches 2 pixels
// beyond the framed area, the confirm frame 3.
class ListBoxTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    select_ = Picture("test/select.pgx", 1, 12, 12, Red);
    Layer(select_.get(), "%zoom", 0, BgRect{4, 4, 8, 8});
    // 12 minus 10 gives select margins of 2. The confirm picture's {3, 3, 9, 9} gives margins of
    // 3.
    Layer(select_.get(), "%select", 0, BgRect{2, 2, 10, 10});
    confirm_ = Picture("test/confirm.pgx", 1, 12, 12, Blue);
    Layer(confirm_.get(), "%zoom", 0, BgRect{4, 4, 8, 8});
    Layer(confirm_.get(), "%select", 0, BgRect{3, 3, 9, 9});
    selectBox_ = ref_ptr<AvgSelectBox>(new AvgSelectBox(select_.get()));
    confirmBox_ = ref_ptr<AvgSelectBox>(new AvgSelectBox(confirm_.get()));
  }
  void TearDown() override {
    selectBox_.Reset();
    confirmBox_.Reset();
    select_.Reset();
    confirm_.Reset();
    AvgWidgetTest::TearDown();
  }
  static BgSize ImageSize(VeskSpriteBg* sprite) {
    IGBg* image = nullptr;
    BgSize size{0, 0};
    if (SUCCEEDED(sprite->GetImage(&image, nullptr))) {
      image->GetSize(&size.width, &size.height);
      image->Release();
    }
    return size;
  }

  ref_ptr<IGBg> select_, confirm_;
  ref_ptr<AvgSelectBox> selectBox_, confirmBox_;
};

TEST_F(ListBoxTest, BoxReadsMarginsAndRebuildsOnlyOnNewSizes) {
  EXPECT_EQ(selectBox_->Zoom().left, 4);
  EXPECT_EQ(selectBox_->Zoom().right, 4);
  EXPECT_EQ(selectBox_->Select().top, 2);
  EXPECT_EQ(selectBox_->Select().bottom, 2);
  EXPECT_TRUE(selectBox_->Resize(BgSize{40, 20}));
  IGBg* first = selectBox_->GetImage();
  ASSERT_NE(first, nullptr);
  std::int32_t w = 0, h = 0;
  first->GetSize(&w, &h);
  // Width is 40 + 2 + 2 and height is 20 + 2 + 2 from the select margins.
  EXPECT_EQ(w, 44);
  EXPECT_EQ(h, 24);
  EXPECT_FALSE(selectBox_->Resize(BgSize{40, 20}));
  // Asking again for the same size keeps the very same picture object.
  EXPECT_EQ(selectBox_->GetImage(), first);
  EXPECT_TRUE(selectBox_->Resize(BgSize{30, 20}));

  // Without layers: no zoom middle, the frame the whole picture.
  ref_ptr<IGBg> bare = Picture("test/bare.pgx", 1, 8, 6, Red);
  AvgSelectBox plain(bare.get());
  plain.AddRef();
  // With no "%zoom" layer, the stored rectangle is {0, 0, 8, 6}, so its right and bottom equal the
  // picture's size.
  EXPECT_EQ(plain.Zoom().right, 8);
  EXPECT_EQ(plain.Zoom().bottom, 6);
  EXPECT_EQ(plain.Select().left, 0);
  EXPECT_EQ(plain.Select().bottom, 0);
}

TEST_F(ListBoxTest, ItemFramesItselfByItsStates) {
  // Select frame: offset -2, image 44 x 24; confirm frame: offset -3, image 46 x 26.
  enum Frame { NONE, SELECT, CONFIRM };
  const struct {
    const char* states;
    Frame frame;
    bool dimmed;
  } table[] = {
      {"", NONE, false},
      {"focus", NONE, false},
      {"select", SELECT, false},
      {"focus|select", SELECT, false},
      {"confirm", CONFIRM, false},
      {"focus|confirm|select", CONFIRM, false},
      {"disable", NONE, true},
      {"disable|focus", NONE, true},
      {"disable|select", SELECT, true},
      {"disable|confirm|select", CONFIRM, true},
  };
  // Every row starts from "disable|confirm", so the dim box always exists. That is why the DimBox
  // null check holds even for rows that never disable.
  for (const auto& row : table) {
    SCOPED_TRACE(row.states);
    ref_ptr<AvgListParts> item(new AvgListParts(selectBox_.get(), confirmBox_.get()));
    item->SetSize(40, 20);
    root_->AddChild(item.get(), 10);
    // From an earlier state to this one, so that leftovers show.
    item->SetStates("disable|confirm");
    Step(0);
    item->SetStates(row.states);
    Step(16);
    VeskSpriteBg* highlight = item->Highlight();
    EXPECT_EQ(highlight->IsVisible(), row.frame != NONE);
    if (row.frame != NONE) {
      const int margin = row.frame == SELECT ? 2 : 3;
      EXPECT_EQ(highlight->GetPosition()->x, -margin);
      EXPECT_EQ(highlight->GetPosition()->y, -margin);
      // The highlight picture is the 40 x 20 item plus the margin on each side, for example 44 x
      // 24 for select.
      EXPECT_EQ(ImageSize(highlight).width, 40 + 2 * margin);
      EXPECT_EQ(ImageSize(highlight).height, 20 + 2 * margin);
    }
    ASSERT_NE(item->DimBox(), nullptr);
    EXPECT_EQ(item->DimBox()->IsVisible(), row.dimmed);
    // The item leaves the tree and a frame passes before the next row adds a fresh one.
    item->Detach();
    Step(32);
  }
}

TEST_F(ListBoxTest, ItemDimsAndFramesOnScreen) {
  ref_ptr<AvgListParts> item(new AvgListParts(selectBox_.get(), confirmBox_.get()));
  item->SetSize(40, 20);
  item->SetPosition(100, 100, 0);
  ref_ptr<IGBg> picture = Picture("test/item.pgx", 1, 40, 20, [](int) { return 0xFFFFFFFFu; });
  item->SetImage(picture.get());
  item->SetStates("disable");
  root_->AddChild(item.get(), 10);
  Step(0);
  Step(16);
  // The dim box at depth 10 is drawn over the white picture at depth 0. Without confirm or select,
  // (98, 98) outside the item stays black.
  EXPECT_EQ(Pixel(120, 110), 0x808080u);  // white under the half-black dim box
  EXPECT_EQ(Pixel(98, 98), 0u);
  item->SetStates("disable|confirm");
  Step(32);
  DumpScreen("list_box_dimmed_confirmed");
  // The confirm margin is 3, so the frame's first pixel is at 100 - 3 = 97. Pixel 96 lies outside
  // it.
  EXPECT_EQ(Pixel(97, 97), 0x0000FFu);  // the confirm frame, 3 pixels beyond the item
  EXPECT_EQ(Pixel(96, 96), 0u);
}

TEST_F(ListBoxTest, PictureCentredWithHalvesTruncated) {
  const struct {
    int w, h, pw, ph, x, y;
  } table[] = {{40, 20, 10, 10, 15, 5}, {40, 21, 11, 10, 14, 5}, {10, 10, 20, 20, -5, -5}};
  for (const auto& row : table) {
    ref_ptr<AvgListParts> item(new AvgListParts(selectBox_.get(), confirmBox_.get()));
    item->SetSize(row.w, row.h);
    ref_ptr<IGBg> picture = Picture("test/p.pgx", 1, row.pw, row.ph, Red);
    item->SetImage(picture.get());
    root_->AddChild(item.get(), 10);
    Step(0);
    ASSERT_NE(item->PictureSprite(), nullptr);
    EXPECT_EQ(item->PictureSprite()->GetPosition()->x, row.x);
    EXPECT_EQ(item->PictureSprite()->GetPosition()->y, row.y);
    item->SetImage(nullptr);
    // A null picture detaches the picture sprite and drops it.
    EXPECT_EQ(item->PictureSprite(), nullptr);
    item->Detach();
    Step(16);
  }
}

TEST_F(ListBoxTest, FocusFrameDrawsOnlyTheBorderWhileFocused) {
  const BgSize cell{60, 30};
  ref_ptr<AvgList> list(new AvgList(&cell, 1));
  // The select picture also serves as the focus frame, so the frame reaches 2 pixels beyond the
  // list.
  ASSERT_EQ(list->SetupSelection(select_.get(), confirm_.get(), select_.get()), 0);
  list->SetSize(60, 90);
  list->SetPosition(200, 200, 0);
  for (int key = 0; key < 3; ++key) list->AddItem(key, nullptr, 0);
  root_->AddChild(list.get(), 10);
  Step(0);
  EXPECT_EQ(list->FocusFrame()->GetParent(), list.get());
  EXPECT_FALSE(list->FocusFrame()->IsVisible());
  list->TakeFocus();
  Step(16);
  Step(32);
  DumpScreen("list_box_focus_frame");
  EXPECT_TRUE(list->FocusFrame()->IsVisible());
  EXPECT_EQ(Pixel(198, 198), 0xFF0000u);  // top-left corner, 2 beyond the list
  // Bottom-right is 200 + 60 + 2 - 1 = 261 and 200 + 90 + 2 - 1 = 291.
  EXPECT_EQ(Pixel(261, 291), 0xFF0000u);  // bottom-right
  // Only the four border strips are drawn, so the list's middle keeps whatever lies beneath.
  EXPECT_NE(Pixel(230, 245), 0xFF0000u);  // the middle is left alone
  list->ReleaseFocus();
  Step(48);
  EXPECT_FALSE(list->FocusFrame()->IsVisible());
}

TEST_F(ListBoxTest, ListWithoutPicturesShowsNoFrames) {
  const BgSize cell{60, 30};
  ref_ptr<AvgList> list(new AvgList(&cell, 1));
  ASSERT_EQ(list->SetupSelection(nullptr, nullptr, nullptr), 0);
  list->SetSize(60, 90);
  list->AddItem(0, nullptr, 0);
  list->SetCursor(0);
  root_->AddChild(list.get(), 10);
  list->TakeFocus();
  Step(0);
  Step(16);
  // A null frame picture gives a focus frame that is never added to the list, even while the list
  // has focus.
  EXPECT_FALSE(list->FocusFrame()->HasParent());
  ref_ptr<VeskSpriteParts> made;
  list->CreateItem(made, 5, nullptr, cell);
  auto* item = static_cast<AvgListParts*>(made.get());
  item->SetStates("focus|select");
  root_->AddChild(item, 10);
  Step(32);
  // The item's boxes were made from null pictures, so the select state frames it with a picture of
  // width 0.
  EXPECT_EQ(ImageSize(item->Highlight()).width, 0);
}

}  // namespace
