/*
 * Builds an auto-sized text sprite with one main and ruby font pair, a 10-pixel line gap and equal
 * margins, adds the text as markup or plain, and renders it into a new picture.
 */
#include "presentation/text/text_image.h"

#include "presentation/text/text_sprite.h"

ref_ptr<IGBg> MakeTextImage(const char* text, std::int32_t margin, const GUID& mainFont, const GUID& rubyFont,
                            bool markup) {
  ref_ptr<VeskTextSprite> sprite(new VeskTextSprite());
  VeskTextFontSet fonts;
  fonts.Set(mainFont, rubyFont, 0, 10);
  sprite->SetFontSet(fonts);
  sprite->SetMargin(margin, margin, margin, margin);
  sprite->SetAutoSize(true, true);
  if (markup)
    sprite->AddMarkupText(text ? text : "");
  else
    sprite->AddText(text ? text : "", nullptr);
  ref_ptr<IGBg> image;
  IUnknown** slot = image.MakeOutSlot();
  // A failed render gives the caller an empty pointer.
  if (FAILED(sprite->RenderToBg(reinterpret_cast<IGBg**>(slot)))) return ref_ptr<IGBg>();
  return image;
}
