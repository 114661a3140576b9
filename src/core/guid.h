// VeskGUID: a GUID with its 32-bit registry key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/object.h"

// A GUID paired with its hash. As a map key two VeskGUIDs are equal when their hashes are:
// the registry never compares the GUID bytes themselves.
class VeskGUID : public VeskObject {
 public:
  VeskGUID() = default;
  VeskGUID(const GUID& g) { Set(g); }  // NOLINT(google-explicit-constructor): keys convert freely
  VeskGUID(const VeskGUID&) = default;
  VeskGUID& operator=(const VeskGUID&) = default;

  void Set(const GUID& g) {
    guid = g;
    hash = GuidHash(g);
  }
  friend bool operator==(const VeskGUID& a, const VeskGUID& b) { return a.hash == b.hash; }

  GUID guid;
  std::uint32_t hash = 0;
};

template <>
struct std::hash<VeskGUID> {
  std::size_t operator()(const VeskGUID& g) const noexcept { return g.hash; }
};
