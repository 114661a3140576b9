// A sprite that carries a set of named states ("on", "focus", "disable" ...). Owners set the
// names that apply; subclasses choose their look from them every frame. The names mean nothing
// here.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "presentation/sprite/sprite.h"

class VeskSpriteParts : public VeskSprite {
 public:
  VeskSpriteParts() = default;

  // State list texts hold names separated by "|", read character by character so that a "|"
  // byte inside a double-byte character does not separate. Blanks belong to the names; empty
  // names are skipped.
  // Empties the set, then adds every name of the text. 0.
  virtual HRESULT SetStates(const char* list);
  virtual HRESULT AddStates(const char* list);
  // Names that are not in the set are ignored. 0.
  virtual HRESULT RemoveStates(const char* list);
  // The name at that position in byte-wise ascending order; null outside the set.
  virtual const char* GetState(std::int32_t index);
  // Exact and case-sensitive.
  virtual bool HasState(const char* name);
  // A parts sprite keeps no pending names.
  virtual std::int32_t GetPendingCount() { return 0; }
  // A spare slot: every parts sprite answers 0.
  virtual std::int32_t GetReserved() { return 0; }

 private:
  std::set<std::string> states_;
};
