// The text sprite: marked-up Shift-JIS text becomes one cell per character (a decorated glyph of
// a font set of the font maker, with a shared attribute: fonts, colours, alignment, timing),
// broken into lines that never start or end with a character the line-breaking classes forbid
// there, aligned or justified, with ruby centred above its base. Each cell is shown by a
// container sprite of its own whose glyph fades in at the cell's start time of the typing run;
// RenderToBg draws the whole text into one picture instead.
//
// Markup (AddMarkupText), tags in "<" ">" or "＜" "＞", never nested:
//   <#RRGGBB> or <#RRGGBBAA>   the colour of the text that follows (fewer than 6 digits are read
//                              as a number; 7 or more than 8 digits leave the colour as it was)
//   <base=ruby>                base text with ruby ("＝" works as the separator too)
//   \c                         the character c itself ("\<" is a literal "<")
// An unclosed tag or a final backslash ends the call with E_FAIL after a warning box; the text
// appended before the tag stays.
//
// Layout runs from the per-frame update whenever the text, the size or the tree changed; it
// relays out every cell and keeps the finished flags of cells already shown, so appended text
// types on from where the shown text ends.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "core/callback.h"
#include "core/counter.h"
#include "core/guid.h"
#include "core/ref_ptr.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font.h"
#include "presentation/text/font_maker.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/ui_sprite.h"
#include "raster/bg.h"

class VeskTextSprite;
class VeskTextSpriteContainer;

// The font choice of a text attribute.
struct VeskTextFontSet {
  std::int32_t fixedPitch = 0;  // 0 proportional; else the cell width of a double-byte character
  std::int32_t lineGap = 0;     // pixels below every line holding a character in this font set
  GUID mainFontId;
  GUID rubyFontId;
  std::string mainFace;  // Shift-JIS; used only by the face overrides
  std::string rubyFace;

  // Stores the four values; both faces become "ＭＳ Ｐ明朝".
  void Set(const GUID& mainId, const GUID& rubyId, std::int32_t pitch, std::int32_t gap);
  // The start-up font sets (16 and 10 pixels), proportional, line gap 10.
  static VeskTextFontSet Default();
};

// Decides alone how a cell's container looks while it appears.
struct VeskTextSpriteEffector : IUnknown {
  // progress from 0.0 to 1.0.
  virtual void Apply(VeskTextSpriteContainer* container, float progress) = 0;
};

enum VESK_TEXT_ATTRIB_FLAG : std::int32_t {
  VESK_TEXT_MAIN_COLOR = 0x1,
  VESK_TEXT_RUBY_COLOR = 0x2,
  VESK_TEXT_MAIN_FACE = 0x4,
  VESK_TEXT_RUBY_FACE = 0x8,
};

// What the cells appended between two changes share.
class VeskTextAttrib : public VeskObject {
 public:
  VeskTextAttrib() : fontSet(VeskTextFontSet::Default()), bgFontSet(VeskTextFontSet::Default()) {}
  // Flags, fonts (ids, pitch, gap; not the faces), alignment, effector, timing, and the colours
  // and face sizes that the flags switch on.
  bool operator==(const VeskTextAttrib& other) const;

  std::int32_t flags = 0;
  VeskTextFontSet fontSet;
  std::uint8_t bgLayer = 0;
  VeskTextFontSet bgFontSet;
  std::int32_t alignment = 1;  // 1 left, 2 centre, 3 right
  ref_ptr<VeskTextSpriteEffector> effector;
  std::int32_t charInterval = 0;    // ms per 20 pixels of advance
  std::int32_t effectDuration = 0;  // ms one character takes to appear
  DecorationColor mainColor, mainColor2, rubyColor, rubyColor2;
  std::int32_t mainFaceSize = 0, rubyFaceSize = 0;
};

enum VESK_TEXT_CELL_FLAG : std::int32_t {
  VESK_CELL_BREAK = 0x0001,
  VESK_CELL_RUBY = 0x0010,
  VESK_CELL_RUBY_FIRST = 0x0020,
  VESK_CELL_RUBY_LAST = 0x0040,
  VESK_CELL_BASE_FIRST = 0x0100,
  VESK_CELL_BASE = 0x0200,
  VESK_CELL_BASE_LAST = 0x0400,
  VESK_CELL_NO_BREAK_BEFORE = 0x1000,
  VESK_CELL_NO_BREAK_AFTER = 0x2000,
};

