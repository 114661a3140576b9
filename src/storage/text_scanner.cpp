/*
 * Scans text byte by byte while treating Shift-JIS pairs as single characters. The cursor runs
 * from begin_ to end_, and SetText must come first. CharSize sets the step for Advance, PeekChar,
 * GetChar and Match, and ReadUntil tries Match at each character boundary. Reads move the cursor
 * only when they succeed, except that skipping blanks and signs can move it before a failure.
 */
#include "storage/text_scanner.h"

#include <cstring>

#include "platform/sjis.h"

namespace {

// With single_line set, CR and LF are not blanks, so skipping stops at a line break.
bool IsBlank(unsigned char c, bool single_line) {
  return c == ' ' || c == '\t' || (!single_line && (c == '\r' || c == '\n'));
}

// The C locale's toupper, independent of whatever locale the process has set.
unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

// Fails on a null pointer or on reaching the terminating NUL. Either way p has already moved past
// the blanks.
HRESULT SkipBlanks(const char*& p, bool single_line) {
  if (!p) return E_FAIL;
  while (*p && IsBlank(static_cast<unsigned char>(*p), single_line)) ++p;
  return *p ? S_OK : E_FAIL;
}

HRESULT VeskTextScanner::SetText(const char* text, bool copy) {
  // text may lie in our own copy: that is let go only once the new text is in place.
  std::shared_ptr<const char[]> old = std::move(own_text_);
  if (!text) {
    cursor_ = begin_ = end_ = nullptr;
  } else {
    const std::size_t n = std::strlen(text);
    // With copy false, the caller's buffer must outlive the scanner's use of it.
    if (copy) {
      std::shared_ptr<char[]> own(new char[n + 1]);
      std::memcpy(own.get(), text, n + 1);
      own_text_ = std::move(own);
      text = own_text_.get();
    }
    cursor_ = begin_ = text;
    end_ = text + n;
  }
  return S_OK;
}

// Returns 0 at end_. A lead byte with no byte before end_ counts as 1, so the cursor never passes
// end_.
std::size_t VeskTextScanner::CharSize(const char* p) const {
  if (p == end_) return 0;
  return platform::IsSjisLead(static_cast<unsigned char>(*p)) && p + 1 < end_ ? 2 : 1;
}

void VeskTextScanner::Advance() { cursor_ += CharSize(cursor_); }

VeskTextScanner VeskTextScanner::TakeAndAdvance() {
  VeskTextScanner before(*this);
  Advance();
  return before;
}

std::uint32_t VeskTextScanner::PeekChar() const {
  const auto* p = reinterpret_cast<const unsigned char*>(cursor_);
  switch (CharSize(cursor_)) {
    case 2:
      // Example: the bytes 0x95 0x5C give 0x955C.
      return std::uint32_t(p[0]) << 8 | p[1];
    case 1:
      return p[0];
    default:
      return 0;
  }
}

// A null cursor gives an empty string, since CharSize is 0 when cursor and end_ are both null.
std::string VeskTextScanner::GetChar() const { return std::string(cursor_ ? cursor_ : "", CharSize(cursor_)); }

HRESULT VeskTextScanner::SkipSpace() { return SkipBlanks(cursor_, single_line); }

bool VeskTextScanner::SkipLineBreaks() {
  const char* start = cursor_;
  while (cursor_ != end_ && (*cursor_ == '\r' || *cursor_ == '\n')) ++cursor_;
  return cursor_ != start;
}

bool VeskTextScanner::Match(const char* word, bool case_sensitive) {
  if (!word) word = "";
  const char* t = cursor_;
  const char* w = word;
  while (*w) {
    // The word's length is decided by its NUL while the text's is decided by end_; a lead byte
    // ending the word counts as 1.
    const std::size_t wn = platform::IsSjisLead(static_cast<unsigned char>(*w)) && w[1] ? 2 : 1;
    const std::size_t tn = CharSize(t);
    if (tn != wn) return false;  // also when the text ends first
    if (wn == 2) {
      if (w[0] != t[0] || w[1] != t[1]) return false;
    } else {
      auto a = static_cast<unsigned char>(*w);
      auto b = static_cast<unsigned char>(*t);
      // Only single-byte ASCII letters fold; two-byte pairs must match exactly.
      if (!case_sensitive) {
        a = AsciiUpper(a);
        b = AsciiUpper(b);
      }
      if (a != b) return false;
    }
    w += wn;
    t += tn;
  }
  // The cursor moves only on a full match, and an empty word matches without moving it.
  cursor_ = t;
  return true;
}

HRESULT VeskTextScanner::ReadInt(std::int32_t& value) {
  if (FAILED(SkipSpace())) return E_FAIL;
  // If SkipSpace fails, value is left as it was; if there are no digits, value is 0 and the cursor
  // stays past any sign.
  value = 0;
  bool negative = false;
  if (*cursor_ == '+' || *cursor_ == '-') {
    negative = *cursor_ == '-';
    ++cursor_;
  }
  std::uint32_t v = 0;
  bool any = false;
  while (cursor_ != end_ && *cursor_ >= '0' && *cursor_ <= '9') {
    // Digits add up modulo 2^32, and the cast below gives the two's-complement result. Example:
    // "-12" makes v 12 and value -12.
    v = v * 10u + static_cast<std::uint32_t>(*cursor_ - '0');
    ++cursor_;
    any = true;
  }
  if (!any) return E_FAIL;
  value = static_cast<std::int32_t>(negative ? 0u - v : v);
  return S_OK;
}

HRESULT VeskTextScanner::ReadUntil(const char* delimiter, std::string& out, bool case_sensitive) {
  out.clear();
  const char* start = cursor_;
  for (const char* p = cursor_; p != end_; p += CharSize(p)) {
    // cursor_ is set to p because Match reads from the cursor.
    cursor_ = p;
    if (Match(delimiter, case_sensitive)) {
      cursor_ = p;
      // On a match the cursor is left at the start of the delimiter, not past it.
      out.assign(start, p);
      return S_OK;
    }
  }
  // With no match the cursor goes back and out stays empty; at the end of the text even an empty
  // delimiter fails.
  cursor_ = start;
  return E_FAIL;
}

// An empty result can mean the delimiter was not found or sits right at the cursor.
std::string VeskTextScanner::ReadUntilString(const char* delimiter, bool case_sensitive) {
  std::string out;
  ReadUntil(delimiter, out, case_sensitive);
  return out;
}
