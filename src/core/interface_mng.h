// The service registry: class factories filed under class GUIDs, service instances filed under
// service GUIDs, and the plug-in modules loaded into the process. One root registry per process.
// Its table of virtual operations is the binary contract with plug-in modules.
#pragma once
#include <type_traits>

#include "core/guid.h"
#include "core/object.h"
#include "core/ref_ptr.h"

struct IGIfDebug;

// A class factory; registered under a class GUID.
struct IGFactory : IUnknown {
  // A new object with reference count 0, or null.
  virtual IUnknown* CreateInstance() = 0;
};

template <class T>
class VeskFactory : public VeskUnknown<IGFactory> {
 public:
  IUnknown* CreateInstance() override { return Create(); }
  // An abstract class is made only through a factory that names its implementation.
  virtual T* Create() {
    if constexpr (std::is_abstract_v<T>)
      return nullptr;
    else
      return new T();
  }
};

// A factory whose class id stands for Base but which makes a Derived.
template <class Base, class Derived>
class VeskFactory2 : public VeskFactory<Base> {
 public:
  Base* Create() override { return new Derived(); }
};

struct IGInterfaceMng : IUnknown {
  // Files the factory unless the class GUID (by hash) is filed already. Returns 0.
  virtual HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) = 0;
  // A new object with one reference taken for the caller; E_FAIL without a factory,
  // VESK_E_NOOBJECT when the factory makes nothing. out is written only on success.
  virtual HRESULT CreateInstance(const GUID& clsid, IUnknown** out) = 0;
  // The filed factory without a new reference, or null.
  virtual IGFactory* FindFactory(const GUID& clsid) = 0;
  // Loads the plug-in module at path and runs its init procedure with this registry.
  // 0 loaded; VESK_S_MODULE_LOADED when that library is loaded already (not initialised
  // again); VESK_E_MODULE when it cannot be loaded, lacks the init procedure or its init fails
  // (the module is then unloaded and what its init filed or replaced is withdrawn).
  virtual HRESULT LoadModule(const char* path) = 0;
  // Files obj (with a reference) under the GUID, replacing what was there; null removes it.
  virtual HRESULT RegisterInstance(const GUID& sid, IUnknown* obj) = 0;
  // The filed object with a new reference; E_FAIL and out untouched when nothing is filed.
  virtual HRESULT GetInstance(const GUID& sid, IUnknown** out) = 0;
  // A heap block for a module, freed only through Free.
  virtual void* Alloc(std::uint32_t size) = 0;
  virtual void Free(void* block) = 0;
  // The resource tracker without a new reference, or null.
  virtual IGIfDebug* GetDebug() = 0;
};

// The root registry, or null; no new reference.
IGInterfaceMng* GetInterfaceMng();

// Creates the root registry with its kernel services and engine factories. E_FAIL when a root
// registry exists already (nothing changes), else 0.
HRESULT CreateInterfaceMng();
// Tears the root registry down (code run meanwhile still finds it through GetInterfaceMng),
// then forgets it. A registry handed in through VeskInterfaceInitProc is only forgotten: this
// process holds no reference to it. Returns 0.
HRESULT ReleaseInterfaceMng();

// Loads every regular file matching the shell pattern, in byte-wise sorted order, through the
// root's LoadModule. 0 when at least one load succeeded, else E_FAIL (also for no match).
HRESULT LoadModules(const char* pattern);

// The init procedure every plug-in module exports under this name, and the program exports too.
// It is handed the registry to file its factories in and keeps no reference to it; a negative
// result refuses the module. The program's own: with a root registry stored already, files the
// engine factories into that root and returns E_FAIL; else stores mng as the root (taking no
// reference), files the engine factories and returns 0 (E_FAIL for a null mng).
using VeskInterfaceInitProcFn = HRESULT (*)(IGInterfaceMng* mng);
extern "C" __attribute__((visibility("default"))) HRESULT VeskInterfaceInitProc(IGInterfaceMng* mng);

// Scope of the root registry: the entry point holds one for the life of the program.
class VeskInterfaceMng : public VeskObject {
 public:
  VeskInterfaceMng() { CreateInterfaceMng(); }
  ~VeskInterfaceMng() override { ReleaseInterfaceMng(); }
  VeskInterfaceMng(const VeskInterfaceMng&) = delete;
  VeskInterfaceMng& operator=(const VeskInterfaceMng&) = delete;
};

// Resets the handle and creates a new object of the class into it; returns the registry's code.
template <class T>
HRESULT CreateByClassId(const GUID& clsid, ref_ptr<T>& handle) {
  IUnknown** slot = handle.MakeOutSlot();
  IGInterfaceMng* mng = GetInterfaceMng();
  return mng ? mng->CreateInstance(clsid, slot) : E_FAIL;
}

// A new object of the class, or an empty handle when none can be made; the code is dropped.
// The per-class shortcuts (CreateBg, CreateCDBNode, ...) beside each class's interface use it.
template <class T>
ref_ptr<T> CreateHandleByClassId(const GUID& clsid) {
  ref_ptr<T> handle;
  if (FAILED(CreateByClassId(clsid, handle))) handle.Reset();
  return handle;
}
