/*
 * Tests the plane's free helpers on in-memory pictures, then the director's plane staging against
 * real files. A fixture writes PNG pictures and packed stand files into a scratch folder and fills
 * the table rows that name them. It then drives ComparePlanes and UpdatePlane with pages built the
 * way the scenario interpreter writes them. Most tests are tables of cases, checked through layer
 * contents, pixel colours, the stand manager's names and the image cache.
 */
#include "stage/picture_plane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "presentation/image/bg_mng.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"
#include "stage/sepia_sprite.h"
#include "stage/stand_mng.h"
#include "stage/stx_packer.h"
#include "stage/stx_sprite.h"
#include "test_support/picture_test_env.h"
#include "test_support/scratch_dir.h"
#include "test_support/stage_test_env.h"
#include "test_support/stand_test_env.h"

namespace {

using PlanePictureTest = SpriteSceneTest;

// Row tables are indexed [y][x]; callers mask off the alpha byte where it does not matter.
std::uint32_t At(IGBg* bg, int x, int y) { return bg->GetRowTable()[y][x]; }

// An 800 × 600 picture in four quadrants of their own colour.
constexpr std::uint32_t kQuadrant[4] = {0x00A00000, 0x0000A000, 0x000000A0, 0x00A0A000};
// The quadrant index is 2 for the lower half plus 1 for the right half, so (410, 5) is
// kQuadrant[1] and (5, 300) is kQuadrant[2].
ref_ptr<IGBg> Quadrants() {
  ref_ptr<IGBg> bg = CreateBlankBg(800, 600, false, false);
  EXPECT_TRUE(bg);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) bg->GetRowTable()[y][x] = kQuadrant[(y >= 300) * 2 + (x >= 400)];
  return bg;
}

// PlaneInfo reads {x, y, alpha, zoomX, zoomY} here, as the alpha check and the moved cases show.
// "half size" puts the 400 × 300 stretch at (200, 150), so (199, 149) is blank and (600, 450) lies
// just past it. "moved up" shifts the boundary from row 300 to 280 and leaves the bottom 20 rows
// blank.
TEST_F(PlanePictureTest, PicturesAreRedrawnOnlyWhenScaledOrShifted) {
  const struct {
    const char* what;
    PlaneInfo info;
    double z;
    bool shift;
    bool redrawn;
    std::vector<std::pair<std::pair<int, int>, std::uint32_t>> pixels;  // of the shown picture
  } cases[] = {
      {"plain", {0, 0, 200, 4096, 4096}, 1.0, true, false, {}},
      {"background moved", {50, 0, 255, 4096, 4096}, 1.0, false, false, {}},
      {"event picture moved", {10, 0, 255, 4096, 4096}, 1.0, true, true,
       {{{9, 5}, 0}, {{10, 5}, kQuadrant[0]}, {{409, 5}, kQuadrant[0]}, {{410, 5}, kQuadrant[1]}}},
      {"moved up", {0, -20, 255, 4096, 4096}, 1.0, true, true, {{{5, 279}, kQuadrant[0]}, {{5, 280}, kQuadrant[2]}, {{5, 580}, 0}}},
      {"half size", {0, 0, 255, 2048, 2048}, 1.0, true, true,
       {{{199, 149}, 0}, {{210, 160}, kQuadrant[0]}, {{590, 440}, kQuadrant[3]}, {{600, 450}, 0}}},
      {"factor two", {0, 0, 255, 4096, 4096}, 2.0, true, true, {{{10, 10}, kQuadrant[0]}, {{790, 590}, kQuadrant[3]}}},
      {"background zoomed and moved", {-400, 0, 255, 4096, 4096}, 0.5, false, true,
       {{{50, 200}, kQuadrant[1]}, {{150, 400}, kQuadrant[3]}, {{201, 300}, 0}, {{100, 149}, 0}}},
  };
  // In "background zoomed and moved" the 400 × 300 stretch sits at x 400 - 400 - 200 = -200 and y
  // 150. It covers x -200 to 199 and rows 150 to 449, so (50, 200) comes from the original (500,
  // 100), top right.
  for (const auto& c : cases) {
    // Each case starts from a fresh quadrant picture so that earlier redraws cannot leak into it.
    ref_ptr<IGBg> original = Quadrants();
    ref_ptr<VeskSpriteBg> sprite(new VeskSpriteBg());
    sprite->SetImage(original.get());
    PlacePlanePicture(sprite.get(), c.info, c.z, c.shift);
    EXPECT_EQ(sprite->GetAlpha(), c.info.alpha) << c.what;
    IGBg* shown = nullptr;
    ASSERT_EQ(sprite->GetImage(&shown, nullptr), S_OK);
    ref_ptr<IGBg> hold(shown);
    shown->Release();
    // A picture left as it is stays the very object that was passed in; a redrawn one is a new
    // picture.
    EXPECT_EQ(shown != original.get(), c.redrawn) << c.what;
    std::int32_t w = 0, h = 0;
    shown->GetSize(&w, &h);
    EXPECT_EQ(w, 800) << c.what;
    EXPECT_EQ(h, 600) << c.what;
    // Image sprites get no transform matrix: they are changed by redrawing, never by scaling.
    EXPECT_EQ(sprite->GetMatrix(), nullptr) << c.what;
    for (const auto& [xy, colour] : c.pixels) EXPECT_EQ(At(shown, xy.first, xy.second) & 0xFFFFFF, colour) << c.what << " " << xy.first << "," << xy.second;
  }
}

