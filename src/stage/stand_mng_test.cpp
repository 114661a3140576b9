/*
 * Exercises the stand manager through a fixture that provides a manager mng under a stage job,
 * page builders such as NewPage, PutStand and StandNode, and helpers that stage a page, advance
 * frames and look up layers by name. The cases cover reading placements, creating and updating
 * stands, the comparison in each mode, scene detection, mode names, the leave list and clearing.
 */
#include "stage/stand_mng.h"

#include <gtest/gtest.h>

#include "test_support/stand_test_env.h"

namespace {

using StandMngTest = StandSceneTest;

// The children of the stage in order, as (job, order) pairs.
std::vector<std::pair<VeskJob*, std::int32_t>> Children(VeskJob* parent) {
  std::vector<std::pair<VeskJob*, std::int32_t>> out;
  // Walks the stage's children through its enumerator and ends the enumeration with EndChildren
  // after the walk.
  VeskJobEnum* e = parent->BeginChildren();
  while (VeskJob* child = parent->NextChild(e)) out.emplace_back(child, child->GetOrder());
  parent->EndChildren(e);
  return out;
}

TEST(PlaneInfoRead, ItemsOfTheWrongKindKeepTheirDefaults) {
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  PlaneInfo info;
  info.x = 9;
  // A null node resets the x of 9 back to the default.
  ReadPlaneInfo(nullptr, &info);
  EXPECT_TRUE(info == PlaneInfo{});

  node->GetLong("pos")->Set(7);               // not an array
  node->GetLongArray("zoom")->Set(2048, 0);   // second value missing: the array's 0
  node->GetLong("alpha")->Set(0x1FE);         // the low byte
  ReadPlaneInfo(node.get(), &info);
  // Expected: pos at its default (0, 0), alpha 0xFE from 0x1FE, and zoom 2048 and 0 from the
  // array.
  EXPECT_TRUE((info == PlaneInfo{0, 0, 0xFE, 2048, 0}));

  // Now pos is an integer array and alpha is a text, so the position is read while alpha falls
  // back to 255; zoom keeps the node's 2048, 0.
  IGCDBDataLongArray* pos = node->GetLongArray("pos");
  pos->Set(-30, 0);
  pos->Set(40, 1);
  node->GetString("alpha")->Set("12");
  ReadPlaneInfo(node.get(), &info);
  EXPECT_TRUE((info == PlaneInfo{-30, 40, 255, 2048, 0}));
}

// Stands are set out of slot order, with slot 2 used twice, to check the sorted list and each new
// layer's setup in the default mode.
TEST_F(StandMngTest, ANewStandGetsAHiddenLayerBesideTheManagerAndTheListStaysSorted) {
  ref_ptr<IGCDBNode> page = NewPage();
  const struct {
    std::int32_t slot;
    const char* name;
  } order[] = {{5, "mio"}, {2, "aki"}, {7, "rin"}, {2, "kei"}};
  for (const auto& s : order) {
    ref_ptr<VeskSprite> picture = Picture();
    // Each stand carries placement x 30, y 40, alpha 200, leaving zoom at its 4096 default.
    mng->STAND_SET(picture.get(), s.slot, 0, PutStand(page.get(), s.slot, Stand{s.name, "uniform", 1, 30, 40, 200}));
    VeskScLayer* layer = LayerOf(s.name);
    ASSERT_NE(layer, nullptr);
    // The mode is the default stmove, so a new layer starts hidden.
    EXPECT_FALSE(layer->IsVisible());
    EXPECT_EQ(layer->Content(), picture.get());
    EXPECT_EQ(layer->GetParent(), stage.get());
    EXPECT_EQ(layer->GetOrder(), 0);
    EXPECT_TRUE((layer->GetPlaneInfo() == PlaneInfo{30, 40, 200, 4096, 4096}));
  }
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"aki", "kei", "mio", "rin"}));  // equal slots keep their order
  // added_ keeps call order, not slot order.
  EXPECT_EQ(mng->AddedNames(), (std::vector<std::string>{"mio", "aki", "rin", "kei"}));
  EXPECT_EQ(mng->GetSlotOf("rin"), 7);
  // Slot 2 holds both aki and kei; the first in the sorted list wins.
  EXPECT_EQ(mng->GetLayerBySlot(2), LayerOf("aki"));
  // After a frame the stage holds the manager first and one layer per stand, all at order 0.
  FrameAt(10);
  const auto children = Children(stage.get());
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(children[0].first, mng.get());
  for (const auto& c : children) EXPECT_EQ(c.second, 0);

  // In mode "scene" a new stand shows at once; an empty name or a missing node makes nothing.
  mng->SetMode("scene");
  // Slot 9 in mode scene: visible right away.
  mng->STAND_SET(Picture().get(), 9, 0, PutStand(page.get(), 9, Stand{"sae"}));
  EXPECT_TRUE(LayerOf("sae")->IsVisible());
  mng->STAND_SET(Picture().get(), 8, 0, PutStand(page.get(), 8, Stand{""}));
  mng->STAND_SET(Picture().get(), 8, 0, nullptr);
  // Still five entries: the empty name and the null node made none, and slots 3 and 8 hold
  // nothing.
  EXPECT_EQ(mng->Entries().size(), 5u);
  EXPECT_EQ(mng->GetLayerBySlot(3), nullptr);
  EXPECT_EQ(mng->GetLayerBySlot(8), nullptr);
  EXPECT_EQ(mng->GetSlotOf("nobody"), -1);
  EXPECT_EQ(mng->Find("nobody"), nullptr);
  // Marking an unknown name does nothing.
  mng->MarkUsed("nobody");
}

