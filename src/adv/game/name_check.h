// The rules a hero name must pass before the game takes it, on Shift-JIS bytes. A name is walked
// character by character (a lead byte and its trail byte are one character); the walk ends at the
// first NUL, and a lead byte with nothing but the end or NUL after it counts as a one-byte
// character. Cuts fall on character boundaries, so no name is left ending in half a character.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class NameProblem {
  NONE,
  HALF_WIDTH,  // a one-byte character (a character with no Shift-JIS form is typed as '?')
  SYMBOL,      // one of "＜", "＞", "＠", "＝", "≪", "≫"
  REFUSED,     // contains an entry of the refused list
};

// The name up to its first NUL, cut to at most maxBytes bytes without splitting a character.
std::string CutName(std::string_view sjis, std::size_t maxBytes);

// The first problem of the name; a refused list may be null. An empty name passes.
NameProblem CheckHeroName(std::string_view sjis, const std::vector<std::string>* refused);

// The refused given names and family names (story data, Shift-JIS).
const std::vector<std::string>& RefusedGivenNames();
const std::vector<std::string>& RefusedFamilyNames();