TEST_F(PlanePictureTest, OtherSpritesAreScaledAboutTheirCentre) {
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
  box->SetSize(100, 50);
  // Zooms 8192 and 4096 times 1.5 give scales 3.0 and 1.5 about the 100 × 50 box's centre, so its
  // corner (0, 0) maps to (50 - 150, 25 - 37.5).
  PlacePlanePicture(box.get(), PlaneInfo{0, 0, 128, 8192, 4096}, 1.5, true);
  EXPECT_EQ(box->GetAlpha(), 128);
  ASSERT_NE(box->GetMatrix(), nullptr);
  EXPECT_EQ(box->ResolveOrigin()->x, 50);
  EXPECT_EQ(box->ResolveOrigin()->y, 25);
  Vec3f corner{0, 0, 0}, out{};
  TransformPoint(&out, box->GetMatrix(), &corner);
  EXPECT_FLOAT_EQ(out.x, 50 - 50 * 3.0f);
  EXPECT_FLOAT_EQ(out.y, 25 - 25 * 1.5f);
}

// The margins of the picture are cut away before the blur: only the centre's colour remains,
// through the filter's tone curve (100 becomes 105).
TEST_F(PlanePictureTest, TheBlurredBackgroundKeepsTheCentreOnly) {
  ref_ptr<IGBg> bg = NewBg(80, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool centre = x >= 9 && x < 71 && y >= 6 && y < 54;  // 80 · 3/26 = 9.2, 60 · 3/26 = 6.9
      bg->GetRowTable()[y][x] = centre ? 0xFF646464 : 0xFFFF0000;
    }
  ref_ptr<IGBg> blurred = MakeBlurredPicture(bg.get());
  ASSERT_TRUE(blurred);
  std::int32_t w = 0, h = 0;
  blurred->GetSize(&w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  // Samples every 7 pixels across the whole 80 × 60 result, corners included, where the red margin
  // would show had it been kept.
  for (int y = 0; y < 60; y += 7)
    for (int x = 0; x < 80; x += 7) EXPECT_EQ(At(blurred.get(), x, y) & 0xFFFFFF, 0x696969u) << x << "," << y;
  // A width of 1 halves to 0 and gives nothing, and a null picture gives nothing too.
  EXPECT_FALSE(MakeBlurredPicture(NewBg(1, 40).get()));
  EXPECT_FALSE(MakeBlurredPicture(nullptr));
}

TEST_F(PlanePictureTest, TheLetterboxHasOpaqueBarsAndAClearMiddle) {
  ref_ptr<IGBg> bars = MakeLetterboxPicture();
  ASSERT_TRUE(bars);
  // The bars picture has alpha, so the clear middle reads as 0 in all four bytes.
  EXPECT_TRUE(bars->HasAlpha());
  const struct {
    int x, y;
    std::uint32_t pixel;
  } cases[] = {{0, 0, 0xFF000000}, {799, 74, 0xFF000000}, {0, 75, 0}, {400, 300, 0}, {799, 524, 0}, {0, 525, 0xFF000000}, {799, 599, 0xFF000000}};
  // Rows 74/75 and 524/525 are the inner edges of the two bars.
  for (const auto& c : cases) EXPECT_EQ(At(bars.get(), c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST(PlaneOverlayText, FieldsAndDefaults) {
  const struct {
    const char* text;
    PlaneOverlay expected;
  } cases[] = {
      {"sys/ov.png", {"sys/ov.png", 0, 0, 255}},
      {"ov.png,10", {"ov.png", 10, 0, 255}},
      {"ov.png, 10,  -20 ,128", {"ov.png", 10, -20, 128}},
      {"ov.png,1,2,", {"ov.png", 1, 2, 255}},
      {"ov.png,,7", {"ov.png", 0, 7, 255}},
      {"ov.png,abc,5", {"ov.png", 0, 5, 255}},
      {"ov.png,1,2,3,4", {"ov.png", 1, 2, 3}},
      {" ov.png ,3", {" ov.png ", 3, 0, 255}},
      {"", {"", 0, 0, 255}},
      {"\x95\x5C.png,4", {"\x95\x5C.png", 4, 0, 255}},
  };
  // The cases cover a lone file, partial and spaced fields, a trailing comma, an empty field,
  // non-digits, extra fields, blanks kept around the file name, empty text and a double-byte file
  // name.
  for (const auto& c : cases) {
    const PlaneOverlay o = ParseOverlay(c.text);
    EXPECT_EQ(o.file, c.expected.file) << c.text;
    EXPECT_EQ(o.x, c.expected.x) << c.text;
    EXPECT_EQ(o.y, c.expected.y) << c.text;
    EXPECT_EQ(o.alpha, c.expected.alpha) << c.text;
  }
}

TEST(PlaneFileNames, SuffixesAndLargeStands) {
  const struct {
    const char* file;
    const char* suffix;
    const char* expected;
  } suffixes[] = {{"a.pgx", "_b", "a_b.pgx"}, {"cg/ev.01.png", "_n", "cg/ev.01_n.png"}, {"noext", "_b", "noext"}, {"a.pgx", "", "a.pgx"}};
  // A name without a dot and an empty suffix both come back unchanged.
  for (const auto& c : suffixes) EXPECT_EQ(InsertViewSuffix(c.file, c.suffix), c.expected) << c.file;
  const struct {
    const char* path;
    const char* expected;
  } large[] = {{"pic/st/a.stx", "pic/st/l_a.stx"},
               {"pic\\st\\a.stx", "pic\\st/l_a.stx"},
               {"a.stx", "l_a.stx"},
               {"pic/\x95\x5C.stx", "pic/l_\x95\x5C.stx"},  // the second byte of a character is no separator
               {"pic/st/", "pic/st/l_"}};
  // The last case shows that a path ending in a separator gets "l_" as its whole file name.
  for (const auto& c : large) EXPECT_EQ(LargeStandPath(c.path), c.expected) << c.path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The director's picture plane over pictures and character files in a scratch folder.

namespace {

// An empty SetupText override keeps the director out of its text setup during these tests.
class EngineDirector : public VeskScDirector {
 public:
  void SetupText() override {}
};

class PicturePlaneTest : public StageSceneTest {
 protected:
  // Colours of the test pictures.
  static constexpr std::uint32_t kBg1 = 0xFF102030, kBg2 = 0xFF405060, kCg = 0xFF706050, kCgB = 0xFF90A0B0,
                                 kOverlay = 0xFFC0C0C0, kBody = 0xFF2040A0, kLargeBody = 0xFFA04020, kFace = 0xFFE0E000;

  // InstallImageClasses runs before the base SetUp. The picture modules come from the folder named
  // by VESK_MODULE_DIR, and the image manager is registered as SID_BgMng so that GetBlurredBg
  // finds its cache.
  void SetUp() override {
    InstallImageClasses();
    StageSceneTest::SetUp();
    const char* dir = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(dir, nullptr) << "VESK_MODULE_DIR names the module folder";
    for (const char* name : {"/cipher.so", "/picture.so"})
      ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(dir) + name).c_str()), S_OK) << name;
    ASSERT_EQ(CreateByClassId(CLSID_VeskBgMng, images_), S_OK);
    GetInterfaceMng()->RegisterInstance(SID_BgMng, images_.get());
    ASSERT_TRUE(scratch_.Ready());
    std::filesystem::create_directories("pic/st");
    std::filesystem::create_directories("pic/sys");
    WritePicture("pic/bg1.png", 8, 6, kBg1);
    WritePicture("pic/bg2.png", 8, 6, kBg2);
    WritePicture("pic/ev.png", 8, 6, kCg);
    WritePicture("pic/ev_b.png", 8, 6, kCgB);
    WritePicture("pic/ov.png", 10, 4, kOverlay);
    WriteStand("pic/st/aki.stx", kBody);
    // Only aki also has a large file, with its own body colour, so a test can tell which file a
    // stand came from.
    WriteStand("pic/st/l_aki.stx", kLargeBody);
    WriteStand("pic/st/mio.stx", kBody);
    IGCDBNode* table = player_->GetTableDB();
    ASSERT_NE(table, nullptr);
    table->GetString("bg/1/filename")->Set("bg1.png");
    table->GetString("bg/1/defzoom")->Set("1.000000");
    table->GetString("bg/2/filename")->Set("bg2.png");
    table->GetString("cg/5/filename")->Set("ev.png");
    table->GetString("cg/5/defzoom")->Set("1.000000");
    // rin names a file that is never written, which triggers the load warning. Every stand maps
    // faces 1 to 3 of "uniform" to 1 and has "uniform" as its default cloth.
    for (const char* id : {"aki", "mio", "rin"}) {
      const std::string row = std::string("stand/") + id;
      table->GetString((row + "/stx").c_str())->Set(id == std::string("rin") ? "st/none.stx" : (std::string("st/") + id + ".stx").c_str());
      table->GetString((row + "/default_cloth").c_str())->Set("uniform");
      for (int face = 1; face <= 3; ++face) table->GetLong((row + "/face_map/uniform/" + std::to_string(face)).c_str())->Set(1);
    }
    // The director is started, given the player and a plain text window, and then a single Step
    // runs before any page is staged.
    director_ = ref_ptr<EngineDirector>(new EngineDirector());
    director_->Start();
    director_->Init(player_.get());
    window_ = ref_ptr<PlainTextWindow>(new PlainTextWindow());
    director_->SetTextWindow(window_.get());
    Step();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp and unregisters the image manager before
    // releasing it.
    director_->Shutdown();
    director_->Stop();
    Step();
    director_.Reset();
    window_.Reset();
    GetInterfaceMng()->RegisterInstance(SID_BgMng, nullptr);
    images_.Reset();
    StageSceneTest::TearDown();
  }

  static void WriteFile(const char* path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  static void WritePicture(const char* path, std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
    WriteFile(path, PngFile(w, h, std::vector<std::uint32_t>(std::size_t(w) * h, colour), true));
  }
  // A 4 × 8 stand: a body of one colour, face 1 a 2 × 2 face at (1, 1).
  static void WriteStand(const char* path, std::uint32_t body) {
    const std::map<std::string, Bytes> files = {
        {"body.png", PngFile(4, 8, std::vector<std::uint32_t>(32, body), true)},
        {"face.png", PngFile(2, 2, std::vector<std::uint32_t>(4, kFace), true)}};
    // body.png is the base for the cloth "uniform", and face.png is face 1, placed at rect (1,
    // 1)-(3, 3) over it.
    const std::string description =
        R"({"rect": [0, 0, 4, 8], "faces": {"1": 0},
            "bases": {"0": {"cloth": {"uniform": ["body"]}, "face": {"1": ["face"]}}},
            "layers": {"body": {"file": "body.png", "rect": [0, 0, 4, 8]},
                       "face": {"file": "face.png", "rect": [1, 1, 3, 3]}}})";
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    std::string error;
    // PackStx asks for each file by name, and the lambda serves it from the map.
    ASSERT_TRUE(PackStx(description, [&](const std::string& name, std::vector<std::uint8_t>& bytes) {
      bytes = files.at(name);
      return true;
    }, out.get(), error)) << error;
    // The packed stream is read back from its start and written out as the stand file.
    Bytes bytes(static_cast<std::size_t>(out->GetSize()));
    out->Seek(0);
    out->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    WriteFile(path, bytes);
  }

  // A page's plane, written as the scenario interpreter writes it.
  struct Plane {
    std::int32_t cg = 0;
    std::string suffix;
    PlaneInfo cgInfo;
    std::int32_t bg = 0;
    PlaneInfo bgInfo;
    std::vector<std::pair<std::int32_t, StandSceneTest::Stand>> stands;
    std::string overlay;
    std::int32_t zoom = 0;
    std::int32_t hide = 0;
  };
  static void PutPlaneInfo(IGCDBNode* node, const PlaneInfo& info) {
    // pos and zoom go into two-element arrays and alpha into a long.
    IGCDBDataLongArray* pos = node->GetLongArray("pos");
    pos->Set(info.x, 0);
    pos->Set(info.y, 1);
    node->GetLong("alpha")->Set(info.alpha);
    IGCDBDataLongArray* zoom = node->GetLongArray("zoom");
    zoom->Set(info.zoomX, 0);
    zoom->Set(info.zoomY, 1);
  }
  // The suffix item is written only when set, so a page without one reads the default empty
  // suffix; stands are written through StandSceneTest::PutStand.
  static ref_ptr<IGCDBNode> Page(const Plane& p) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    IGCDBNode* plane = page->GetNode("plane");
    plane->GetLong("cg/no")->Set(p.cg);
    if (!p.suffix.empty()) plane->GetString("cg/view_postfix")->Set(p.suffix.c_str());
    PutPlaneInfo(plane->GetNode("cg/plane_info"), p.cgInfo);
    plane->GetLong("bg/no")->Set(p.bg);
    PutPlaneInfo(plane->GetNode("bg/plane_info"), p.bgInfo);
    for (const auto& [slot, stand] : p.stands) StandSceneTest::PutStand(page.get(), slot, stand);
    plane->GetString("overlap/name")->Set(p.overlay.c_str());
    plane->GetLong("zoom/mode")->Set(p.zoom);
    page->GetLong("page_setting/window/hide")->Set(p.hide);
    return page;
  }
  VeskScLayer* Layer(const char* name) { return dynamic_cast<VeskScLayer*>(director_->GetLayer(name)); }
  // The picture an image sprite shows, or null.
  static IGBg* Shown(VeskSprite* sprite) {
    auto* image = dynamic_cast<VeskSpriteBg*>(sprite);
    IGBg* out = nullptr;
    if (!image || FAILED(image->GetImage(&out, nullptr))) return nullptr;
    out->Release();  // the sprite keeps it
    return out;
  }
  // A null picture reads as 0, so a test can compare pixels of an empty layer.
  static std::uint32_t Pixel(IGBg* bg, int x, int y) { return bg ? bg->GetRowTable()[y][x] : 0; }
  // The warning boxes shown, in UTF-8.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : platform::headless::MessageBoxes()) texts.push_back(platform::ToUtf8(box.text));
    return texts;
  }
  // The names the stand manager holds, in its own order.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const StandEntry& e : director_->GetStandMng()->Entries()) names.push_back(e.name);
    return names;
  }

  platform::ScratchDir scratch_{true};
  ref_ptr<IGBgMng> images_;
  ref_ptr<EngineDirector> director_;
  ref_ptr<PlainTextWindow> window_;
};

