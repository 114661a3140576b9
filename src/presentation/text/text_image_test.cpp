#include "presentation/text/text_image.h"

#include <gtest/gtest.h>

#include <tuple>

#include "presentation/text/text_sprite.h"
#include "test_support/text_sprite_test_env.h"

namespace {

using TextImageTest = TextSpriteTestEnv;

TEST_F(TextImageTest, TheTextRenderedWithItsMargins) {
  // "%" is shown as it is: the text is never a format.
  ref_ptr<IGBg> image = MakeTextImage("a%d", 3, FONTID_System16, FONTID_System10);
  ASSERT_TRUE(image);
  DumpPng(image.get(), "text_image");
  // The same text laid out by a text sprite of its own, for comparison.
  ref_ptr<VeskTextSprite> t = NewText(1, 1);
  t->SetMargin(3, 3, 3, 3);
  t->SetAutoSize(true, true);
  t->AddMarkupText("a%d");
  ref_ptr<IGBg> expected;
  IUnknown** slot = expected.MakeOutSlot();
  ASSERT_EQ(t->RenderToBg(reinterpret_cast<IGBg**>(slot)), S_OK);
  std::int32_t w = 0, h = 0, ew = 0, eh = 0;
  image->GetSize(&w, &h);
  expected->GetSize(&ew, &eh);
  ASSERT_EQ(std::tuple(w, h), std::tuple(ew, eh));
  EXPECT_GT(w, 6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(image->GetRowTable()[y][x], expected->GetRowTable()[y][x]) << x << "," << y;
  // The margin stays empty; the first glyph is inked inside it.
  for (int x = 0; x < w; ++x) EXPECT_EQ(image->GetRowTable()[0][x], 0u);
  EXPECT_NE(image->GetRowTable()[3 + 2][3 + 1], 0u);
}

}  // namespace