// A face change in the same slot cross-fades over 500 ms, while a slot change ends with the new
// picture shown at once.
TEST_F(StandMngTest, ANewFaceCrossFadesWhileANewSlotShowsAtOnce) {
  ref_ptr<IGCDBNode> page = NewPage();
  ref_ptr<VeskSprite> first = Picture(), second = Picture(), third = Picture();
  mng->STAND_SET(first.get(), 1, 0, PutStand(page.get(), 1, Stand{"aki"}));
  mng->STAND_SET(Picture().get(), 4, 0, PutStand(page.get(), 4, Stand{"mio"}));
  VeskScLayer* layer = LayerOf("aki");
  FrameAt(10);

  // Same slot with new cloth, face and x and a 500 ms fade: the old picture stays as content while
  // the new one comes in.
  mng->STAND_SET(second.get(), 1, 500, PutStand(page.get(), 1, Stand{"aki", "coat", 3, 12, 0}));
  EXPECT_TRUE(layer->IsFading());
  EXPECT_EQ(layer->Content(), first.get());
  EXPECT_EQ(layer->Incoming(), second.get());
  EXPECT_EQ(mng->Find("aki")->cloth, "coat");
  EXPECT_EQ(mng->Find("aki")->face, 3);
  EXPECT_EQ(mng->Find("aki")->planeInfo.x, 12);
  EXPECT_EQ(mng->AddedNames().size(), 2u);  // an update adds no name

  // Moving to slot 6 with another face: no fade remains and third is the content at once.
  mng->STAND_SET(third.get(), 6, 500, PutStand(page.get(), 6, Stand{"aki", "coat", 4}));
  EXPECT_FALSE(layer->IsFading());
  EXPECT_EQ(layer->Content(), third.get());
  EXPECT_EQ(layer->Incoming(), nullptr);
  // The list is re-sorted, so mio's slot 4 now comes before aki's slot 6.
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"mio", "aki"}));
  EXPECT_EQ(mng->GetLayerBySlot(6), layer);
  EXPECT_EQ(mng->GetLayerBySlot(1), nullptr);
}

