/*
 * Turns text into cells, one per character or line break, each pointing at a shared attribute
 * record and, unless it is a break, owning a child container sprite. AddMarkupText splits text
 * into plain runs and bracketed tags; tags go to the tag callback or ApplyTag, which sets a colour
 * or adds ruby, and runs go to AddText, which flags cells for line breaking and ruby groups and
 * appends them through AppendCell. Setters change current_; a new shared record is made only when
 * it differs from previous_. Outside a tree, child changes are queued and settled once by Run.
 */
#include "presentation/text/text_sprite.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/text/startup_fonts.h"
#include "storage/text_scanner.h"

namespace {

// Characters that may not start a line; the last 17 are half-width.
constexpr const char kNoLineStart[] =
    "━─―、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】°′″℃￠％ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
    "!%),.:;?]}｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ";
// Characters that may not end a line.
constexpr const char kNoLineEnd[] = "‘“（〔［｛〈《「『【￥＄$([\\{｢\"";

// Replaces a character the font cannot render.
constexpr std::int32_t kFullWidthSpace = 0x8140;

bool IsControl(std::uint32_t code) { return code < 0x20 || code == 0x7F; }

// The characters of a Shift-JIS text as codes.
std::vector<std::uint32_t> Codes(const char* text) {
  std::vector<std::uint32_t> out;
  for (VeskTextScanner s(text, false); !s.IsEnd(); s.Advance()) out.push_back(s.PeekChar());
  return out;
}

}  // namespace

void VeskTextFontSet::Set(const GUID& mainId, const GUID& rubyId, std::int32_t pitch,
                           std::int32_t gap) {
  mainFontId = mainId;
  rubyFontId = rubyId;
  fixedPitch = pitch;
  lineGap = gap;
  mainFace = rubyFace = SJ("ＭＳ Ｐ明朝");
}

VeskTextFontSet VeskTextFontSet::Default() {
  VeskTextFontSet s;
  s.Set(FONTID_System16, FONTID_System10, 0, 10);
  return s;
}

// Colours and face sizes count only when their flag is set, and the effector compares by pointer.
bool VeskTextAttrib::operator==(const VeskTextAttrib& o) const {
  if (flags != o.flags || fontSet.fixedPitch != o.fontSet.fixedPitch ||
      fontSet.lineGap != o.fontSet.lineGap || !(fontSet.mainFontId == o.fontSet.mainFontId) ||
      !(fontSet.rubyFontId == o.fontSet.rubyFontId) || alignment != o.alignment ||
      effector.GetRaw() != o.effector.GetRaw() || charInterval != o.charInterval ||
      effectDuration != o.effectDuration)
    return false;
  if ((flags & VESK_TEXT_MAIN_COLOR) && !(mainColor == o.mainColor && mainColor2 == o.mainColor2))
    return false;
  if ((flags & VESK_TEXT_RUBY_COLOR) && !(rubyColor == o.rubyColor && rubyColor2 == o.rubyColor2))
    return false;
  if ((flags & VESK_TEXT_MAIN_FACE) && mainFaceSize != o.mainFaceSize) return false;
  if ((flags & VESK_TEXT_RUBY_FACE) && rubyFaceSize != o.rubyFaceSize) return false;
  return true;
}

// Takes the font maker from the interface manager, stopping with a fatal error when none comes,
// then loads the default line-breaking lists and starts with empty text.
VeskTextSprite::VeskTextSprite() {
  IUnknown* maker = nullptr;
  IGInterfaceMng* mng = GetInterfaceMng();
  if (!mng || FAILED(mng->GetInstance(SID_FontMaker2, &maker)) || !maker)
    FatalError("%s", SJ("IGFontMakerの取得に失敗しました。"));
  fontMaker_ = static_cast<IGFontMaker*>(maker);
  fontMakerRef_ = ref_ptr<IGFontMaker>(fontMaker_);
  maker->Release();
  SetKinsokuChars(platform::SjisText(kNoLineStart).c_str(),
                  platform::SjisText(kNoLineEnd).c_str(), nullptr);
  ClearText();
  SetEnabled(false);
  overflow_ = 0;
  SetFlags(VESK_JOB_SPRITE);
}

// Containers still pointing at cells are unhooked before cells_ goes away.
VeskTextSprite::~VeskTextSprite() {
  for (VeskTextCell& c : cells_)
    if (c.sprite) c.sprite->SetCell(nullptr);
}

