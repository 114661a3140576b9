// The instance manager and the per-interface service accessors. An accessor fetches its service
// from the root registry once, keeps a reference in a small container, and files the container
// with the instance manager; at shut-down the manager clears the containers newest first, so
// services are let go in the reverse order of their first use.
#pragma once
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"

// An object the instance manager can clear.
struct IGInstance : IUnknown {
  // Lets go of what the object holds. Returns 0.
  virtual HRESULT Clear() = 0;
};

struct IGInstanceMng : IUnknown {
  // Removes the instance if filed, then files it (with a reference) as the newest. Returns 0.
  virtual HRESULT Add(IGInstance* instance) = 0;
  // Clears and unfiles the oldest entry holding the instance; nothing when not filed. Returns 0.
  virtual HRESULT Remove(IGInstance* instance) = 0;
  // Clears and unfiles every entry, newest first. Returns 0.
  virtual HRESULT ClearAll() = 0;
};

class VeskInstanceMng : public VeskUnknown<IGInstanceMng> {
 public:
  HRESULT Add(IGInstance* instance) override;
  HRESULT Remove(IGInstance* instance) override;
  HRESULT ClearAll() override;

  std::size_t Count() const { return entries_.size(); }

 private:
  std::vector<ref_ptr<IGInstance>> entries_;  // oldest first
};

// Accessor of the process-wide service with interface I. The GUID passed matters only while the
// container is built; afterwards every call answers the container's service.
template <class I>
class VeskIfSingleton {
 public:
  class SingletonContainer : public VeskUnknown<IGInstance> {
   public:
    // Releases the service and empties the accessor, so that the next Get starts over.
    HRESULT Clear() override {
      service.Reset();
      // Last: this may drop the final reference to the container.
      if (Handle().GetRaw() == this) Handle().Reset();
      return 0;
    }
    ref_ptr<IUnknown> service;
  };

  // The service (no new reference), or null when nothing was filed under sid when the container
  // was built; null also without a registry or instance manager.
  static I* Get(const GUID& sid) { return GetOrCreate(sid, nullptr); }

  // As Get, but a service missing from the registry is created from clsid and filed under sid.
  static I* Get(const GUID& sid, const GUID& clsid) { return GetOrCreate(sid, &clsid); }

  // Files obj under sid and makes it this accessor's service, replacing (and clearing) the
  // container there was.
  static void Set(const GUID& sid, IUnknown* obj) {
    IGInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return;
    ref_ptr<IGInstanceMng> im;
    mng->GetInstance(SID_InstanceMng, im.MakeOutSlot());
    if (im && Handle().GetRaw()) im->Remove(Handle().get());
    auto* c = new SingletonContainer();
    mng->RegisterInstance(sid, obj);
    c->service = ref_ptr<IUnknown>(obj);
    Handle() = ref_ptr<SingletonContainer>(c);
    if (im) im->Add(c);
  }

 private:
  static ref_ptr<SingletonContainer>& Handle() {
    static ref_ptr<SingletonContainer> handle;
    return handle;
  }

  static I* GetOrCreate(const GUID& sid, const GUID* clsid) {
    ref_ptr<SingletonContainer>& h = Handle();
    if (!h.GetRaw()) {
      IGInterfaceMng* mng = GetInterfaceMng();
      if (!mng) return nullptr;
      auto* c = new SingletonContainer();
      if (FAILED(mng->GetInstance(sid, c->service.MakeOutSlot())) && clsid &&
          SUCCEEDED(mng->CreateInstance(*clsid, c->service.MakeOutSlot()))) {
        mng->RegisterInstance(sid, c->service.get());
      }
      h = ref_ptr<SingletonContainer>(c);
      ref_ptr<IGInstanceMng> im;
      if (FAILED(mng->GetInstance(SID_InstanceMng, im.MakeOutSlot()))) return nullptr;
      im->Add(c);
    }
    SingletonContainer* c = h.get();
    return c ? static_cast<I*>(c->service.get()) : nullptr;
  }
};
