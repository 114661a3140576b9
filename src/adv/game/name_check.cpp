/*
 * Cuts and checks Shift-JIS hero names one character at a time. Every walk stops at the first NUL
 * and treats a lead byte plus its following byte as one character. The check reports half-width
 * characters first, then the forbidden symbols, then entries of a refused list. An entry only
 * counts if it starts on a character boundary.
 */
#include "adv/game/name_check.h"

#include "platform/sjis.h"

namespace {

// Byte length of the character at i: 2 for a lead byte followed by a byte other than NUL, else 1.
std::size_t CharLength(std::string_view s, std::size_t i) {
  if (platform::IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() && s[i + 1] != '\0') return 2;
  return 1;
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

// Stops before the first character that would pass maxBytes. For "やまだ" (6 bytes) with a limit of
// 5, "やま" reaches 4, and "だ" would reach 6, so 4 bytes are kept.
std::string CutName(std::string_view sjis, std::size_t maxBytes) {
  const std::string_view s = UpToNul(sjis);
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t n = CharLength(s, end);
    if (end + n > maxBytes) break;
    end += n;
  }
  return std::string(s.substr(0, end));
}

NameProblem CheckHeroName(std::string_view sjis, const std::vector<std::string>* refused) {
  static const char* const kSymbols[] = {"＜", "＞", "＠", "＝", "≪", "≫"};
  const std::string_view s = UpToNul(sjis);
  // Character starts, for the list search: a match must begin on one.
  std::vector<bool> starts(s.size() + 1, false);
  for (std::size_t i = 0; i < s.size();) {
    starts[i] = true;
    const std::size_t n = CharLength(s, i);
    // Checked before the symbols, so SYMBOL is reported only when no one-byte character comes
    // earlier in the name.
    if (n == 1) return NameProblem::HALF_WIDTH;
    const std::string_view c = s.substr(i, n);
    for (const char* symbol : kSymbols)
      if (c == platform::SjisText(symbol)) return NameProblem::SYMBOL;
    i += n;
  }
  if (refused) {
    for (const std::string& entry : *refused) {
      if (entry.empty()) continue;
      // Searching again from at + 1 finds overlapping matches too. A match beginning on a trail
      // byte spans two characters and is skipped.
      for (std::size_t at = s.find(entry); at != std::string_view::npos; at = s.find(entry, at + 1))
        if (starts[at]) return NameProblem::REFUSED;
    }
  }
  return NameProblem::NONE;
}

const std::vector<std::string>& RefusedGivenNames() {
  // Built once on the first call and then shared; function-local static initialisation runs only
  // once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const char* n : {"真白", "ましろ", "小夜", "さよ", "栞", "しおり", "先生", "謎"}) v.push_back(platform::ToSjis(n));
    return v;
  }();
  return names;
}

const std::vector<std::string>& RefusedFamilyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const char* n : {"図書", "屋上", "放課後", "ななし", "名無"}) v.push_back(platform::ToSjis(n));
    return v;
  }();
  return names;
}
