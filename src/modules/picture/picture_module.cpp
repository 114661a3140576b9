// The picture module: picture.so in the module folder, the loaders of every picture format.
#include "core/interface_mng.h"
#include "modules/picture/picture_loaders.h"
#include "storage/buffer.h"

namespace {
IGInterfaceMng* g_moduleRegistry = nullptr;
}  // namespace

// The module's own copy of the LZSS codec makes its buffers through this, as the engine's does;
// here they come from the registry the module was handed.
ref_ptr<IGBuffer> CreateBuffer() {
  IUnknown* made = nullptr;
  if (!g_moduleRegistry || FAILED(g_moduleRegistry->CreateInstance(CLSID_VeskBuffer, &made)) || !made) return {};
  ref_ptr<IGBuffer> buffer(static_cast<IGBuffer*>(made));
  made->Release();
  return buffer;
}

extern "C" __attribute__((visibility("default"))) HRESULT VeskInterfaceInitProc(IGInterfaceMng* mng) {
  g_moduleRegistry = mng;
  return RegisterPictureLoaders(mng);
}
