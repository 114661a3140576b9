/*
 * Keeps the instance manager's list of filed objects. Add moves an object to the end. Remove
 * clears an object and drops its entry, and ClearAll does the same from the newest end until the
 * list is empty. Because Clear can file or unfile entries, each erase searches the list again.
 */
#include "core/instance_mng.h"

#include <algorithm>

namespace {

template <class V>
typename V::iterator FindEntry(V& entries, IGInstance* instance) {
  return std::find_if(entries.begin(), entries.end(),
                      [instance](auto& e) { return e.GetRaw() == instance; });
}

}  // namespace

HRESULT VeskInstanceMng::Add(IGInstance* instance) {
  // Null is ignored, and an instance that is already filed is cleared by Remove before it moves to
  // the end.
  if (!instance) return 0;
  Remove(instance);
  entries_.emplace_back(instance);
  return 0;
}

HRESULT VeskInstanceMng::Remove(IGInstance* instance) {
  auto it = FindEntry(entries_, instance);
  if (it == entries_.end()) return 0;
  // Clear may file or unfile other instances: hold the object and find its entry again after.
  ref_ptr<IGInstance> keep = *it;
  keep->Clear();
  it = FindEntry(entries_, instance);
  if (it != entries_.end()) entries_.erase(it);
  return 0;
}

HRESULT VeskInstanceMng::ClearAll() {
  while (!entries_.empty()) {
    ref_ptr<IGInstance> keep = entries_.back();
    keep->Clear();
    auto it = FindEntry(entries_, keep.GetRaw());
    if (it != entries_.end()) entries_.erase(it);
  }
  return 0;
}
