// Layout of the text sprite's cells: line breaking with cut-back to the last break opportunity,
// alignment, ruby placement and start times, vertical placement, end position and auto size.
#include <algorithm>
#include <map>
#include <vector>

#include "core/diagnostics.h"
#include "platform/sjis.h"
#include "presentation/text/text_sprite.h"

namespace {

// A fresh line whose first and last cell are both at; after a break the new line starts on the
// break cell itself, which later passes skip as a non-glyph.
VeskTextLine StartLine(std::size_t at) {
  VeskTextLine line;
  line.first = line.last = at;
  return line;
}

// Breaks have no rectangle and ruby cells are placed over their base, so alignment moves neither.
bool IsGlyphCell(const VeskTextCell& c) { return !(c.flags & (VESK_CELL_BREAK | VESK_CELL_RUBY)); }

}  // namespace

// Moves the glyph cells of a finished line sideways; the height argument is unused. A wrapped line
// with justify on spreads its spare width between glyphs; otherwise alignment 1 centres the line
// and 2 right-aligns it.
void VeskTextSprite::AlignLine(VeskTextLine& line, std::int32_t width, std::int32_t,
                               bool wrapped) {
  if (cells_.empty() || line.last >= cells_.size()) return;
  if (wrapped && justify_) {
    if (line.count <= 0) return;
    const std::int32_t spare = width - line.width;
    // Glyph k moves by k·q + min(k, r), so the first stays put. For 77 wide and あいうa (70, four
    // glyphs): spare 7, q 1, r 3, shifts 0, 2, 4, 6, and the last cell ends at 76.
    const std::int32_t q = spare / line.count, r = spare % line.count;
    std::int32_t k = 0;
    for (std::size_t i = line.first; i <= line.last; ++i) {
      VeskTextCell& c = cells_[i];
      if (!IsGlyphCell(c)) continue;
      c.xInLine += k * q + std::min(k, r);
      ++k;
    }
    return;
  }
  std::int32_t shift = 0;
  // A 60-wide line centred in 101 moves by (101 − 60) / 2 = 20.
  if (line.alignment == 1) shift = (width - line.width) / 2;
  if (line.alignment == 2) shift = width - line.width;
  if (shift == 0) return;
  for (std::size_t i = line.first; i <= line.last; ++i)
    if (IsGlyphCell(cells_[i])) cells_[i].xInLine += shift;
}

