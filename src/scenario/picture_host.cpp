/*
 * Looks up the picture host in the interface registry; empty when the registry is missing, the
 * lookup fails or it gives null.
 */
#include "scenario/picture_host.h"

#include "core/interface_mng.h"

ref_ptr<IGScPictureHost> ScPictureHost() {
  IGInterfaceMng* mng = GetInterfaceMng();
  IUnknown* raw = nullptr;
  if (!mng || FAILED(mng->GetInstance(SID_ScPictureHost, &raw)) || !raw) return {};
  ref_ptr<IGScPictureHost> host(static_cast<IGScPictureHost*>(raw));
  raw->Release();
  return host;
}