// One character, line break or ruby character.
struct VeskTextCell {
  std::int32_t flags = 0;
  std::int32_t code = 0;
  ref_ptr<VeskTextAttrib> attrib;
  VeskGlyphMetrics metrics;
  std::int32_t xShift = 0;  // subtracted from x: centres a glyph in its fixed-pitch cell
  std::int32_t reserved = 0;
  std::int32_t effectDuration = 50;
  std::int32_t charInterval = 150;
  std::int32_t placed = 0;
  BgRect rect{0, 0, 0, 0};  // the glyph box in sprite coordinates
  std::int32_t xInLine = 0;
  std::uint8_t finished = 0;
  std::int32_t startTime = 0;  // ms after the run start
  ref_ptr<VeskTextSpriteContainer> sprite;
};

struct VeskTextLine {
  std::int32_t alignment = 0;  // 0 left, 1 centre, 2 right
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t baseline = 0;
  std::int32_t count = 0;  // cells other than ruby cells
  std::int32_t gap = 0;
  std::size_t first = 0, last = 0;  // cell indexes, ruby cells included
};

struct VeskTextRubyGroup {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::int32_t rubyWidth = 0;
  std::size_t baseFirst = kNone, baseLast = kNone, rubyFirst = kNone, rubyLast = kNone;
};

// Shows one cell: its glyph (and background) sprites are siblings under the text sprite.
class VeskTextSpriteContainer : public VeskSprite {
 public:
  explicit VeskTextSpriteContainer(VeskTextSprite* owner) : owner_(owner) {}

  // Null while the cell is being removed. Returns 0.
  HRESULT SetCell(VeskTextCell* cell);
  VeskTextCell* GetCell() { return cell_; }
  using VeskSprite::SetOffset;
  HRESULT SetOffset(const BgRect* rect);
  const BgRect& GetOffsetRect() const { return offset_; }
  HRESULT SetProgress(std::uint8_t progress) {
    progress_ = progress;
    return 0;
  }
  std::uint8_t GetProgress() const { return progress_; }
  VeskSpriteBg* GetGlyphSprite() { return glyphSprite_.get(); }
  IGBg* GetGlyphImage() { return glyphImage_.get(); }
  VeskSpriteBg* GetBackSprite() { return backSprite_.get(); }
  // Builds the glyph sprite and, when the cell's attribute has one, the background sprite.
  HRESULT RealizeBg();
  HRESULT ReleaseParts();

  void OnEnterRoot() override;
  void Update() override;

 private:
  std::uint8_t progress_ = 0;
  BgRect offset_{0, 0, 0, 0};
  VeskTextCell* cell_ = nullptr;
  ref_ptr<VeskSpriteBg> glyphSprite_;
  ref_ptr<IGBg> glyphImage_;
  ref_ptr<VeskSpriteBg> backSprite_;
  ref_ptr<IGBg> backImage_;
  VeskTextSprite* owner_;
};

class VeskTextSprite : public VeskUISprite {
 public:
  using TagCallback = IGCallbackProc_r2<bool, VeskTextSprite*, const char*>;

  // Ends the process when no font maker is filed.
  VeskTextSprite();
  ~VeskTextSprite() override;
  VeskTextSprite(const VeskTextSprite&) = delete;
  VeskTextSprite& operator=(const VeskTextSprite&) = delete;

