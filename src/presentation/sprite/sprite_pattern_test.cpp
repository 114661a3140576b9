/*
 * Checks the pattern sprites against a four-cell sheet whose "%parts" and "%zoom" metadata are set
 * in SetUp: default filling of open looks, the cell chosen from the states, the fallback for a
 * sheet without metadata, frame rebuilding by size and the cell-rectangle mode. Shown reads the
 * image child's source rect, which is the cell the pattern last selected.
 */
#include "presentation/sprite/sprite_pattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/cdb_node.h"
#include "test_support/sprite_test_env.h"

namespace {

std::vector<int> V(const BgRect& r) { return {r.left, r.top, r.right, r.bottom}; }

class SpritePatternTest : public SpriteSceneTest {
 protected:
  void SetUp() override {
    SpriteSceneTest::SetUp();
    // Four cells of 64 x 32; each cell's pixels hold the cell number in blue.
    sheet = SolidCells(4, 64, 32, [](int i) { return 0xFF000000u | std::uint32_t(i + 1); });
    IGCDBNode* info = sheet->GetInfo();
    SetInfoRect(info, "LayerInfo/%parts/0/rect", BgRect{4, 2, 60, 30});
    SetInfoRect(info, "LayerInfo/%zoom/0/rect", BgRect{100, 8, 120, 20});  // outside the part
    // This one lies inside the part {4,2,60,30}, 8 pixels in on each side.
    SetInfoRect(info, "LayerInfo/%zoom/1/rect", BgRect{12, 10, 52, 22});
    info->GetString("LayerInfo/%zoom/1/option")->Set("FALSE;true");
  }
  void TearDown() override {
    sheet = ref_ptr<IGBg>();
    SpriteSceneTest::TearDown();
  }
  // The image sprite the pattern draws with.
  static VeskSpriteBg* Image(VeskSpritePattern* p) {
    // The image sprite is taken as the pattern's first child, added by Build; the enumeration is
    // closed before it is returned.
    VeskJobEnum* e = p->BeginChildren();
    VeskJob* child = p->NextChild(e);
    p->EndChildren(e);
    return static_cast<VeskSpriteBg*>(child);
  }
  static std::vector<int> Shown(VeskSpritePattern* p) {
    BgRect r{};
    Image(p)->GetSourceRect(&r);
    return V(r);
  }

