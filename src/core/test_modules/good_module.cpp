// A plug-in that files one factory.
#include "core/test_modules/module_probe.h"

namespace {

// Counts runs of the init procedure below; every Probe reports this one shared count.
int g_init_count = 0;

class Probe final : public VeskUnknown<IGModuleProbe> {
 public:
  int InitCount() override { return g_init_count; }
};

}  // namespace

extern "C" HRESULT VeskInterfaceInitProc(IGInterfaceMng* mng) {
  ++g_init_count;
  ref_ptr<IGFactory> factory(new VeskFactory<Probe>());
  // The registry's answer becomes the init result.
  return mng->RegisterFactory(CLSID_GoodModuleProbe, factory.get());
}