using S = StandSceneTest::Stand;

// Each case stages the previous page first, so that the stand manager holds its stands.
TEST_F(PicturePlaneTest, ComparePlanesFindsExactlyTheChanges) {
  // S takes name, cloth, face, x and y in that order, as the stands used in these tests show.
  const Plane room{.bg = 1, .stands = {{1, S{"aki"}}, {3, S{"mio", "uniform", 2}}}};
  Plane moved = room;
  moved.bgInfo.x = 50;
  Plane faced = room;
  faced.stands[0].second.face = 2;
  Plane placed = room;
  placed.stands[1].second.x = 12;
  Plane swapped = room;
  // Slot 3 leaves and slot 5 arrives with another stand; the stand manager sees this as a slide,
  // not a scene change.
  swapped.stands[1] = {5, S{"rin"}};
  Plane zoomed = room;
  zoomed.zoom = 1;
  Plane hidden = room;
  hidden.hide = 1;
  const Plane event{.cg = 5, .bg = 1};
  Plane eventB = event;
  eventB.suffix = "_b";
  Plane eventMoved = event;
  eventMoved.cgInfo.x = 10;
  // A first page raises CG even without an event picture, and BG and STAND because its zoom 0
  // differs from the -1 of no page. An event picture hides the background and the stands from the
  // comparison, so only CG is raised.
  const struct {
    const char* what;
    const Plane* previous;
    Plane page;
    std::int32_t flags;
  } cases[] = {
      {"first page", nullptr, room, PLANE_CG | PLANE_BG | PLANE_STAND},
      {"first page with an overlay", nullptr, Plane{.bg = 1, .overlay = "#sep"}, PLANE_CG | PLANE_BG | PLANE_STAND | PLANE_OVERLAY},
      {"first page with an event picture", nullptr, event, PLANE_CG},
      {"the same page", &room, room, 0},
      {"background moved", &room, moved, PLANE_BG},
      {"another background", &room, Plane{.bg = 2, .stands = room.stands}, PLANE_BG},
      {"a face", &room, faced, PLANE_STAND},
      {"a stand placed anew", &room, placed, PLANE_STAND},
      {"one stand out, one in: they slide", &room, swapped, 0},
      {"zoom mode", &room, zoomed, PLANE_BG | PLANE_STAND},
      {"window to hide", &room, hidden, PLANE_WINDOW},
      {"overlay", &room, Plane{.bg = 1, .stands = room.stands, .overlay = "ov.png,10"}, PLANE_OVERLAY},
      {"event picture over the room", &room, event, PLANE_CG},
      {"the same event picture", &event, event, 0},
      {"another view of it", &event, eventB, PLANE_CG},
      {"it moved", &event, eventMoved, PLANE_CG},
      {"back from the event picture", &event, room, PLANE_CG | PLANE_BG},
  };
  // Resetting the stand manager keeps stands from an earlier case out of the comparison; the
  // previous page is staged as a first page.
  for (const auto& c : cases) {
    director_->GetStandMng()->Reset();
    ref_ptr<IGCDBNode> previous = c.previous ? Page(*c.previous) : ref_ptr<IGCDBNode>();
    if (previous) director_->UpdatePlane(previous.get(), nullptr, 0);
    ref_ptr<IGCDBNode> page = Page(c.page);
    EXPECT_EQ(director_->ComparePlanes(page.get(), previous.get()), c.flags) << c.what;
  }
  // Replaying the backlog the window is left alone.
  player_->GetLocalDB()->GetLong("/system/history/active")->Set(1);
  // While the history is active, hide on a visible window is ignored.
  EXPECT_EQ(director_->ComparePlanes(Page(hidden).get(), Page(hidden).get()), 0);
  // Once the window is hidden by hand, a page with hide 0 asks to show it again.
  window_->SetVisible(false);
  player_->GetLocalDB()->GetLong("/system/history/active")->Set(0);
  EXPECT_EQ(director_->ComparePlanes(Page(room).get(), Page(room).get()), PLANE_WINDOW);
}