// A null list is skipped. Lists apply in the order both, noEnd, noStart, so a character in several
// keeps the last flag. Keys are the code's low 16 bits.
HRESULT VeskTextSprite::SetKinsokuChars(const char* noStart, const char* noEnd, const char* both) {
  classes_.clear();
  const std::pair<const char*, std::int32_t> lists[] = {
      {both, VESK_CELL_NO_BREAK_BEFORE | VESK_CELL_NO_BREAK_AFTER},
      {noEnd, VESK_CELL_NO_BREAK_AFTER},
      {noStart, VESK_CELL_NO_BREAK_BEFORE}};
  for (const auto& [list, flag] : lists)
    if (list)
      for (std::uint32_t code : Codes(list)) classes_[static_cast<std::uint16_t>(code)] = flag;
  return 0;
}

std::int32_t VeskTextSprite::GetCharClass(std::int32_t code) const {
  auto it = classes_.find(static_cast<std::uint16_t>(code));
  return it == classes_.end() ? 0 : it->second;
}

HRESULT VeskTextSprite::SetMargin(std::int32_t left, std::int32_t top, std::int32_t right,
                                  std::int32_t bottom) {
  margin_ = BgRect{left, top, right, bottom};
  return 0;
}

HRESULT VeskTextSprite::SetJustify(std::int32_t justify) {
  justify_ = justify;
  return 0;
}

HRESULT VeskTextSprite::SetAutoSize(bool autoWidth, bool autoHeight) {
  autoWidth_ = autoWidth ? 1 : 0;
  autoHeight_ = autoHeight ? 1 : 0;
  return 0;
}

HRESULT VeskTextSprite::SetLayoutParam(std::int32_t value) {
  layoutParam_ = value;
  return 0;
}

HRESULT VeskTextSprite::SetFontSet(const VeskTextFontSet& fonts) {
  current_.fontSet = fonts;
  return 0;
}

// Setting the colour flags also turns off fixed-pitch spacing in AppendCell.
void VeskTextSprite::SetColor(std::uint32_t rgba) {
  const DecorationColor c = DecorationColor::FromRgba(rgba);
  current_.mainColor = current_.mainColor2 = current_.rubyColor = current_.rubyColor2 = c;
  current_.flags |= VESK_TEXT_MAIN_COLOR | VESK_TEXT_RUBY_COLOR;
}

HRESULT VeskTextSprite::SetCharEffector(VeskTextSpriteEffector* effector, std::int32_t durationMs) {
  current_.effectDuration = durationMs;
  current_.effector = ref_ptr<VeskTextSpriteEffector>(effector);
  return 0;
}

HRESULT VeskTextSprite::SetAlignment(std::int32_t alignment) {
  current_.alignment = alignment;
  return 0;
}

HRESULT VeskTextSprite::StoreDefaultAttrib() {
  default_ = current_;
  return 0;
}

void VeskTextSprite::SetTagCallback(TagCallback* callback) {
  tagCallback_ = ref_ptr<TagCallback>(callback);
}

// Unhooks every container and queues its removal; outside a tree one Run settles them. Attributes
// return to default_ with a fresh shared record, so the next text starts from the stored defaults.
void VeskTextSprite::ClearText() {
  for (VeskTextCell& c : cells_) {
    if (!c.sprite) continue;
    c.sprite->SetCell(nullptr);
    // Outside a tree every Detach settles the whole child set: a page settles it once.
    Notify(VESK_JOB_REMOVE, c.sprite.get(), 0);
  }
  if (!GetRoot() && !cells_.empty()) Run();
  cells_.clear();
  runStart_ = 0;
  running_ = false;
  current_ = default_;
  previous_ = default_;
  shared_ = ref_ptr<VeskTextAttrib>(new VeskTextAttrib(default_));
  overflow_ = 0;
  endPosition_ = BgPoint{margin_.left, margin_.top};
}

