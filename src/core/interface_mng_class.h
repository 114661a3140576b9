// The service registry's implementation. Both tables key by the GUID's hash: two GUIDs with one
// hash are one key. A registry built with another as its root forwards its operations there and
// holds nothing of its own; the process's root registry is its own root.
#pragma once
#include <list>
#include <string>
#include <unordered_map>

#include "core/guid.h"
#include "core/if_debug.h"
#include "core/interface_mng.h"

class VeskInterfaceMngClass : public VeskUnknown<IGInterfaceMng> {
 public:
  // One loaded library.
  class VeskModule : public VeskObject {
   public:
    VeskModule() = default;
    VeskModule(const VeskModule&) = delete;
    VeskModule& operator=(const VeskModule&) = delete;
    // Frees the library this object holds.
    ~VeskModule() override;
    virtual void* GetHandle() { return handle_; }
    // Loads the library unless this object holds one already (then 0). VESK_E_MODULE when it
    // cannot be loaded.
    HRESULT Load(const char* path);
    const std::string& Path() const { return path_; }

   private:
    std::string path_;
    std::int32_t loads_ = 0;
    void* handle_ = nullptr;
  };

  // root: the registry to forward to, or null for one that serves requests itself.
  explicit VeskInterfaceMngClass(VeskInterfaceMngClass* root = nullptr) : root_(root) {}
  // The teardown: factories go first, then the singleton containers (newest first), the
  // instances, the tracker, and last the modules, most recently loaded first.
  ~VeskInterfaceMngClass() override;

  // Makes this registry its own root and files the kernel factories, the engine factories, the
  // instance manager and the resource tracker. Returns 0.
  HRESULT InitRoot();

  HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) override;
  HRESULT CreateInstance(const GUID& clsid, IUnknown** out) override;
  IGFactory* FindFactory(const GUID& clsid) override;
  HRESULT LoadModule(const char* path) override;
  HRESULT RegisterInstance(const GUID& sid, IUnknown* obj) override;
  HRESULT GetInstance(const GUID& sid, IUnknown** out) override;
  void* Alloc(std::uint32_t size) override;
  void Free(void* block) override;
  IGIfDebug* GetDebug() override;

  // Paths of the loaded modules, most recently loaded first.
  std::list<std::string> ModulePaths() const;

 private:
  bool Forwards() const { return root_ && root_ != this; }

  std::unordered_map<VeskGUID, ref_ptr<IGFactory>> factories_;
  std::list<ref_ptr<VeskModule>> modules_;  // most recently loaded first
  std::unordered_map<VeskGUID, ref_ptr<IUnknown>> instances_;
  ref_ptr<VeskIfDebug> tracker_;
  VeskInterfaceMngClass* root_;
};