TEST_F(PicturePlaneTest, AFirstPageStagesEveryLayer) {
  ref_ptr<IGCDBNode> page =
      Page(Plane{.bg = 1, .stands = {{1, S{"aki"}}, {3, S{"mio", "default", 1, 20, 30}}}, .overlay = "ov.png,10"});
  EXPECT_EQ(director_->UpdatePlane(page.get(), nullptr, 0), PLANE_CG | PLANE_BG | PLANE_STAND | PLANE_OVERLAY);
  // bg 1 has factor 1.0 and no offset, so the layer shows the loaded picture itself, not a redrawn
  // copy.
  EXPECT_EQ(Shown(Layer("bg")->Content()), director_->LoadBgPicture(1).get());
  EXPECT_EQ(Pixel(Shown(Layer("bg")->Content()), 0, 0), kBg1);
  EXPECT_EQ(Layer("cg")->Content(), nullptr);
  for (const char* name : {"st1", "st3"}) {
    auto* stand = dynamic_cast<VeskStxSprite*>(Layer(name)->Content());
    ASSERT_NE(stand, nullptr) << name;
    EXPECT_EQ(Pixel(stand->Picture().picture.GetRaw(), 0, 0), kBody) << name;
    EXPECT_EQ(Pixel(stand->Picture().picture.GetRaw(), 1, 1), kFace) << name;
  }
  EXPECT_EQ(Layer("st3")->GetPlaneInfo().x, 20);
  EXPECT_EQ(Layer("st3")->GetPlaneInfo().y, 30);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"aki", "mio"}));
  VeskSprite* overlay = Layer("ov")->Content();
  EXPECT_EQ(Pixel(Shown(overlay), 0, 0), kOverlay);
  EXPECT_EQ(overlay->GetPosition()->x, 400 + 10 - 5);  // centred: the 10 x 4 picture's origin is (5, 2)
  EXPECT_EQ(overlay->GetPosition()->y, 300 - 2);
  EXPECT_EQ(overlay->GetAlpha(), 255);
  // Staging without an event picture marks no cg as seen.
  EXPECT_EQ(ReadDbLong(player_->GetGlobalDB(), "/cg/5"), 0);

  // The same page again changes nothing but the overlay, which is made anew.
  ref_ptr<IGCDBNode> again = Page(Plane{.bg = 1, .stands = {{1, S{"aki"}}, {3, S{"mio", "default", 1, 20, 30}}}, .overlay = "ov.png,10"});
  VeskSprite* aki = Layer("st1")->Content();
  // The stands keep their sprites and the background does not fade. The result is 0 because the
  // overlay text is unchanged, even though the overlay's layer content is made again.
  EXPECT_EQ(director_->UpdatePlane(again.get(), page.get(), 700), 0);
  EXPECT_EQ(Layer("st1")->Content(), aki);
  EXPECT_FALSE(Layer("bg")->IsFading());
}