// A glyph the font cannot give becomes a full-width space with fresh metrics.
void VeskTextSprite::AppendCell(std::int32_t code, std::int32_t flags, bool pitched) {
  VeskTextCell& cell = cells_.emplace_back();
  cell.flags = flags;
  cell.attrib = shared_;
  cell.code = code;
  if (!(flags & VESK_CELL_BREAK)) {
    if (FAILED(RealizeCellBg(&cell, nullptr, nullptr, &cell.metrics))) {
      cell.code = kFullWidthSpace;
      cell.metrics = VeskGlyphMetrics{};
      RealizeCellBg(&cell, nullptr, nullptr, &cell.metrics);
    }
    ref_ptr<VeskTextSpriteContainer> container(new VeskTextSpriteContainer(this));
    container->SetCell(&cell);
    // Outside a tree the addition is only queued and marked unsettled, for Settle to run once per
    // call.
    if (GetRoot()) {
      AddChild(container.get(), 0);
    } else {
      // Outside a tree every AddChild settles the whole child set: the text appended by one
      // call is settled once, by Settle.
      Notify(VESK_JOB_ADD, container.get(), 0);
      container->SetParent(this, 0);
      unsettled_ = true;
    }
    cell.sprite = container;
  }
  const std::int32_t pitch = current_.fontSet.fixedPitch;
  // Fixed pitch: pitch 24 and a double-byte glyph of advance 20 give advance 24, d = (20 − 24) / 2
  // = −2 and xShift −2, so Layout draws it 2 pixels right, centred; single-byte cells get pitch /
  // 2. Ruby cells and coloured text keep their own advance.
  if (pitched && pitch != 0 &&
      !(current_.flags & (VESK_TEXT_MAIN_COLOR | VESK_TEXT_RUBY_COLOR))) {
    const std::int32_t advance = cell.code > 0xFF ? pitch : pitch / 2;
    const std::int32_t d = (cell.metrics.advance - advance) / 2;
    cell.metrics.advance = static_cast<std::int16_t>(advance);
    cell.metrics.origin_x = static_cast<std::int16_t>(cell.metrics.origin_x + d);
    cell.xShift = d;
  }
}

void VeskTextSprite::Settle() {
  if (!unsettled_) return;
  unsettled_ = false;
  if (!GetRoot()) Run();
}

void VeskTextSprite::NewLine() {
  AppendCell(0, VESK_CELL_BREAK, false);
  layoutDirty_ = 1;
}

// A newline becomes a break cell and other control characters are dropped; ruby applies only when
// it holds a non-control character and text holds a glyph.
void VeskTextSprite::AddText(const char* text, const char* ruby) {
  if (!text) return;
  // Cells keep their own record, so a later change never alters text already added.
  if (!(current_ == previous_)) shared_ = ref_ptr<VeskTextAttrib>(new VeskTextAttrib(current_));
  const std::vector<std::uint32_t> base = Codes(text);
  std::vector<std::uint32_t> rubyCodes;
  if (ruby)
    for (std::uint32_t c : Codes(ruby))
      if (!IsControl(c)) rubyCodes.push_back(c);
  // A ruby with no character of its own leaves plain text: a group without ruby cells would
  // have nothing to place.
  std::size_t glyphs = 0;
  for (std::uint32_t c : base) glyphs += IsControl(c) ? 0 : 1;
  const bool withRuby = !rubyCodes.empty() && glyphs > 0;
  std::size_t k = 0;
  for (std::uint32_t c : base) {
    if (c == '\n') {
      AppendCell(0, VESK_CELL_BREAK, false);
      continue;
    }
    if (IsControl(c)) continue;
    // With ruby, base character classes are ignored and the inner edges forbid breaks, so the
    // first layout pass never splits a base: in 漢字 the first cell forbids a break after, the
    // second before.
    std::int32_t flags = 0;
    if (!withRuby) {
      flags = GetCharClass(static_cast<std::int32_t>(c));
    } else if (glyphs == 1) {
      flags = VESK_CELL_BASE_FIRST | VESK_CELL_BASE | VESK_CELL_BASE_LAST;
    } else if (k == 0) {
      flags = VESK_CELL_BASE_FIRST | VESK_CELL_BASE | VESK_CELL_NO_BREAK_AFTER;
    } else if (k + 1 == glyphs) {
      flags = VESK_CELL_BASE_LAST | VESK_CELL_BASE | VESK_CELL_NO_BREAK_BEFORE;
    } else {
      flags = VESK_CELL_BASE | VESK_CELL_NO_BREAK_BEFORE | VESK_CELL_NO_BREAK_AFTER;
    }
    ++k;
    AppendCell(static_cast<std::int32_t>(c), flags, true);
  }
  if (withRuby)
    for (std::size_t i = 0; i < rubyCodes.size(); ++i) {
      std::int32_t flags = VESK_CELL_RUBY;
      if (i == 0) flags |= VESK_CELL_RUBY_FIRST;
      if (i + 1 == rubyCodes.size()) flags |= VESK_CELL_RUBY_LAST;
      AppendCell(static_cast<std::int32_t>(rubyCodes[i]), flags, false);
    }
  Settle();
  layoutDirty_ = 1;
  // The next call with unchanged settings shares the same record.
  previous_ = current_;
}

