// A cursor over NUL-terminated Shift-JIS text for the hand-written parsers (markup, effect and
// command parameters, layout metadata). It never splits a double-byte character: a lead byte
// and the byte after it always move together.
//
// Characters are read as codes: a single byte is its value, a double-byte character is
// lead * 256 + second byte, the NUL is 0. A lead byte directly before the NUL counts as a
// single-byte character. Blanks are space and tab, and carriage return and line feed unless the
// single-line flag is set; the full-width space is not blank. Digits are ASCII only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

// Skips blanks at p (by single_line as above): 0 when a character other than the NUL follows,
// E_FAIL when the text ends.
HRESULT SkipBlanks(const char*& p, bool single_line);

class VeskTextScanner {
 public:
  // An empty scanner: at its end, with no text.
  VeskTextScanner() = default;
  VeskTextScanner(const char* text, bool copy) { SetText(text, copy); }
  // Copies (marks, the postfix step) share the scanner's own copy of the text, which lives as
  // long as any of them does; assigning a mark back returns to it. A move is a copy, so that the
  // scanner moved from stays usable.
  VeskTextScanner(const VeskTextScanner&) = default;
  VeskTextScanner& operator=(const VeskTextScanner&) = default;
  virtual ~VeskTextScanner() = default;

  // Scans text from its start. With copy set the scanner keeps its own copy; otherwise the
  // caller's text must outlive the scanner. Null gives an empty scanner. Returns 0.
  HRESULT SetText(const char* text, bool copy);

  // One character forward, never past the end.
  void Advance();
  // The postfix step: a copy of the scanner as it was, then this one advances.
  VeskTextScanner TakeAndAdvance();
  bool IsEnd() const { return cursor_ == end_; }
  // The code of the character at the cursor; 0 at the end.
  std::uint32_t PeekChar() const;
  // The one or two bytes of the character at the cursor; empty at the end.
  std::string GetChar() const;

  // Skips blanks: 0 when a character follows, E_FAIL at the end of the text.
  HRESULT SkipSpace();
  // Skips carriage returns and line feeds; true when at least one was skipped.
  bool SkipLineBreaks();
  // Compares the text at the cursor with word, character by character. Without case
  // sensitivity single-byte characters compare after ASCII upper-casing (the C locale's
  // toupper), double-byte characters exactly. On a full match the cursor moves past it and the
  // result is true; otherwise the cursor stays.
  bool Match(const char* word, bool case_sensitive);
  // Skips blanks (E_FAIL at the end, value untouched), then reads an optional sign and the
  // digits that follow, wrapping at 32 bits. E_FAIL, value 0 and the sign consumed when no digit
  // follows.
  HRESULT ReadInt(std::int32_t& value);
  // The text from the cursor up to the first position where delimiter matches; the cursor stops
  // on the delimiter. E_FAIL, out empty and the cursor unchanged when it never matches.
  HRESULT ReadUntil(const char* delimiter, std::string& out, bool case_sensitive);
  // ReadUntil's text, or empty on failure.
  std::string ReadUntilString(const char* delimiter, bool case_sensitive);

  // When set, line breaks are not blanks for SkipSpace.
  bool single_line = false;

 private:
  // Bytes in the character at p (0 at the end).
  std::size_t CharSize(const char* p) const;

  const char* cursor_ = nullptr;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  std::shared_ptr<const char[]> own_text_;  // set when the scanner keeps its own copy
};