TEST_F(PicturePlaneTest, AnEventPictureCoversTheRoomAndIsMarkedSeen) {
  ref_ptr<IGCDBNode> room = Page(Plane{.bg = 1, .stands = {{1, S{"aki"}}, {3, S{"mio"}}}});
  director_->UpdatePlane(room.get(), nullptr, 0);
  ref_ptr<IGCDBNode> event = Page(Plane{.cg = 5, .suffix = "_b", .bg = 1, .stands = {{1, S{"aki"}}}});
  // With a 500 ms fade the event picture waits as the cg layer's incoming content, while the
  // background fades to nothing.
  EXPECT_EQ(director_->UpdatePlane(event.get(), room.get(), 500), PLANE_CG);
  VeskSprite* picture = Layer("cg")->Incoming();
  // With no offset and no zoom, the layer shows the loaded _b picture itself.
  EXPECT_EQ(Shown(picture), director_->LoadCgPicture(5, false, "_b").get());  // placed as it is
  EXPECT_EQ(Pixel(Shown(picture), 0, 0), kCgB);
  EXPECT_EQ(ReadDbLong(player_->GetGlobalDB(), "/cg/5"), 1);
  EXPECT_TRUE(Layer("bg")->IsFading());
  EXPECT_EQ(Layer("bg")->Incoming(), nullptr);
  EXPECT_FALSE(Layer("st1")->IsVisible());
  // Both of the room's stands are queued for removal, though the event page names aki in slot 1.
  EXPECT_EQ(director_->GetStandMng()->RemovalNames(), (std::vector<std::string>{"aki", "mio"}));

  // Moved: drawn into a blank picture of its size about the screen's centre, which leaves
  // nothing of so small a picture in view.
  ref_ptr<IGCDBNode> moved = Page(Plane{.cg = 5, .cgInfo = {10, 0, 200, 4096, 4096}, .bg = 1});
  // x 10 on an 8 × 6 picture places it at 400 + 10 - 4 = 406 inside an 8 × 6 blank, far outside,
  // so (0, 0) stays blank.
  EXPECT_EQ(director_->UpdatePlane(moved.get(), event.get(), 0), PLANE_CG);
  IGBg* redrawn = Shown(Layer("cg")->Content());
  EXPECT_NE(redrawn, director_->LoadCgPicture(5, false, nullptr).get());
  EXPECT_EQ(Pixel(redrawn, 0, 0), 0u);
  EXPECT_EQ(Layer("cg")->Content()->GetAlpha(), 200);
}

