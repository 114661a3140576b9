// The resource tracker: counts resources by a 32-bit id that plug-in modules report when they
// create and free them, complains about a second creation or a bad release, and lists the ids
// still alive when it is destroyed. The root registry owns the one instance (GetDebug).
#pragma once
#include <cstdint>
#include <map>
#include <set>

#include "core/object.h"

struct IGIfDebug : IUnknown {
  // Marks the id live. A second creation of a live id is complained about in the warning box.
  virtual void OnCreate(std::uint32_t id) = 0;
  // Marks the id released. Releasing an id that is not live is complained about.
  virtual void OnRelease(std::uint32_t id) = 0;
  // Replaces the watched ids with the list, which ends at the first 0; null watches nothing.
  // The creation of a watched id is announced to the developer trace.
  virtual void SetWatchIds(const std::uint32_t* ids) = 0;
};

class VeskIfDebug : public VeskUnknown<IGIfDebug> {
 public:
  VeskIfDebug() = default;
  // With more than one id live: writes the live ids in ascending order to the debug output
  // (stderr) as a pasteable array ("DWORD breakpoint[]={" ... "0 };"), ten per line, and shows
  // the count in a box captioned "異常". A single live id is not reported.
  ~VeskIfDebug() override;

  void OnCreate(std::uint32_t id) override;
  void OnRelease(std::uint32_t id) override;
  void SetWatchIds(const std::uint32_t* ids) override;

  // Creations minus releases reported.
  std::int32_t Live() const { return live_; }

 private:
  enum : int { LIVE = 1, RELEASED = 2 };
  std::int32_t live_ = 0;
  std::map<std::uint32_t, int> states_;
  std::set<std::uint32_t> watch_;
};