void VeskTextSprite::FlushRun(std::string& run) {
  if (run.empty()) return;
  AddText(run.c_str(), nullptr);
  run.clear();
}

HRESULT VeskTextSprite::AddMarkupText(const char* text) {
  if (!text) return 0;
  std::string run;
  VeskTextScanner s(text, false);
  while (!s.IsEnd()) {
    const std::uint32_t c = s.PeekChar();
    // A backslash takes the next character literally; one at the very end fails, dropping the
    // current run but keeping text already added.
    if (c == '\\') {
      s.Advance();
      if (s.IsEnd()) {
        g_WarningBox.Printf("%s", SJ("タグの閉じ忘れです"));
        return E_FAIL;
      }
      run += s.GetChar();
      s.Advance();
      continue;
    }
    // The run is flushed first, so a tag affects only later text. The whole tag, brackets
    // included, goes to the callback; ApplyTag handles it when there is none or it declines.
    if (c == '<' || c == 0x8183) {
      FlushRun(run);
      const std::string open = s.GetChar();
      const char* close = c == '<' ? ">" : SJ("＞");
      s.Advance();
      std::string body;
      if (FAILED(s.ReadUntil(close, body, true))) {
        g_WarningBox.Printf("%s", SJ("タグの閉じ忘れです"));
        return E_FAIL;
      }
      s.Match(close, true);
      const std::string tag = open + body + close;
      if (!tagCallback_ || !tagCallback_->Invoke(this, tag.c_str())) ApplyTag(tag.c_str());
      continue;
    }
    run += s.GetChar();
    s.Advance();
  }
  FlushRun(run);
  return 0;
}

// The first vsnprintf only measures, and consumes args, hence the copy; a zero or negative length
// leaves the text empty, which adds nothing.
HRESULT VeskTextSprite::AddMarkupTextF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return AddMarkupText(text.c_str());
}

// Returns false for null, a non-tag, or a ruby tag without separator; an unusable colour tag is
// ignored but still returns true.
bool VeskTextSprite::ApplyTag(const char* tag) {
  if (!tag) return false;
  VeskTextScanner s(tag, false);
  const std::uint32_t open = s.PeekChar();
  if (open != '<' && open != 0x8183) return false;
  const bool ascii = open == '<';
  s.Advance();
  // The body: every character up to the closing bracket (or the end).
  std::vector<std::string> body;
  const std::uint32_t close = ascii ? '>' : 0x8184;
  for (; !s.IsEnd() && s.PeekChar() != close; s.Advance()) body.push_back(s.GetChar());
  const std::uint32_t hash = ascii ? '#' : 0x8194;
  if (!body.empty() && Codes(body[0].c_str()).front() == hash) {
    std::string digits;
    for (std::size_t i = 1; i < body.size(); ++i) digits += body[i];
    const std::size_t n = body.size() - 1;
    unsigned int v = 0;
    std::uint32_t rgba;
    // Up to 6 digits are RGB with alpha 0xFF: #ff8000 gives 0xFF8000FF. Unparsable digits give
    // every channel 0xFF; 8 digits are taken as RGBA; other lengths set nothing.
    if (n <= 6) {
      if (std::sscanf(digits.c_str(), "%06x", &v) != 1) v = 0xFFFFFF;
      rgba = (v & 0xFFFFFFu) << 8 | 0xFF;
    } else if (n == 8) {
      if (std::sscanf(digits.c_str(), "%08x", &v) != 1) v = 0xFFFFFFFF;
      rgba = v;
    } else {
      return true;
    }
    SetColor(rgba);
    return true;
  }
  // The bracket's own kind of equals sign is sought first, the other second; the first hit splits
  // base from ruby.
  const std::uint32_t first = ascii ? '=' : 0x8181, second = ascii ? 0x8181 : '=';
  std::size_t sep = body.size();
  for (std::uint32_t wanted : {first, second}) {
    for (std::size_t i = 0; i < body.size() && sep == body.size(); ++i)
      if (Codes(body[i].c_str()).front() == wanted) sep = i;
    if (sep != body.size()) break;
  }
  if (sep == body.size()) {
    g_WarningBox.Printf("%s", SJ("ルビ指定が異常です"));
    return false;
  }
  std::string base, ruby;
  for (std::size_t i = 0; i < sep; ++i) base += body[i];
  for (std::size_t i = sep + 1; i < body.size(); ++i) ruby += body[i];
  AddText(base.c_str(), ruby.c_str());
  return true;
}