TEST_F(PicturePlaneTest, ZoomModeShowsOneLargeStandOverTheBlurredBackgroundBetweenBars) {
  ref_ptr<IGCDBNode> room = Page(Plane{.bg = 1, .stands = {{1, S{"aki"}}, {3, S{"mio"}}}});
  director_->UpdatePlane(room.get(), nullptr, 0);
  // aki moves to slot 0 and mio stays in slot 3, but zoom mode shows only slot 0.
  ref_ptr<IGCDBNode> zoomed = Page(Plane{.bg = 1, .stands = {{0, S{"aki"}}, {3, S{"mio"}}}, .zoom = 1});
  // The zoom change raises BG and STAND, and the #obi written into the zoomed page raises OVERLAY
  // against the room's empty overlay.
  EXPECT_EQ(director_->UpdatePlane(zoomed.get(), room.get(), 0), PLANE_BG | PLANE_STAND | PLANE_OVERLAY);
  EXPECT_EQ(ReadDbString(zoomed.get(), "plane/overlap/name"), "#obi");
  auto* aki = dynamic_cast<VeskStxSprite*>(Layer("st0")->Content());
  ASSERT_NE(aki, nullptr);
  // Zoom mode loads the large l_aki.stx.
  EXPECT_EQ(Pixel(aki->Picture().picture.GetRaw(), 0, 0), kLargeBody);
  EXPECT_EQ(director_->GetStandMng()->RemovalNames(), std::vector<std::string>{"mio"});
  IGBg* cached = nullptr;
  // The level-1 blur of bg 1 sits in the image cache under its key, and it is what the bg layer
  // shows.
  ASSERT_EQ(images_->FindInCache("boke_bg:1:1", &cached), S_OK);
  cached->Release();
  EXPECT_EQ(Shown(Layer("bg")->Content()), cached);
  IGBg* bars = Shown(Layer("ov")->Content());
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(Pixel(bars, 0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(bars, 0, 300), 0u);

  // Back out of zoom mode: the bars go with the page's empty overlay; the blurred background
  // stays cached for the next time.
  ref_ptr<IGCDBNode> back = Page(Plane{.bg = 1, .stands = {{1, S{"aki"}}}});
  // The zoomed page's data holds #obi, so the back page's empty overlay counts as a change and
  // clears the layer.
  EXPECT_EQ(director_->UpdatePlane(back.get(), zoomed.get(), 0), PLANE_BG | PLANE_STAND | PLANE_OVERLAY);
  EXPECT_EQ(Layer("ov")->Content(), nullptr);
  EXPECT_EQ(Shown(Layer("bg")->Content()), director_->LoadBgPicture(1).get());
  EXPECT_EQ(Shown(director_->GetBlurredBg(1, 1).get()), cached);
  EXPECT_EQ(Shown(director_->GetBlurredBg(1, 2).get()) == cached, false);  // each level its own entry
}

TEST_F(PicturePlaneTest, StandPicturesFromTheTable) {
  // Earlier message boxes are cleared so that only this test's warning is checked.
  platform::headless::ClearMessageBoxes();
  const struct {
    const char* what;
    const char* id;
    const char* cloth;
    std::int32_t face, zoom;
    bool made;
    std::uint32_t body;  // 0: nothing composed
  } cases[] = {
      {"plain", "mio", "uniform", 1, 0, true, kBody},
      {"default cloth", "mio", "default", 2, 0, true, kBody},
      {"no large file", "mio", "uniform", 1, 1, true, kBody},
      {"large file", "aki", "uniform", 1, 2, true, kLargeBody},
      {"face not in the map", "aki", "uniform", 9, 0, true, 0},
      {"cloth not in the map", "aki", "coat", 1, 0, true, 0},
      {"no row", "nobody", "uniform", 1, 0, true, 0},
      {"file missing", "rin", "uniform", 1, 0, false, 0},
  };
  // mio has no large file, so zoom 1 falls back to the normal one. Face 9, cloth "coat" and an
  // unknown id each give a sprite with no body. rin's missing file gives no sprite and one warning
  // box.
  for (const auto& c : cases) {
    ref_ptr<VeskSprite> sprite = director_->CreateStandSprite(c.id, c.cloth, c.face, c.zoom, 0);
    EXPECT_EQ(bool(sprite), c.made) << c.what;
    if (!sprite) continue;
    auto* stand = dynamic_cast<VeskStxSprite*>(sprite.get());
    ASSERT_NE(stand, nullptr) << c.what;
    EXPECT_EQ(Pixel(stand->Picture().picture.GetRaw(), 0, 0), c.body) << c.what;
  }
  // The single warning names the normal path; mio's missing large file produced no warning.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"STXファイルがオープンできません(pic/st/none.stx)"});

  // On the plane the slot gets a layer without a picture.
  ref_ptr<IGCDBNode> page = Page(Plane{.bg = 1, .stands = {{2, S{"rin"}}}});
  // Slot 2 still gets its layer, even though no stand sprite could be made.
  director_->UpdatePlane(page.get(), nullptr, 0);
  ASSERT_NE(Layer("st2"), nullptr);
  EXPECT_EQ(Layer("st2")->Content(), nullptr);
}

TEST_F(PicturePlaneTest, Overlays) {
  const struct {
    const char* text;
    std::int32_t zoom;
    const char* kind;  // "sepia", "image", "none", "kept"
    std::int32_t x, y, alpha;
  } cases[] = {
      {"ov.png", 0, "image", 395, 298, 255},
      {"ov.png, 10, -20, 128", 0, "image", 405, 278, 128},
      {"#sep", 0, "sepia", 0, 0, 255},
      {"#mono", 0, "sepia", 0, 0, 255},
      {"", 0, "none", 0, 0, 0},
      {"missing.png,3", 0, "image", 403, 300, 255},
  };
  ref_ptr<IGCDBNode> previous;
  for (const auto& c : cases) {
    // zoom stays 0 in every case, so the empty text clears the layer left by #mono.
    // "missing.png,3" gives an empty sprite whose origin puts it at (403, 300).
    ref_ptr<IGCDBNode> page = Page(Plane{.bg = 1, .overlay = c.text, .zoom = c.zoom});
    director_->UpdatePlane(page.get(), previous.get(), 0);
    VeskSprite* content = Layer("ov")->Content();
    const std::string kind = !content ? "none" : dynamic_cast<VeskScSepiaSprite*>(content) ? "sepia" : "image";
    EXPECT_EQ(kind, c.kind) << c.text;
    if (!content) continue;
    std::int32_t w = 0, h = 0;
    content->GetSize(&w, &h);
    if (kind == "sepia") {
      EXPECT_EQ(w, 800) << c.text;
      EXPECT_EQ(h, 600) << c.text;
    } else {
      EXPECT_EQ(content->GetPosition()->x, c.x) << c.text;
      EXPECT_EQ(content->GetPosition()->y, c.y) << c.text;
      EXPECT_EQ(content->GetAlpha(), c.alpha) << c.text;
    }
    previous = page;
  }

  // A director without the layer leaves the overlay alone.
  director_->ReleaseLayer("ov");
  ref_ptr<IGCDBNode> page = Page(Plane{.bg = 1, .overlay = "#sep"});
  // The flag still reports the change, though no layer shows it.
  EXPECT_EQ(director_->UpdatePlane(page.get(), previous.get(), 0) & PLANE_OVERLAY, PLANE_OVERLAY);
}

// A table factor of 0 (what the loader writes for an empty cell) or none keeps the picture.
TEST_F(PicturePlaneTest, TableFactorsScaleOnlyWhenTheyArePositive) {
  IGCDBNode* table = player_->GetTableDB();
  const struct {
    const char* defzoom;  // null: no item
    bool redrawn;
  } cases[] = {{nullptr, false}, {"", false}, {"0.000000", false}, {"-1", false}, {"1.000000", false}, {"2.000000", true}, {"0.5", true}};
  // bg 2 is staged as a first page each time with no offset, so only its factor can cause a
  // redraw; no item, "", 0, -1 and 1.0 all act as 1.0.
  for (const auto& c : cases) {
    if (c.defzoom)
      table->GetString("bg/2/defzoom")->Set(c.defzoom);
    else
      table->RemoveData("bg/2/defzoom");
    director_->UpdatePlane(Page(Plane{.bg = 2}).get(), nullptr, 0);
    // A redrawn picture is a new object, so it differs from what LoadBgPicture returns.
    EXPECT_EQ(Shown(Layer("bg")->Content()) != director_->LoadBgPicture(2).get(), c.redrawn) << (c.defzoom ? c.defzoom : "none");
  }
}

}  // namespace
