// The typing run on the virtual clock, ShowAll, the still picture, the areas a typing frame
// redraws, and real glyphs of the IPA fonts drawn through the frame pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "presentation/text/text_sprite.h"
#include "test_support/text_sprite_test_env.h"

namespace {

std::string S(const char* utf8) { return platform::ToSjis(utf8); }

class TextCellsTest : public TextSpriteTestEnv {
 protected:
  // Visibility and progress of every container, "-" for a hidden one.
  std::vector<std::string> Shown(VeskTextSprite& t) {
    std::vector<std::string> out;
    for (const VeskTextCell& c : t.Cells()) {
      if (!c.sprite) continue;
      VeskTextSpriteContainer* box = c.sprite.GetRaw();
      out.push_back(box->IsVisible() ? std::to_string(box->GetProgress()) : "-");
    }
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(TextCellsTest, TypingRunOnTheVirtualClock) {
  ref_ptr<VeskTextSprite> t = NewText(300, 100);
  t->SetPosition(100, 50, 0);
  t->SetCharInterval(50);
  t->SetCharEffector(nullptr, 250);
  t->AddText(S("あいう").c_str(), nullptr);
  root_->AddChild(t.get(), 0);
  FrameAt(0);
  EXPECT_EQ(Shown(*t), (V{"0", "-", "-"}));
  FrameAt(100);
  EXPECT_EQ(Shown(*t), (V{"102", "51", "0"}));
  EXPECT_FALSE(t->IsShowComplete());
  // The glyphs on screen: white at opacity 102 and 51 over black, the third drawn at 0.
  EXPECT_EQ(Pixel(100 + 5, 50 + 5), 0x646464u);
  EXPECT_EQ(Pixel(100 + 25, 50 + 5), 0x313131u);
  EXPECT_EQ(Pixel(100 + 45, 50 + 5), 0u);
  FrameAt(349);
  EXPECT_EQ(Shown(*t), (V{"255", "255", "253"}));
  FrameAt(350);
  EXPECT_EQ(Shown(*t), (V{"255", "255", "255"}));
  EXPECT_TRUE(t->IsShowComplete());
  EXPECT_EQ(Pixel(100 + 45, 50 + 5), 0xFFFFFFu);

  // The run has ended: appended text starts a new run at its own start times.
  t->AddText(S("えお").c_str(), nullptr);
  FrameAt(1000);
  EXPECT_EQ(Shown(*t), (V{"255", "255", "255", "0", "-"}));
  FrameAt(1100);
  EXPECT_EQ(Shown(*t), (V{"255", "255", "255", "102", "51"}));
}

TEST_F(TextCellsTest, SlowTypingAnnouncesTheNextCharacter) {
  // Between two characters nothing draws: a still screen's frame loop must wake for the next.
  ref_ptr<VeskTextSprite> t = NewText(300, 100);
  t->SetCharInterval(300);
  t->SetCharEffector(nullptr, 10);
  t->AddText(S("あいう").c_str(), nullptr);
  root_->AddChild(t.get(), 0);
  TakeNextChange(nullptr);
  const int frames[][2] = {{0, 300}, {20, 300}, {310, 600}, {599, 600}, {700, -1}};
  for (const auto& [time, due] : frames) {
    FrameAt(time);
    std::uint32_t at = 0;
    const bool noted = TakeNextChange(&at);
    EXPECT_EQ(noted ? static_cast<int>(at - kStart) : -1, due) << "t=" << time;
  }
}

TEST_F(TextCellsTest, ShowAllEndsTheRunAtTheNextFrame) {
  ref_ptr<VeskTextSprite> t = NewText(300, 100);
  t->SetCharInterval(50);
  t->SetCharEffector(nullptr, 250);
  ASSERT_EQ(t->AddMarkupText(S("あ<漢字=かんじ>").c_str()), S_OK);
  root_->AddChild(t.get(), 0);
  FrameAt(0);
  FrameAt(20);
  EXPECT_FALSE(t->IsShowComplete());
  t->ShowAll();
  EXPECT_TRUE(t->IsShowComplete());
  FrameAt(30);
  EXPECT_EQ(Shown(*t), (V{"255", "255", "255", "255", "255", "255"}));
}

TEST_F(TextCellsTest, TypingFramesRedrawOnlyTheAppearingCell) {
  ref_ptr<VeskTextSprite> t = NewText(300, 100);
  t->SetCharInterval(50);
  t->SetCharEffector(nullptr, 10);
  t->AddText(S("あいう").c_str(), nullptr);  // at x 0, 20 and 40; the third from 100 ms
  root_->AddChild(t.get(), 0);
  for (int ms : {0, 20, 40, 60, 80, 100}) FrameAt(ms);
  FrameAt(105);
  IGMultiRects* rects = root_->GetFrameDirtyRects();
  ASSERT_GT(rects->GetCount(), 0);
  for (std::int32_t i = 0; i < rects->GetCount(); ++i) {
    const BgRect& r = rects->GetRects()[i];
    // Within the dirty-grid cells (16 × 32) around the third glyph only.
    EXPECT_GE(r.left, 32);
    EXPECT_LE(r.right, 64);
    EXPECT_LE(r.bottom, 32);
  }
  FrameAt(200);
  FrameAt(300);
  FrameAt(400);
  EXPECT_EQ(root_->GetFrameDirtyRects()->GetCount(), 0);  // a still page redraws nothing
}

TEST_F(TextCellsTest, RenderToBgGivesTheMaskPixels) {
  ref_ptr<VeskTextSprite> t = NewText(100, 40);
  t->SetMargin(0, 10, 0, 0);
  ASSERT_EQ(t->AddMarkupText(S("a<#ff0000>あ<漢=か>").c_str()), S_OK);
  ref_ptr<IGBg> image;
  IUnknown** slot = image.MakeOutSlot();
  ASSERT_EQ(t->RenderToBg(reinterpret_cast<IGBg**>(slot)), S_OK);
  DumpPng(image.get(), "text_render_to_bg");
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  ASSERT_EQ(std::tuple(w, h), std::tuple(100, 40));
  const auto at = [&](int x, int y) { return image->GetRowTable()[y][x]; };
  struct Probe {
    int x, y;
    std::uint32_t pixel;
  } probes[] = {
      {0, 15, 0},           {1, 12, 0xFFFFFFFF},  {8, 27, 0xFFFFFFFF}, {9, 15, 0},
      {1, 11, 0},           {1, 28, 0},            // 'a': ink x 1..8, y 12..27 (top 10 + 2)
      {12, 12, 0xFFFF0000}, {27, 27, 0xFFFF0000}, {28, 15, 0},          // red あ at 10..30
      {32, 12, 0xFFFF0000}, {47, 27, 0xFFFF0000},                       // red 漢 at 30..50
      {36, 3, 0xFFFF0000},  {43, 9, 0xFFFF0000},  {44, 5, 0},           // ruby か at 35..45, 2..12
      {36, 2, 0},
  };
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.pixel) << p.x << "," << p.y;
  // Nothing of the text was ever on screen: the containers realised only for the picture.
  for (const VeskTextCell& c : t->Cells()) EXPECT_EQ(c.sprite.GetRaw()->GetGlyphSprite(), nullptr);
}

TEST_F(TextCellsTest, ClearTextRemovesEveryCellSprite) {
  ref_ptr<VeskTextSprite> t = NewText(300, 100);
  t->AddText(S("あい").c_str(), nullptr);
  root_->AddChild(t.get(), 0);
  FrameAt(0);
  FrameAt(10);
  EXPECT_NE(Pixel(5, 5), 0u);
  t->ClearText();
  FrameAt(20);
  FrameAt(30);
  EXPECT_EQ(Pixel(5, 5), 0u);
  VeskJobEnum* e = t->BeginChildren();
  EXPECT_EQ(t->NextChild(e), nullptr);
  t->EndChildren(e);
}

// Real glyphs: the IPA Gothic face through the start-up font sets' decoration (white with a
// dark edge), typed out and drawn by the frame pass; the frame is written out for looking at.
TEST_F(TextCellsTest, IpaGlyphsOnScreen) {
  const FontDecoration deco = SystemFontDecoration();
  for (const auto& [id, size] : {std::pair{FONTID_System16, 16}, std::pair{FONTID_System10, 10}}) {
    ref_ptr<IGFont> font = CreateFontObject();
    ASSERT_TRUE(font);
    ASSERT_EQ(font->SetFace(size, SJ("ＭＳ Ｐゴシック"), 4), S_OK);
    maker_->RegisterFont(id, font.get(), &deco);
  }
  root_->GetDrawTarget()->SetClearColour(0xFF204060u);  // red in the lowest byte
  ref_ptr<VeskTextSprite> t = NewText(300, 200);
  t->SetPosition(40, 40, 0);
  t->SetMargin(8, 14, 8, 8);
  t->SetCharInterval(30);
  t->SetCharEffector(nullptr, 100);
  ASSERT_EQ(t->AddMarkupText(S("「吾輩は<#ff8080>猫<#ffffff>である。名前はまだ無い」\n"
                                "どこで生れたかとんと<見当=けんとう>がつかぬ。何でも"
                                "薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。")
                                 .c_str()),
            S_OK);
  root_->AddChild(t.get(), 0);
  for (int ms = 0; ms <= 600; ms += 20) FrameAt(ms);
  DumpPng(root_->GetDrawTarget()->GetImage(), "text_ipa_typing");
  for (int ms = 620; ms <= 5000; ms += 100) FrameAt(ms);
  EXPECT_TRUE(t->IsShowComplete());
  DumpPng(root_->GetDrawTarget()->GetImage(), "text_ipa_shown");
  // Every line fits the width and none starts with a closing mark.
  ASSERT_GE(t->Lines().size(), 4u);
  for (const VeskTextLine& l : t->Lines()) {
    EXPECT_LT(l.width, 300 - 16);
    for (std::size_t i = l.first; i <= l.last; ++i) {
      const VeskTextCell& c = t->Cells()[i];
      if (c.flags & (VESK_CELL_BREAK | VESK_CELL_RUBY)) continue;
      EXPECT_EQ(c.flags & VESK_CELL_NO_BREAK_BEFORE, 0) << i;
      break;
    }
  }
  // Some ink in the text area, none outside the sprite.
  int lit = 0;
  for (int y = 40; y < 240; ++y)
    for (int x = 40; x < 340; ++x) lit += Pixel(x, y) != 0x604020u;
  EXPECT_GT(lit, 2000);
  for (int y = 0; y < 600; y += 7) EXPECT_EQ(Pixel(500, y), 0x604020u);
}

}  // namespace
