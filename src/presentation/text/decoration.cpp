/*
 * Turns tag-form decoration descriptions into a FontDecoration and hands it to the font maker.
 * ParseAttributeList scans the text tag by tag with ReadElement into names and attribute maps;
 * DecorationFromElements walks those in order, reading numbers through ReadHex, ReadInt, ReadPair
 * and ReadColours into the fields and flags; RegisterDecoratedFont chains both and looks up the
 * font maker through the interface manager.
 */
#include "presentation/text/decoration.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "presentation/text/font_maker.h"
#include "storage/text_scanner.h"

const char* AttributeElement::GetValue(const char* attribute) const {
  // A null attribute name is looked up as the empty name; the pointer returned points into the
  // element's map.
  auto it = attributes.find(attribute ? attribute : "");
  return it == attributes.end() ? nullptr : it->second.c_str();
}

namespace {

bool IsBlank(std::uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads one tag after its "<"; false when the text ends inside it.
bool ReadElement(VeskTextScanner& s, AttributeElement& e) {
  // The tag name runs up to the first blank or '>', so "font color=…" gives "font".
  while (!s.IsEnd() && !IsBlank(s.PeekChar()) && s.PeekChar() != '>') {
    e.name += s.GetChar();
    s.Advance();
  }
  for (;;) {
    s.SkipSpace();
    if (s.IsEnd()) return false;
    if (s.PeekChar() == '>') {
      s.Advance();
      return true;
    }
    std::string name;
    // An attribute name also stops at '=', and blanks are skipped on both sides of it, so "size=1"
    // and "size = 1" read the same.
    while (!s.IsEnd() && !IsBlank(s.PeekChar()) && s.PeekChar() != '>' && s.PeekChar() != '=') {
      name += s.GetChar();
      s.Advance();
    }
    s.SkipSpace();
    if (s.IsEnd()) return false;
    // A name without '=' is a switch and reads as "true".
    std::string value = "true";
    if (s.PeekChar() == '=') {
      s.Advance();
      s.SkipSpace();
      if (s.IsEnd()) return false;
      value.clear();
      // A quoted value may hold blanks and '>' and ends only at the same quote; an unquoted one
      // ends at a blank or '>'.
      const std::uint32_t quote = s.PeekChar() == '"' || s.PeekChar() == '\'' ? s.PeekChar() : 0;
      if (quote) s.Advance();
      for (;;) {
        if (s.IsEnd()) return false;
        const std::uint32_t c = s.PeekChar();
        if (quote ? c == quote : IsBlank(c) || c == '>') break;
        // A backslash takes the next character literally, so \" puts a quote inside a quoted
        // value.
        if (c == '\\') {
          s.Advance();
          if (s.IsEnd()) return false;
        }
        value += s.GetChar();
        s.Advance();
      }
      if (quote) s.Advance();
    }
    // A repeated attribute keeps its last value.
    e.attributes[name] = std::move(value);
  }
}

// "%x" and "%d" as the descriptions use them: a number that does not convert keeps the default.
void ReadHex(const AttributeElement& e, const char* name, std::uint32_t& out, bool* converted) {
  const char* v = e.GetValue(name);
  if (!v) return;
  char* end = nullptr;
  // strtoull reads as much hex as it can, so "FFz" gives 0xFF; more than eight digits keeps only
  // the low 32 bits.
  const unsigned long long n = std::strtoull(v, &end, 16);
  // No digit at all leaves out and converted untouched.
  if (end == v) return;
  out = static_cast<std::uint32_t>(n);
  if (converted) *converted = true;
}

void ReadInt(const AttributeElement& e, const char* name, std::int32_t& out) {
  const char* v = e.GetValue(name);
  if (!v) return;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  if (end == v) return;
  // Out-of-range values saturate: "9999999999" becomes INT_MAX.
  out = static_cast<std::int32_t>(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
}

// Two integers of an element, 0 when missing.
void ReadPair(const AttributeElement& e, const char* a, const char* b, std::int32_t& x,
              std::int32_t& y) {
  // Reset first, so a later element without dx or dy sets them to 0 rather than keeping the
  // earlier one's.
  x = y = 0;
  ReadInt(e, a, x);
  ReadInt(e, b, y);
}

// The colour pair of an element, with the flag and gradient flag it gives.
void ReadColours(const AttributeElement& e, std::uint32_t def, DecorationColor& top,
                 DecorationColor& bottom, std::int32_t& flags, std::int32_t on,
                 std::int32_t gradient) {
  std::uint32_t c1 = def, c2 = def;
  bool converted = false;
  ReadHex(e, "color", c1, &converted);
  // color2 defaults to color when color is given, else to def: "<font color2=FF0000FF>" alone runs
  // from white to FF0000FF.
  if (converted) c2 = c1;
  ReadHex(e, "color2", c2, nullptr);
  top = DecorationColor::FromRgba(c1);
  bottom = DecorationColor::FromRgba(c2);
  flags |= on;
  // The raw words decide the gradient; equal colours clear its flag, so a later element can turn
  // an earlier gradient off.
  if (c1 == c2) {
    flags &= ~gradient;
  } else {
    flags |= gradient;
  }
}

}  // namespace

std::vector<AttributeElement> ParseAttributeList(const char* text) {
  std::vector<AttributeElement> list;
  // A null text reads as an empty one and gives an empty list.
  VeskTextScanner s(text ? text : "", false);
  for (;;) {
    s.SkipSpace();
    if (s.IsEnd() || s.PeekChar() != '<') break;
    s.Advance();
    s.SkipSpace();
    // An empty tag such as "<>" ends the list like any text that is not a tag.
    if (s.IsEnd() || s.PeekChar() == '>') break;
    AttributeElement e;
    // A tag cut off by the end of the text is dropped and ends the list.
    if (!ReadElement(s, e)) break;
    list.push_back(std::move(e));
  }
  return list;
}

FontDecoration DecorationFromElements(const std::vector<AttributeElement>& elements) {
  constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  constexpr std::uint32_t kShadow = 0x0000007F;  // black at alpha 127
  FontDecoration d;
  for (const AttributeElement& e : elements) {
    if (e.name == "font") {
      ReadColours(e, kWhite, d.face_color, d.face_color2, d.flags, FONTDECO_FACE,
                  FONTDECO_FACE_GRADIENT);
    } else if (e.name == "shadow") {
      ReadPair(e, "dx", "dy", d.shadow_dx, d.shadow_dy);
      ReadColours(e, kShadow, d.shadow_color, d.shadow_color2, d.flags, FONTDECO_SHADOW,
                  FONTDECO_SHADOW_GRADIENT);
    } else if (e.name == "shadow2") {
      ReadPair(e, "dx", "dy", d.shadow2_dx, d.shadow2_dy);
      ReadColours(e, kShadow, d.shadow2_color, d.shadow2_color2, d.flags, FONTDECO_SHADOW2,
                  FONTDECO_SHADOW2_GRADIENT);
    } else if (e.name == "edge") {
      // Reset so that an edge element without size gets size 0.
      d.edge_size = 0;
      ReadInt(e, "size", d.edge_size);
      ReadColours(e, kShadow, d.edge_color, d.edge_color2, d.flags, FONTDECO_EDGE,
                  FONTDECO_EDGE_GRADIENT);
    } else if (e.name == "blur") {
      ReadPair(e, "x", "y", d.blur_x, d.blur_y);
      // Blur takes no colours.
      d.flags |= FONTDECO_BLUR;
    }
  }
  return d;
}

HRESULT RegisterDecoratedFont(const GUID& fontId, IGFont* font, const char* description) {
  const std::vector<AttributeElement> elements = ParseAttributeList(description);
  // Checked before the font maker is looked up.
  if (elements.empty()) return E_FAIL;
  IGInterfaceMng* mng = GetInterfaceMng();
  ref_ptr<IUnknown> found;
  if (!mng || FAILED(mng->GetInstance(SID_FontMaker, found.MakeOutSlot())) || !found)
    return E_FAIL;
  const FontDecoration d = DecorationFromElements(elements);
  static_cast<IGFontMaker*>(found.get())->RegisterFont(fontId, font, &d);
  return S_OK;
}
