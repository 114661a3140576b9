/*
 * Keeps a sprite's state names in an ordered std::set. The set, add and remove calls all parse
 * their list text with one helper that splits on "|" and drops empty names.
 */
#include "presentation/sprite/sprite_parts.h"

#include <iterator>

#include "storage/text_scanner.h"

namespace {

// Calls take(name) for each non-empty name of the list.
template <class F>
void ForEachName(const char* list, F take) {
  VeskTextScanner scanner(list ? list : "", false);
  std::string name;
  // Each pass either ends the current name at "|" or at the end, or appends one scanner character,
  // and Advance then steps past it. Example: "||on|" yields only "on".
  for (;;) {
    const bool end = scanner.IsEnd();
    if (end || scanner.PeekChar() == '|') {
      if (!name.empty()) take(name);
      name.clear();
      if (end) return;
    } else {
      name += scanner.GetChar();
    }
    scanner.Advance();
  }
}

}  // namespace

HRESULT VeskSpriteParts::SetStates(const char* list) {
  states_.clear();
  return AddStates(list);
}

HRESULT VeskSpriteParts::AddStates(const char* list) {
  ForEachName(list, [this](const std::string& name) { states_.insert(name); });
  return 0;
}

HRESULT VeskSpriteParts::RemoveStates(const char* list) {
  ForEachName(list, [this](const std::string& name) { states_.erase(name); });
  return 0;
}

const char* VeskSpriteParts::GetState(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= states_.size()) return nullptr;
  return std::next(states_.begin(), index)->c_str();
}

bool VeskSpriteParts::HasState(const char* name) { return name && states_.count(name) != 0; }
