#include "core/interface_mng.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/class_ids.h"
#include "core/dev_trace.h"
#include "core/engine_classes.h"
#include "core/instance_mng.h"
#include "core/interface_mng_class.h"
#include "platform/module.h"
#include "platform/sjis.h"

namespace {

IGInterfaceMng* g_root = nullptr;
// The root was made by CreateInterfaceMng and this process holds its reference; a registry
// handed in through VeskInterfaceInitProc is borrowed.
bool g_root_owned = false;

}  // namespace

IGInterfaceMng* GetInterfaceMng() { return g_root; }

HRESULT CreateInterfaceMng() {
  if (g_root) return E_FAIL;
  auto* root = new VeskInterfaceMngClass();
  root->AddRef();
  g_root = root;
  g_root_owned = true;
  root->InitRoot();
  return 0;
}

HRESULT ReleaseInterfaceMng() {
  if (g_root) {
    // The teardown runs while the pointer is still set: services and modules being released
    // may still reach the registry.
    if (g_root_owned) g_root->Release();
    g_root = nullptr;
    g_root_owned = false;
  }
  return 0;
}

extern "C" HRESULT VeskInterfaceInitProc(IGInterfaceMng* mng) {
  if (g_root) {
    RegisterEngineFactories(g_root);
    return E_FAIL;
  }
  if (!mng) return E_FAIL;
  g_root = mng;
  g_root_owned = false;
  RegisterEngineFactories(g_root);
  return 0;
}

HRESULT LoadModules(const char* pattern) {
  if (!pattern) return E_FAIL;
  std::vector<std::string> files = platform::ListMatchingFiles(pattern);
  if (files.empty()) {
    DevTrace(SJ("モジュールロード失敗:ファイルが見つからない(%s)"), pattern);
    return E_FAIL;
  }
  IGInterfaceMng* root = GetInterfaceMng();
  if (!root) return E_FAIL;
  HRESULT result = E_FAIL;
  for (const std::string& path : files) {
    if (SUCCEEDED(root->LoadModule(path.c_str()))) result = 0;
  }
  return result;
}

// ---- VeskModule

VeskInterfaceMngClass::VeskModule::~VeskModule() {
  if (loads_ > 0 && --loads_ == 0) {
    platform::FreeModule(handle_);
    handle_ = nullptr;
  }
}

HRESULT VeskInterfaceMngClass::VeskModule::Load(const char* path) {
  if (handle_) return 0;
  void* h = path ? platform::LoadModule(path) : nullptr;
  if (!h) {
    DevTrace(SJ("Module %s がロードできません"), path ? path : "");
    return VESK_E_MODULE;
  }
  path_ = path;
  loads_ = 1;
  handle_ = h;
  return 0;
}

// ---- the registry

VeskInterfaceMngClass::~VeskInterfaceMngClass() {
  if (Forwards()) return;
  ref_ptr<IGInstanceMng> instance_mng;
  GetInstance(SID_InstanceMng, instance_mng.MakeOutSlot());
  // Each table is emptied from a moved-out copy: code run by a release may call back into the
  // registry and must not find a table in the middle of being cleared.
  {
    auto factories = std::move(factories_);
    factories_.clear();
  }
  if (instance_mng) instance_mng->ClearAll();
  {
    auto instances = std::move(instances_);
    instances_.clear();
  }
  tracker_.Reset();
  while (!modules_.empty()) {
    ref_ptr<VeskModule> m = std::move(modules_.front());
    modules_.pop_front();
  }
  instance_mng.Reset();
}

HRESULT VeskInterfaceMngClass::InitRoot() {
  root_ = this;
  {
    ref_ptr<IGFactory> f(new VeskFactory<VeskIfDebug>());
    RegisterFactory(CLSID_VeskIfDebug, f.get());
  }
  {
    ref_ptr<IGFactory> f(new VeskFactory<VeskInstanceMng>());
    RegisterFactory(CLSID_VeskInstanceMng, f.get());
  }
  RegisterEngineFactories(this);
  {
    ref_ptr<IGInstanceMng> im(new VeskInstanceMng());
    RegisterInstance(SID_InstanceMng, im.get());
  }
  if (SUCCEEDED(CreateInstance(CLSID_VeskIfDebug, tracker_.MakeOutSlot())) && tracker_.get())
    RegisterInstance(SID_IfDebug, tracker_.get());
  // Files the tracker's container first of all, so that it is cleared last.
  VeskIfSingleton<IGIfDebug>::Get(SID_IfDebug);
  return 0;
}