// Each case: the stands already on the picture (staged from one page), then the comparison of
// the next page in a mode.
TEST_F(StandMngTest, TheComparisonFindsTheChangesOfEachMode) {
  // The staged picture: aki in slot 1 with defaults, and mio in slot 3 with cloth coat, face 2 and
  // x 10.
  const std::vector<std::pair<std::int32_t, Stand>> before = {{1, Stand{"aki"}}, {3, Stand{"mio", "coat", 2, 10, 0}}};
  const struct {
    const char* what;
    const char* mode;
    std::vector<std::pair<std::int32_t, Stand>> next;
    bool change;
  } cases[] = {
      {"same", "stmove", before, false},
      {"same in history", "history", before, false},
      {"same in scene", "scene", before, true},
      {"one gone, one new", "stmove", {{1, Stand{"aki"}}, {5, Stand{"rin"}}}, false},
      {"one gone, one new in history", "history", {{1, Stand{"aki"}}, {5, Stand{"rin"}}}, true},
      {"one gone in history", "history", {{1, Stand{"aki"}}}, true},
      {"one new in history", "history", {before[0], before[1], {5, Stand{"rin"}}}, true},
      {"moved to another slot", "stmove", {{2, Stand{"aki"}}, before[1]}, false},
      {"face", "stmove", {{1, Stand{"aki", "uniform", 2}}, before[1]}, true},
      {"cloth", "stmove", {{1, Stand{"aki", "coat"}}, before[1]}, true},
      {"x", "stmove", {before[0], {3, Stand{"mio", "coat", 2, 11, 0}}}, true},
      {"y", "stmove", {before[0], {3, Stand{"mio", "coat", 2, 10, 1}}}, true},
      {"alpha", "stmove", {before[0], {3, Stand{"mio", "coat", 2, 10, 0, 128}}}, true},
      {"zoom", "stmove", {before[0], {3, Stand{"mio", "coat", 2, 10, 0, 255, 8192}}}, true},
  };
  // Each case starts from a reset manager and a freshly staged old page, so no flag or mark
  // carries over.
  for (const auto& c : cases) {
    mng->Reset();
    ref_ptr<IGCDBNode> old = NewPage(), next = NewPage();
    for (const auto& [slot, s] : before) PutStand(old.get(), slot, s);
    Stage(old.get());
    for (const auto& [slot, s] : c.next) PutStand(next.get(), slot, s);
    // Set after staging, so the staging runs in the default mode and only the comparison uses the
    // case's mode.
    mng->SetMode(c.mode);
    mng->ClearUsed();
    // All ten slots are compared, named or not.
    for (std::int32_t slot = 0; slot < 10; ++slot) mng->ReadStandKey(slot, StandNode(next.get(), slot));
    // In stmove a new name or a stand that is gone is no change and a slot move never is; in
    // history both are changes; in scene everything is.
    EXPECT_EQ(mng->HasSceneChange(), c.change) << c.what;
    // The flag matches the result, since HasSceneChange returns it.
    EXPECT_EQ(mng->IsChanged(), c.change) << c.what;
  }
}

// Counts are of named stands; the old page uses even slots and the new page slots from 0, so only
// the counts matter.
TEST_F(StandMngTest, StandsOnAnEmptyStageOrLeavingItMakeAScene) {
  const struct {
    int before, after;  // named stands; -1: no previous page
    bool scene;
  } cases[] = {{0, 1, true}, {-1, 1, true}, {1, 0, true}, {2, 3, false}, {0, 0, false}, {-1, 0, false}, {3, 3, false}};
  for (const auto& c : cases) {
    ref_ptr<IGCDBNode> old = NewPage(), next = NewPage();
    for (int i = 0; i < c.before; ++i) PutStand(old.get(), i * 2, Stand{"s" + std::to_string(i)});
    for (int i = 0; i < c.after; ++i) PutStand(next.get(), i, Stand{"s" + std::to_string(i)});
    PutStand(old.get(), 9, Stand{""});  // an empty slot counts nothing
    PutStand(next.get(), 9, Stand{""});
    mng->ClearMode();
    // A before of -1 passes no previous page, which counts as zero stands.
    mng->CheckSceneChange(c.before < 0 ? nullptr : old.get(), next.get());
    // For example 0 to 1 and 1 to 0 make a scene, while 2 to 3 and 0 to 0 keep stmove.
    EXPECT_EQ(mng->GetMode(), c.scene ? VeskStandMng::MODE_SCENE : VeskStandMng::MODE_STMOVE) << c.before << "->" << c.after;
  }
  mng->SetMode("history");
  ref_ptr<IGCDBNode> empty = NewPage();
  // No stands on either side: no scene, so history is kept.
  mng->CheckSceneChange(empty.get(), empty.get());
  EXPECT_EQ(mng->GetMode(), VeskStandMng::MODE_HISTORY);
}