  ref_ptr<IGBg> sheet;
};

TEST_F(SpritePatternTest, OpenCellIndexesTakeTheirDefaults) {
  struct Case {
    // given is the constructor's argument, expected the looks after the defaults; in the first
    // case on takes off's 0 before disabledOn and onFocus copy on.
    PatternCells given, expected;
  } cases[] = {
      {{0, -1, -1, -1, 3, -1}, {0, 0, 0, 0, 3, 0}},
      {{1, 2, -1, -1, -1, -1}, {1, 2, 1, 2, 1, 2}},
      {{0, 1, 2, 3, 3, 2}, {0, 1, 2, 3, 3, 2}},
  };
  for (const Case& c : cases) {
    ref_ptr<VeskSpritePattern> p(new VeskSpritePattern(sheet.get(), 0, c.given));
    const PatternCells& got = p->GetPatternCells();
    EXPECT_EQ((std::vector<int>{got.off, got.on, got.offFocus, got.onFocus, got.disabled, got.disabledOn}),
              (std::vector<int>{c.expected.off, c.expected.on, c.expected.offFocus, c.expected.onFocus,
                                c.expected.disabled, c.expected.disabledOn}));
  }
}

TEST_F(SpritePatternTest, TheLookFollowsTheStates) {
  // disabled is open and becomes off's cell 0; disabledOn is 2.
  ref_ptr<VeskSpritePattern> p(new VeskSpritePattern(sheet.get(), 0, PatternCells{0, 1, 2, 3, -1, 2}));
  std::int32_t w = 0, h = 0;
  p->GetSize(&w, &h);
  // 56 x 28, the part's width 60 − 4 and height 30 − 2, packed as w * 100 + h.
  EXPECT_EQ(w * 100 + h, 5628);
  EXPECT_EQ(Shown(p.get()), (std::vector<int>{4, 2, 60, 30}));
  struct Case {
    const char* states;
    int cell;
  } cases[] = {
      {"", 0},           // no state name: the cell stays
      {"on|focus", 3},   {"on|focus|disable", 2}, {"off|focus", 2}, {"off", 0},
      {"disable", 0},    {"on", 1},               {"focus", 1},      // no on/off: kept
      {"select", 1},
  };
  for (const Case& c : cases) {
    p->SetStates(c.states);
    p->Update();
    // Cell c's rectangle is the part shifted by c * 64, the cell width.
    const int left = c.cell * 64;
    EXPECT_EQ(Shown(p.get()), (std::vector<int>{left + 4, 2, left + 60, 30})) << c.states;
  }
  p->ShowCell(4);  // beyond the cells: nothing
  p->ShowCell(-1);
  EXPECT_EQ(Shown(p.get()), (std::vector<int>{68, 2, 124, 30}));
  p->ShowCell(2);
  EXPECT_EQ(Shown(p.get()), (std::vector<int>{132, 2, 188, 30}));
}

TEST_F(SpritePatternTest, ASheetWithoutMetadataIsOneCell) {
  ref_ptr<IGBg> plain = NewBg(20, 10);
  // Part 3 has no "%parts" rectangle on this plain picture, so the part falls back to the single
  // cell covering all of 20 x 10.
  ref_ptr<VeskSpritePatternEx> p(new VeskSpritePatternEx(plain.get(), 3, PatternCells{0, 1, -1, -1, -1, -1}, false));
  EXPECT_EQ(Shown(p.get()), (std::vector<int>{0, 0, 20, 10}));
  EXPECT_EQ(p->GetBorders().left, 0);
  p->SetStates("on");  // cell 1 does not exist
  p->Update();
  // ShowCell ignored index 1, so neither a frame nor another rectangle replaced the first cell.
  EXPECT_EQ(Shown(p.get()), (std::vector<int>{0, 0, 20, 10}));
}

TEST_F(SpritePatternTest, FramePatternsRebuildAtTheirSize) {
  ref_ptr<VeskSpritePatternEx> p(new VeskSpritePatternEx(sheet.get(), 0, PatternCells{0, 1, -1, -1, -1, -1}, false));
  // The second "%zoom" rectangle is the one inside the part.
  const FrameBorders& b = p->GetBorders();
  // Zoom {12,10,52,22} inside part {4,2,60,30}: 12 − 4, 10 − 2, 60 − 52 and 30 − 22.
  EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}), (std::vector<int>{8, 8, 8, 8}));
  p->SetStates("on");
  p->Update();
  IGBg* first = nullptr;
  BgRect r{};
  ASSERT_EQ(Image(p.get())->GetImage(&first, &r), S_OK);
  // frame holds the picture for the comparisons below once GetImage's reference is released.
  ref_ptr<IGBg> frame(first, true);
  first->Release();
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 56, 28}));
  // 2 is cell 1's number plus one, so the frame was built from the "on" cell.
  EXPECT_EQ(frame->GetRowTable()[0][0] & 0xFF, 2u);  // cell 1's pixels
  p->Update();  // same cell, same size: kept
  IGBg* again = nullptr;
  Image(p.get())->GetImage(&again, nullptr);
  EXPECT_EQ(again, frame.get());
  again->Release();

  p->SetSize(200, 28);
  p->Update();
  IGBg* grown = nullptr;
  Image(p.get())->GetImage(&grown, &r);
  EXPECT_NE(grown, frame.get());
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 200, 28}));
  // Built with the borders and the option of the "%zoom" rectangle: edges tiled, middle stretched.
  const BgRect cell{68, 2, 124, 30};
  ref_ptr<IGBg> expected = MakeFrameImage(sheet.get(), &cell, 200, 28, FrameBorders{8, 8, 8, 8}, false, true);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(grown->GetRowTable()[y][x], expected->GetRowTable()[y][x]);
  grown->Release();

  p->SetSize(0, 0);  // no picture at that size: nothing shown
  p->Update();
  IGBg* none = nullptr;
  // MakeFrameImage gives no picture at 0 x 0, so the image child is left without one.
  EXPECT_EQ(Image(p.get())->GetImage(&none, nullptr), E_FAIL);
}

TEST_F(SpritePatternTest, CellRectangleModeShowsCells) {
  ref_ptr<VeskSpritePatternEx> p(new VeskSpritePatternEx(sheet.get(), 0, PatternCells{0, 3, -1, -1, -1, -1}, true));
  EXPECT_EQ(p->GetBorders().left, 0);
  p->SetStates("on");
  p->Update();
  // 3 * 64 + 4 = 196: a plain cell rectangle even though the sheet has a "%zoom" layer, and the
  // borders stay 0.
  EXPECT_EQ(Shown(p.get()), (std::vector<int>{196, 2, 252, 30}));
}

}  // namespace