HRESULT VeskInterfaceMngClass::RegisterFactory(const GUID& clsid, IGFactory* factory) {
  if (Forwards()) return root_->RegisterFactory(clsid, factory);
  // A null factory files an empty entry, which keeps later registrations out as well.
  factories_.try_emplace(clsid, factory);
  return 0;
}

HRESULT VeskInterfaceMngClass::CreateInstance(const GUID& clsid, IUnknown** out) {
  if (Forwards()) return root_->CreateInstance(clsid, out);
  IGFactory* factory = FindFactory(clsid);
  if (!factory) return E_FAIL;
  IUnknown* obj = factory->CreateInstance();
  if (!obj) return VESK_E_NOOBJECT;
  obj->AddRef();
  *out = obj;
  return 0;
}

IGFactory* VeskInterfaceMngClass::FindFactory(const GUID& clsid) {
  auto it = factories_.find(clsid);
  return it == factories_.end() ? nullptr : it->second.GetRaw();
}

HRESULT VeskInterfaceMngClass::LoadModule(const char* path) {
  if (Forwards()) return root_->LoadModule(path);
  ref_ptr<VeskModule> module(new VeskModule());
  HRESULT r = module->Load(path);
  if (FAILED(r)) return r;
  for (auto& loaded : modules_) {
    // The library was in the process already; dropping the new object frees the extra load.
    if (loaded->GetHandle() == module->GetHandle()) return VESK_S_MODULE_LOADED;
  }
  auto init = reinterpret_cast<VeskInterfaceInitProcFn>(
      platform::FindModuleSymbol(module->GetHandle(), "VeskInterfaceInitProc"));
  if (!init) return VESK_E_MODULE;

  // A refused module is unloaded: whatever its init filed or replaced before failing would
  // point into unmapped code, so those entries are withdrawn first.
  auto snapshot = [](const auto& table) {
    std::unordered_map<VeskGUID, const void*> entries;
    for (const auto& [key, entry] : table) entries.emplace(key, entry.GetRaw());
    return entries;
  };
  auto withdraw = [](auto& table, const std::unordered_map<VeskGUID, const void*>& before) {
    std::vector<VeskGUID> changed;
    for (const auto& [key, entry] : table) {
      auto it = before.find(key);
      if (it == before.end() || it->second != entry.GetRaw()) changed.push_back(key);
    }
    for (const VeskGUID& key : changed) table.extract(key);  // released after leaving the table
  };
  auto factories_before = snapshot(factories_);
  auto instances_before = snapshot(instances_);
  if (FAILED(init(this))) {
    withdraw(factories_, factories_before);
    withdraw(instances_, instances_before);
    return VESK_E_MODULE;
  }
  modules_.push_front(std::move(module));
  DevTrace("LoadModule OK:%s", path);
  return 0;
}

HRESULT VeskInterfaceMngClass::RegisterInstance(const GUID& sid, IUnknown* obj) {
  if (Forwards()) return root_->RegisterInstance(sid, obj);
  // The old object is released only after the table is consistent again.
  ref_ptr<IUnknown> old;
  if (auto it = instances_.find(sid); it != instances_.end()) {
    old = std::move(it->second);
    instances_.erase(it);
  }
  if (obj) instances_.emplace(sid, obj);
  return 0;
}

HRESULT VeskInterfaceMngClass::GetInstance(const GUID& sid, IUnknown** out) {
  if (Forwards()) return root_->GetInstance(sid, out);
  auto it = instances_.find(sid);
  if (it == instances_.end() || !it->second.GetRaw()) return E_FAIL;
  return it->second.CopyTo(out);
}

void* VeskInterfaceMngClass::Alloc(std::uint32_t size) { return std::malloc(size); }

void VeskInterfaceMngClass::Free(void* block) { std::free(block); }

IGIfDebug* VeskInterfaceMngClass::GetDebug() { return tracker_.GetRaw(); }

std::list<std::string> VeskInterfaceMngClass::ModulePaths() const {
  std::list<std::string> paths;
  for (const auto& m : modules_) paths.push_back(m.GetRaw()->Path());
  return paths;
}