// Splits the cells into lines_, gives glyph and ruby cells rectangles and start times, sets
// overflow_ and endPosition_, and grows the sprite when auto size needed room. W and H are the
// size less the margins.
HRESULT VeskTextSprite::Layout() {
  if (cells_.empty()) return 0;
  const std::size_t n = cells_.size();
  const BgSize size = *GetSizePtr();
  std::int32_t W = size.width - margin_.left - margin_.right;
  std::int32_t H = size.height - margin_.top - margin_.bottom;
  bool resized = false;
  std::map<std::size_t, VeskTextRubyGroup> groups;
  // Cells that got a rectangle in this layout; others (a ruby cell outside its group) stay
  // hidden.
  std::vector<std::uint8_t> positioned(n, 0);

  // At most two passes: the first cuts an overlong line back to its last break opportunity; when
  // that would give an empty line or repeat the last cut, the second pass breaks right before the
  // character that does not fit.
  for (bool cutBack = true;; cutBack = false) {
    bool retry = false;
    for (VeskTextCell& c : cells_) c.placed = 0;
    lines_.clear();
    groups.clear();
    std::fill(positioned.begin(), positioned.end(), 0);
    VeskTextLine line = StartLine(0);
    // candidate is the last cell a break may go before; candidateLine is the line just before it.
    std::size_t candidate = 0;
    VeskTextLine candidateLine = line;
    std::size_t lastForced = VeskTextRubyGroup::kNone;
    std::int32_t previousFlags = 0;
    VeskTextRubyGroup* open = nullptr;
    for (std::size_t i = 0; i < n && !retry; ++i) {
      VeskTextCell* c = &cells_[i];
      if (c->flags & VESK_CELL_BREAK) {
        AlignLine(line, W, H, false);
        lines_.push_back(line);
        line = StartLine(i);
        candidate = i;
        candidateLine = line;
        previousFlags = 0;
        continue;
      }
      // A ruby cell outside an open group stays unplaced. Inside one, xInLine is its offset in the
      // ruby run, and line.last is stretched so later passes over the line reach it.
      if (c->flags & VESK_CELL_RUBY) {
        if (!open) continue;
        if (c->flags & VESK_CELL_RUBY_FIRST) open->rubyFirst = i;
        c->xInLine = open->rubyWidth;
        open->rubyWidth += c->metrics.advance;
        line.last = i;
        if (c->flags & VESK_CELL_RUBY_LAST) {
          open->rubyLast = i;
          open = nullptr;
        }
        continue;
      }
      std::int32_t newWidth = Clamp32(std::int64_t{line.width} + c->metrics.advance);
      // After a break previousFlags is 0, so only the cell's own flag counts.
      if (!(c->flags & VESK_CELL_NO_BREAK_BEFORE) && !(previousFlags & VESK_CELL_NO_BREAK_AFTER)) {
        candidate = i;
        candidateLine = line;
      }
      if (autoWidth_) {
        if (newWidth > W) {
          W = newWidth;
          resized = true;
        }
      } else if (newWidth >= W) {
        // Fails before any cell is marked placed.
        if (W == 0) {
          g_WarningBox.Printf("%s", SJ("テキストスプライトの幅が設定されていません"));
          return E_FAIL;
        }
        // A line without a character keeps the one that does not fit: it gets a line of its
        // own instead of an empty line before it.
        if (line.count > 0) {
          if (cutBack && candidate != i) {
            // Cutting back to where the line began would only give an empty line again.
            if (candidate == lastForced || candidateLine.count == 0) {
              retry = true;
            } else {
              // Rewinds: the line is restored to before candidate and the scan resumes there, with
              // candidate starting the next line; a group begun after the cut reopens when its
              // first base is rescanned.
              line = candidateLine;
              cells_[candidate].xInLine = 0;
              lastForced = candidate;
              i = candidate;
              c = &cells_[i];
              open = nullptr;
            }
          }
          if (retry) break;
          AlignLine(line, W, H, true);
          lines_.push_back(line);
          line = StartLine(i);
          // The character that did not fit starts the new line. A line without a character skips
          // all this and keeps even a character wider than W.
          newWidth = c->metrics.advance;
        }
      }
      if (c->flags & VESK_CELL_BASE_FIRST) {
        VeskTextRubyGroup& g = groups[i];
        g = VeskTextRubyGroup{};
        g.baseFirst = i;
        open = &g;
      }
      if ((c->flags & VESK_CELL_BASE_LAST) && open) open->baseLast = i;
      const VeskTextAttrib* a = c->attrib.GetRaw();
      // Attribute alignment 1 to 3 becomes 0 to 2; the line's last glyph decides.
      if (a && a->alignment >= 1 && a->alignment <= 3) line.alignment = a->alignment - 1;
      line.last = i;
      c->xInLine = line.width;
      line.width = newWidth;
      // Mixed fonts share one baseline: the greatest ascent, with height adding the greatest
      // descent.
      line.baseline = std::max<std::int32_t>(line.baseline, c->metrics.ascent);
      const std::int32_t descent = std::max<std::int32_t>(
          line.height - line.baseline, c->metrics.height - c->metrics.ascent);
      line.height = line.baseline + descent;
      if (a) line.gap = std::max(line.gap, a->fontSet.lineGap);
      ++line.count;
      previousFlags = c->flags;
    }
    if (retry) continue;
    AlignLine(line, W, H, false);
    lines_.push_back(line);
    break;
  }

  // Positions and start times.
  const std::int32_t duration = current_.effectDuration, interval = current_.charInterval;
  const bool instant = duration == 0 && interval == 0;
  std::int64_t t = 0;
  const VeskTextRubyGroup* group = nullptr;
  for (const VeskTextLine& line : lines_) {
    for (std::size_t i = line.first; i <= line.last && i < n; ++i) {
      VeskTextCell& c = cells_[i];
      if (!IsGlyphCell(c)) continue;
      // xShift comes from fixed-pitch centring in AppendCell. Tops are relative to the text's top
      // until vertical placement adds the line's y.
      c.rect.left = Clamp32(std::int64_t{margin_.left} + c.xInLine - c.xShift);
      c.rect.right = Clamp32(std::int64_t{c.rect.left} + c.metrics.advance);
      c.rect.top = Clamp32(std::int64_t{margin_.top} + line.baseline - c.metrics.ascent);
      c.rect.bottom = Clamp32(std::int64_t{c.rect.top} + c.metrics.height);
      positioned[i] = 1;
      c.effectDuration = duration;
      c.charInterval = interval;
      c.startTime = Clamp32(t);
      if (instant) c.finished = 1;
      // Time advances by interval per 20 pixels of advance: at 50, aあb starts at 0, 25, 75.
      if (!c.finished) t += std::int64_t{interval} * c.metrics.advance / 20;
      if (c.flags & VESK_CELL_BASE_FIRST) {
        auto it = groups.find(i);
        group = it == groups.end() ? nullptr : &it->second;
      }
      if (!(c.flags & VESK_CELL_BASE_LAST) || !group || group->baseFirst >= n ||
          group->rubyFirst >= n)
        continue;
      // The ruby run is centred over the base span and starts halfway between the first and last
      // base start times. 漢 at 25..45 with 50 pixels of ruby: (45 + 25) / 2 − 25 = 10.
      const VeskTextCell& first = cells_[group->baseFirst];
      const std::int32_t d = (c.startTime - first.startTime) / 2;
      const std::int32_t centre =
          Clamp32((std::int64_t{c.rect.right} + first.rect.left) / 2 - group->rubyWidth / 2);
      const std::size_t end = std::min(group->rubyLast, n - 1);
      for (std::size_t k = group->rubyFirst; k <= end; ++k) {
        VeskTextCell& r = cells_[k];
        if (!(r.flags & VESK_CELL_RUBY)) continue;
        r.rect.left = Clamp32(std::int64_t{centre} + r.xInLine - r.xShift);
        r.rect.right = Clamp32(std::int64_t{r.rect.left} + r.metrics.advance);
        // The ruby's baseline sits on the line's top: margin 12 less ruby ascent 8 gives 4.
        r.rect.top = margin_.top - r.metrics.ascent;
        r.rect.bottom = r.rect.top + r.metrics.height;
        r.effectDuration = duration;
        r.charInterval = interval;
        r.startTime = first.startTime + d;
        if (instant) r.finished = 1;
        positioned[k] = 1;
      }
      group = nullptr;
    }
  }

  // Vertical placement.
  std::int32_t y = 0;
  overflow_ = 0;
  for (const VeskTextLine& line : lines_) {
    const std::int32_t bottom = Clamp32(std::int64_t{y} + line.height);
    // Lines at 0, 30 and 60, each 20 high, overflow a 50-high box at the third (80 > 50); every
    // line is still placed.
    if (bottom > H) {
      overflow_ = 1;
      if (autoHeight_) {
        H = bottom;
        resized = true;
      }
    }
    for (std::size_t i = line.first; i <= line.last && i < n; ++i) {
      VeskTextCell& c = cells_[i];
      // Only cells given a rectangle are placed; a cell's sprite shows once the cell has finished.
      if ((c.flags & VESK_CELL_BREAK) || !positioned[i]) continue;
      c.rect.top = Clamp32(std::int64_t{c.rect.top} + y);
      c.rect.bottom = Clamp32(std::int64_t{c.rect.bottom} + y);
      c.placed = 1;
      if (c.sprite) {
        c.sprite->SetOffset(&c.rect);
        c.sprite->SetVisible(c.finished != 0);
      }
    }
    y = Clamp32(std::int64_t{y} + line.height + line.gap);
  }

  // End position: after the last character of the last line, or at the start of the next line
  // when the character would not fit after it.
  endPosition_ = BgPoint{margin_.left, margin_.top};
  if (!lines_.empty()) {
    const VeskTextLine& last = lines_.back();
    const VeskTextCell* c = nullptr;
    for (std::size_t i = std::min(last.last, n - 1) + 1; i-- > last.first;)
      if (IsGlyphCell(cells_[i]) && cells_[i].placed) {
        c = &cells_[i];
        break;
      }
    if (!c) {
      // A last line without a character (the text ends with a line break): its start.
      endPosition_ = BgPoint{margin_.left, margin_.top + y - last.height - last.gap};
    } else if (std::int64_t{last.width} + (c->rect.right - c->rect.left) > W) {
      endPosition_ = BgPoint{margin_.left, Clamp32(std::int64_t{c->rect.bottom} + last.gap)};
    } else {
      endPosition_ = BgPoint{Clamp32(std::int64_t{margin_.left} + last.width), c->rect.top};
    }
  }

  if (resized) {
    const BgSize grown{Clamp32(std::int64_t{W} + margin_.left + margin_.right),
                       Clamp32(std::int64_t{H} + margin_.top + margin_.bottom)};
    SetSizeFromPoint(&grown);
  }
  return 0;
}