// Without a colour or face override for the cell's kind, the font maker's GetFont draws it;
// otherwise the font's decoration gets a two-colour face and/or a font object of the attribute's
// size, and RenderGlyph uses them. An undefined font set is fatal.
HRESULT VeskTextSprite::RealizeGlyph(const VeskTextCell* cell, const VeskTextFontSet& fonts,
                                IGBg** image, BgRect* rect, VeskGlyphMetrics* metrics) {
  const VeskTextAttrib* a = cell->attrib.GetRaw();
  static const VeskTextAttrib kPlain;
  if (!a) a = &kPlain;
  const bool ruby = cell->flags & VESK_CELL_RUBY;
  const std::int32_t colourFlag = ruby ? VESK_TEXT_RUBY_COLOR : VESK_TEXT_MAIN_COLOR;
  const std::int32_t faceFlag = ruby ? VESK_TEXT_RUBY_FACE : VESK_TEXT_MAIN_FACE;
  const GUID& id = ruby ? fonts.rubyFontId : fonts.mainFontId;
  const auto code = static_cast<std::uint16_t>(cell->code);
  HRESULT hr;
  if (!(a->flags & (colourFlag | faceFlag))) {
    hr = fontMaker_->GetFont(code, id, image, rect, metrics);
  } else {
    ref_ptr<IGFont> font;
    FontDecoration decoration;
    IUnknown** slot = font.MakeOutSlot();
    if (FAILED(fontMaker_->GetFontInfo(id, reinterpret_cast<IGFont**>(slot), &decoration)))
      FatalError("%s(%d)", SJ("VeskTextSprite::RealizeBg 定義されていないフォントセットです"),
                 ruby ? 2 : 1);
    if (a->flags & colourFlag) {
      decoration.face_color = ruby ? a->rubyColor : a->mainColor;
      decoration.face_color2 = ruby ? a->rubyColor2 : a->mainColor2;
      decoration.flags |= FONTDECO_FACE | FONTDECO_FACE_GRADIENT;
    }
    if (a->flags & faceFlag) {
      if (ref_ptr<IGFont> face = CreateFontObject()) {
        face->SetFace(ruby ? a->rubyFaceSize : a->mainFaceSize,
                      (ruby ? fonts.rubyFace : fonts.mainFace).c_str(), 4);
        font = face;
      }
    }
    hr = fontMaker_->RenderGlyph(code, font.get(), &decoration, image, rect, metrics);
  }
  // A requested image slot still receives a new empty picture, with a reference added for the
  // caller.
  if (FAILED(hr)) {
    if (image) {
      ref_ptr<IGBg> empty = CreateBg();
      *image = empty.get();
      if (*image) (*image)->AddRef();
    }
    return E_FAIL;
  }
  return 0;
}

// Uses the cell's own font set, or current_'s when the cell has no attributes.
HRESULT VeskTextSprite::RealizeCellBg(const VeskTextCell* cell, IGBg** image, BgRect* rect,
                                      VeskGlyphMetrics* metrics) {
  if (!cell) return E_FAIL;
  const VeskTextAttrib* a = cell->attrib.GetRaw();
  return RealizeGlyph(cell, a ? a->fontSet : current_.fontSet, image, rect, metrics);
}

// Only cells whose attributes have a background layer are drawn, with its own font set.
HRESULT VeskTextSprite::RealizeBg(const VeskTextCell* cell, IGBg** image, BgRect* rect,
                                  VeskGlyphMetrics* metrics) {
  const VeskTextAttrib* a = cell ? cell->attrib.GetRaw() : nullptr;
  if (!a || !a->bgLayer) return E_FAIL;
  return RealizeGlyph(cell, a->bgFontSet, image, rect, metrics);
}

// Layout is marked dirty only on a real change.
void VeskTextSprite::SetSize(std::int32_t width, std::int32_t height) {
  const BgSize* now = GetSizePtr();
  if (now->width != width || now->height != height) layoutDirty_ = 1;
  VeskUISprite::SetSize(width, height);
}

void VeskTextSprite::OnEnterRoot() {
  layoutDirty_ = 1;
  VeskUISprite::OnEnterRoot();
}
