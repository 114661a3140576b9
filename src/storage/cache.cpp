/*
 * AddRef then Release yields the reference count; 1 means only the cache holds the object.
 */
#include "storage/cache.h"

bool VeskIfCashDefMonitor::CanRelease(IUnknown* object) {
  if (!object) return true;
  object->AddRef();
  return object->Release() == 1;
}
