// The service registry: class factories filed under class GUIDs, service instances filed under
// service GUIDs, and the plug-in modules loaded into the process. One root registry per process.
// Its table of virtual operations is the binary contract with plug-in modules.
#pragma once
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
  virtual T* Create() { return new T(); }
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
  // 0, VESK_S_MODULE_LOADED or VESK_E_MODULE.
  virtual HRESULT LoadModule(const char* path) = 0;
  // Files obj (with a reference) under the GUID, replacing what was there; null removes it.
  virtual HRESULT RegisterInstance(const GUID& sid, IUnknown* obj) = 0;
  // The filed object with a new reference; E_FAIL and out untouched when nothing is filed.
  virtual HRESULT GetInstance(const GUID& sid, IUnknown** out) = 0;
  virtual void* Alloc(std::uint32_t size) = 0;
  virtual void Free(void* block) = 0;
  // The resource tracker without a new reference, or null.
  virtual IGIfDebug* GetDebug() = 0;
};

// The root registry, or null; no new reference.
IGInterfaceMng* GetInterfaceMng();

// Resets the handle and creates a new object of the class into it; returns the registry's code.
template <class T>
HRESULT CreateByClassId(const GUID& clsid, ref_ptr<T>& handle) {
  IUnknown** slot = handle.MakeOutSlot();
  IGInterfaceMng* mng = GetInterfaceMng();
  return mng ? mng->CreateInstance(clsid, slot) : E_FAIL;
}
