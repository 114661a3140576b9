/*
 * Wraps the image manager's LoadFile in a ref_ptr: the manager is the SID_BgMng singleton, and an
 * absent manager, a failed load or a null image gives an empty pointer.
 */
#include "presentation/image/load_bg.h"

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "presentation/image/bg_mng.h"

ref_ptr<IGBg> LoadBg(const char* path, std::int32_t flags) {
  ref_ptr<IGBg> picture;
  IGBgMng* mng = VeskIfSingleton<IGBgMng>::Get(SID_BgMng);
  IGBg* out = nullptr;
  if (mng && SUCCEEDED(mng->LoadFile(path, &out, flags)) && out) {
    picture = ref_ptr<IGBg>(out);
    out->Release();
  }
  return picture;
}