  // Three Shift-JIS lists (null or empty skips one): characters that may not start a line,
  // that may not end one, and both. Replaces every class.
  HRESULT SetKinsokuChars(const char* noStart, const char* noEnd, const char* both);
  // The class flags of a character code (0 when it has none).
  std::int32_t GetCharClass(std::int32_t code) const;
  HRESULT SetMargin(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  HRESULT SetJustify(std::int32_t justify);
  HRESULT SetAutoSize(bool autoWidth, bool autoHeight);
  HRESULT SetLayoutParam(std::int32_t value);
  HRESULT SetFontSet(const VeskTextFontSet& fonts);
  // 0xRRGGBBAA for main and ruby text, both colours of each.
  void SetColor(std::uint32_t rgba);
  void SetCharInterval(std::int32_t ms) { current_.charInterval = ms; }
  std::int32_t GetCharInterval() const { return current_.charInterval; }
  HRESULT SetCharEffector(VeskTextSpriteEffector* effector, std::int32_t durationMs);
  HRESULT SetAlignment(std::int32_t alignment);
  // The current attribute becomes what ClearText returns to.
  HRESULT StoreDefaultAttrib();
  const VeskTextAttrib& GetCurrentAttrib() const { return current_; }
  // Where text following the last character would start.
  BgPoint GetEndPosition() const { return endPosition_; }
  bool IsOverflow() const { return overflow_ != 0; }
  // Offered every markup tag before the built-in handling; null removes it.
  void SetTagCallback(TagCallback* callback);

  // Plain text; ruby (null for none) goes above the whole text.
  void AddText(const char* text, const char* ruby);
  void NewLine();
  HRESULT AddMarkupText(const char* text);
  HRESULT AddMarkupTextF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // True when the tag (with its brackets) was taken.
  bool ApplyTag(const char* tag);
  void ClearText();

  // The decorated glyph of the cell, from the cache unless a colour or face override applies;
  // any out may be null. E_FAIL (with an empty image when one was asked) when the font set has
  // no such glyph.
  HRESULT RealizeCellBg(const VeskTextCell* cell, IGBg** image, BgRect* rect,
                        VeskGlyphMetrics* metrics);
  // The same for the background layer: E_FAIL when the cell's attribute has none.
  HRESULT RealizeBg(const VeskTextCell* cell, IGBg** image, BgRect* rect,
                    VeskGlyphMetrics* metrics);

  // Lines, positions and start times of every cell; E_FAIL when the sprite has no width.
  HRESULT Layout();
  void AlignLine(VeskTextLine& line, std::int32_t width, std::int32_t height, bool wrapped);
  // The per-frame step of the typing run.
  void UpdateCells();
  void ShowAll();
  bool IsShowComplete() const;
  // The laid-out text, every character fully drawn, into a new picture of the sprite's size.
  HRESULT RenderToBg(IGBg** out);

  void SetSize(std::int32_t width, std::int32_t height) override;
  // Through SetSize, so that a size given as a point lays the text out again too.
  void SetSizeFromPoint(const BgSize* size) override { SetSize(size->width, size->height); }
  void OnEnterRoot() override;
  void Update() override { UpdateCells(); }

  const std::deque<VeskTextCell>& Cells() const { return cells_; }
  const std::deque<VeskTextLine>& Lines() const { return lines_; }

 private:
  HRESULT RealizeGlyph(const VeskTextCell* cell, const VeskTextFontSet& fonts, IGBg** image,
                       BgRect* rect, VeskGlyphMetrics* metrics);
  void AppendCell(std::int32_t code, std::int32_t flags, bool pitched);
  void FlushRun(std::string& run);
  // Applies the containers added outside a tree.
  void Settle();

  std::uint8_t layoutDirty_ = 0;
  std::int32_t runStart_ = 0;
  bool running_ = false;  // a run has started; its start may be 0
  ref_ptr<IGFontMaker> fontMakerRef_;
  IGFontMaker* fontMaker_ = nullptr;
  VeskTimeCounter time_;
  BgPoint endPosition_{0, 0};
  BgRect margin_{0, 0, 0, 0};
  std::int32_t justify_ = 1;
  VeskTextAttrib default_;
  VeskTextAttrib current_;
  VeskTextAttrib previous_;
  ref_ptr<VeskTextAttrib> shared_;
  std::deque<VeskTextLine> lines_;
  std::deque<VeskTextCell> cells_;
  std::map<std::uint16_t, std::int32_t> classes_;
  std::int32_t layoutParam_ = 0;
  std::uint8_t autoWidth_ = 0, autoHeight_ = 0;
  std::uint8_t overflow_ = 0;
  ref_ptr<TagCallback> tagCallback_;
  bool unsettled_ = false;
};
