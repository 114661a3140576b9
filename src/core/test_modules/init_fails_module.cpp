// A plug-in whose init files a factory and replaces a service, then fails.
#include "core/test_modules/module_probe.h"

namespace {

class Probe final : public VeskUnknown<IGModuleProbe> {
 public:
  int InitCount() override { return 1; }
};

}  // namespace

extern "C" HRESULT VeskInterfaceInitProc(IGInterfaceMng* mng) {
  ref_ptr<IGFactory> factory(new VeskFactory<Probe>());
  mng->RegisterFactory(CLSID_RefusedModuleProbe, factory.get());
  ref_ptr<IGModuleProbe> service(new Probe());
  mng->RegisterInstance(SID_RefusedModuleProbe, service.get());
  return E_FAIL;
}