// Only exact, case-sensitive names switch the mode; any other text leaves history in place.
TEST_F(StandMngTest, ModesAreNamedExactly) {
  const struct {
    const char* text;
    std::int32_t mode;  // from "history"
  } cases[] = {{"scene", VeskStandMng::MODE_SCENE}, {"stmove", VeskStandMng::MODE_STMOVE},
               {"history", VeskStandMng::MODE_HISTORY}, {"Scene", VeskStandMng::MODE_HISTORY},
               {"scene ", VeskStandMng::MODE_HISTORY},  {"", VeskStandMng::MODE_HISTORY},
               {nullptr, VeskStandMng::MODE_HISTORY}};
  for (const auto& c : cases) {
    // Every case starts from history, so an ignored text shows up as history.
    mng->SetMode("history");
    mng->SetMode(c.text);
    EXPECT_EQ(mng->GetMode(), c.mode) << (c.text ? c.text : "null");
  }
  // ClearMode returns to stmove.
  mng->ClearMode();
  EXPECT_EQ(mng->GetMode(), VeskStandMng::MODE_STMOVE);
}

// Three stands are staged, then a page with only mio, so aki and rin are left without an in-use
// mark.
TEST_F(StandMngTest, UnusedStandsAreListedToLeaveOnce) {
  ref_ptr<IGCDBNode> first = NewPage(), second = NewPage();
  PutStand(first.get(), 1, Stand{"aki"});
  PutStand(first.get(), 2, Stand{"mio"});
  PutStand(first.get(), 3, Stand{"rin"});
  Stage(first.get());
  PutStand(second.get(), 2, Stand{"mio"});
  Stage(second.get());
  // Collecting again keeps each name listed once.
  mng->CollectUnused();
  EXPECT_EQ(mng->RemovalNames(), (std::vector<std::string>{"aki", "rin"}));
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"aki", "mio", "rin"}));  // they stay until their move ends
  EXPECT_TRUE(LayerOf("aki")->IsVisible());                                  // ShowAll(false) of the staging

  // In scene mode collecting again lists nothing new and hides only the layers of the leaving
  // stands.
  mng->SetMode("scene");
  mng->CollectUnused();
  EXPECT_EQ(mng->RemovalNames().size(), 2u);
  EXPECT_FALSE(LayerOf("aki")->IsVisible());
  EXPECT_TRUE(LayerOf("mio")->IsVisible());

  // ShowAll(true) hides every layer, the staying ones too.
  mng->ShowAll(true);
  EXPECT_FALSE(LayerOf("mio")->IsVisible());
}

// Reset empties entries and moves and restores stmove, leaving added_ in place; after the next
// frame only the manager remains on the stage.
TEST_F(StandMngTest, ClearDropsTheEntriesAndTheTreeDropsTheirLayers) {
  ref_ptr<IGCDBNode> page = NewPage();
  PutStand(page.get(), 1, Stand{"aki"});
  PutStand(page.get(), 2, Stand{"mio"});
  Stage(page.get());
  // An explicit move, so Reset has a move to drop.
  mng->SetMove("aki", "0,0|10,0", "100", 2, 0);
  mng->SetMode("scene");
  FrameAt(10);
  // The manager plus two stand layers.
  EXPECT_EQ(Children(stage.get()).size(), 3u);

  mng->Reset();
  EXPECT_TRUE(mng->Entries().empty());
  EXPECT_FALSE(mng->IsMoving());
  EXPECT_EQ(mng->AddedNames().size(), 2u);  // left for the arrangement
  EXPECT_EQ(mng->GetMode(), VeskStandMng::MODE_STMOVE);
  FrameAt(20);
  // Only the manager: the stand layers have left the stage.
  EXPECT_EQ(Children(stage.get()).size(), 1u);
}

}  // namespace
