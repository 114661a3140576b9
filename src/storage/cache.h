// Least-recently-used caches of reference-counted objects: open archives by path, images by
// file name, glyphs by character and font. Each cache orders its entries from the most recently
// used to the least and, after every addition, drops the least recently used entries that
// nobody else holds once their sizes add up past the budget (see Trim). The three classes
// differ only in the key: a string identified by its string hash alone (two names with one hash
// are one key), a 32-bit integer, or a GUID (equal by its hash, as VeskGUID is).
//
// Every operation holds the cache's own recursive mutex while it works, so a cache may be used
// from several threads; the monitor is called with the mutex held and must not call back into
// the same cache.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/class_ids.h"  // CLSID_VeskIfCash, CLSID_VeskIfCash2, CLSID_VeskIfCash3
#include "core/guid.h"
#include "core/ref_ptr.h"
#include "storage/string_hash.h"

// Decides which entries a trim may drop, and hears of uses and removals.
struct IGIfCashMonitor : IUnknown {
  // Whether the cache's reference is the only one left on object.
  virtual bool CanRelease(IUnknown* object) = 0;
  // Before an entry leaves by Remove (also the replaced entry of an Add) or Trim.
  virtual void OnRemove(IUnknown* object) = 0;
  // After Add has stored an entry and after Get has found one.
  virtual void OnUse(IUnknown* object) = 0;
  // Never called by the caches; keeps the monitor's slot order.
  virtual void OnNotify(IUnknown* object) = 0;
};

// Lets an entry go when the cache's reference is the only one; a null object always may go.
class VeskIfCashDefMonitor : public VeskUnknown<IGIfCashMonitor> {
 public:
  bool CanRelease(IUnknown* object) override;
  void OnRemove(IUnknown*) override {}
  void OnUse(IUnknown*) override {}
  void OnNotify(IUnknown*) override {}
};

// Statistics of the last trim.
struct CashStatistics {
  std::uint32_t entries = 0;
  std::uint32_t kept = 0;
  std::uint32_t total_size = 0;
  std::uint32_t kept_size = 0;
};

// The operations of the three cache interfaces over their key argument type K.
template <class K>
struct IGIfCashOf : IUnknown {
  // Empty, then sets the budget. Returns 0.
  virtual HRESULT Reset(std::uint32_t budget) = 0;
  // Empty. Returns 0.
  virtual HRESULT Clear() = 0;
  // Sets the budget without trimming. Returns 0.
  virtual HRESULT SetLimit(std::uint32_t budget) = 0;
  // Drops every entry (the monitor is not told), zeroes the statistics and the budget. 0.
  virtual HRESULT Empty() = 0;
  // Replaces the entry of key (see Remove), stores object (a reference is taken; null is
  // allowed) as the newest entry with its size and a tag the cache never reads, then trims.
  virtual HRESULT Add(K key, IUnknown* object, std::uint32_t size, std::int32_t tag) = 0;
  // Makes the entry the newest and gives its object with a new reference: 0. E_FAIL and out
  // untouched when the key is absent.
  virtual HRESULT Get(K key, IUnknown** out) = 0;
  // Drops the entry of key after the monitor's OnRemove. Returns 0, also for an absent key.
  virtual HRESULT Remove(K key) = 0;
  // Walks the entries newest first, summing the sizes of those the monitor lets go (including
  // those dropped on the way); each releasable entry that takes the sum past the budget is
  // dropped, so once one passes, every older releasable entry goes too. Entries held elsewhere
  // neither count nor go. Returns 0.
  virtual HRESULT Trim() = 0;
  // Fills the statistics of the last trim and returns E_FAIL (not 0), as callers expect.
  virtual HRESULT GetStatistics(CashStatistics* out) = 0;
  virtual bool Has(K key) = 0;
  virtual std::uint32_t GetLimit() = 0;
  // Replaces the monitor; null restores the default one. Returns 0.
  virtual HRESULT SetMonitor(IGIfCashMonitor* monitor) = 0;
};

struct IGIfCash1 : IGIfCashOf<const char*> {};
struct IGIfCash2 : IGIfCashOf<std::uint32_t> {};
struct IGIfCash3 : IGIfCashOf<const GUID&> {};

// A cached object in the recency list. Destroying it unlinks it and releases the object.
template <class Key>
class CashEntry : public VeskObject {
 public:
  CashEntry(Key k, IUnknown* object) : key(k), object_(object) {}
  CashEntry(const CashEntry&) = delete;
  CashEntry& operator=(const CashEntry&) = delete;
  ~CashEntry() override {
    if (older) older->newer = newer;
    if (newer) newer->older = older;
  }
  IUnknown* Object() { return object_.get(); }

  CashEntry* older = nullptr;
  CashEntry* newer = nullptr;
  Key key;  // the table key, for erasing
  std::int32_t tag = 0;
  std::uint32_t size = 0;

 private:
  ref_ptr<IUnknown> object_;
};
using CashData = CashEntry<std::uint32_t>;   // key: the string hash
using CashData2 = CashEntry<std::uint32_t>;  // key: the integer
using CashData3 = CashEntry<VeskGUID>;

// The shared implementation; Key is the table key, MakeKey turns the argument into it.
template <class Interface, class Arg, class Key, Key (*MakeKey)(Arg)>
class VeskIfCashBase : public VeskUnknown<Interface> {
 public:
  using Entry = CashEntry<Key>;

  VeskIfCashBase() : monitor_(new VeskIfCashDefMonitor()) {}
  VeskIfCashBase(const VeskIfCashBase&) = delete;
  VeskIfCashBase& operator=(const VeskIfCashBase&) = delete;
  ~VeskIfCashBase() override { Empty(); }

  HRESULT Reset(std::uint32_t budget) override {
    Empty();
    std::lock_guard lock(mutex_);
    budget_ = budget;
    return S_OK;
  }
  HRESULT Clear() override { return Empty(); }
  HRESULT SetLimit(std::uint32_t budget) override {
    std::lock_guard lock(mutex_);
    budget_ = budget;
    return S_OK;
  }
  HRESULT Empty() override {
    std::lock_guard lock(mutex_);
    // Unlink first so that destroying the entries in table order touches no freed neighbour.
    for (auto& [key, entry] : table_) entry->older = entry->newer = nullptr;
    oldest_ = newest_ = nullptr;
    Table gone;
    gone.swap(table_);
    gone.clear();  // objects are released here; their destructors may use other caches
    stats_ = {};
    budget_ = 0;
    return S_OK;
  }
  HRESULT Add(Arg key, IUnknown* object, std::uint32_t size, std::int32_t tag) override {
    const Key k = MakeKey(key);
    RemoveKey(k);
    {
      std::lock_guard lock(mutex_);
      auto entry = std::make_unique<Entry>(k, object);
      Entry* e = entry.get();
      e->size = size;
      e->tag = tag;
      table_.emplace(k, std::move(entry));
      LinkNewest(e);
      monitor_->OnUse(object);
    }
    return Trim();
  }
  HRESULT Get(Arg key, IUnknown** out) override {
    std::lock_guard lock(mutex_);
    auto it = table_.find(MakeKey(key));
    if (it == table_.end()) return E_FAIL;
    Entry* e = it->second.get();
    Unlink(e);
    LinkNewest(e);
    monitor_->OnUse(e->Object());
    if (out) {
      *out = e->Object();
      if (*out) (*out)->AddRef();
    }
    return S_OK;
  }
  HRESULT Remove(Arg key) override { return RemoveKey(MakeKey(key)); }
  HRESULT Trim() override {
    std::lock_guard lock(mutex_);
    stats_ = {};
    std::uint32_t sum = 0;
    for (Entry* e = newest_; e;) {
      Entry* older = e->older;
      ++stats_.entries;
      stats_.total_size += e->size;
      if (monitor_->CanRelease(e->Object())) {
        sum += e->size;
        if (sum > budget_) {
          monitor_->OnRemove(e->Object());
          Drop(e);
        } else {
          ++stats_.kept;
          stats_.kept_size += e->size;
        }
      }
      e = older;
    }
    return S_OK;
  }
  HRESULT GetStatistics(CashStatistics* out) override {
    std::lock_guard lock(mutex_);
    if (out) *out = stats_;
    return E_FAIL;
  }
  bool Has(Arg key) override {
    std::lock_guard lock(mutex_);
    return table_.find(MakeKey(key)) != table_.end();
  }
  std::uint32_t GetLimit() override {
    std::lock_guard lock(mutex_);
    return budget_;
  }
  HRESULT SetMonitor(IGIfCashMonitor* monitor) override {
    std::lock_guard lock(mutex_);
    monitor_ = monitor ? ref_ptr<IGIfCashMonitor>(monitor) : ref_ptr<IGIfCashMonitor>(new VeskIfCashDefMonitor());
    return S_OK;
  }

 private:
  using Table = std::unordered_map<Key, std::unique_ptr<Entry>>;

  HRESULT RemoveKey(const Key& k) {
    std::lock_guard lock(mutex_);
    auto it = table_.find(k);
    if (it == table_.end()) return S_OK;
    monitor_->OnRemove(it->second->Object());
    Drop(it->second.get());
    return S_OK;
  }
  void LinkNewest(Entry* e) {
    e->older = newest_;
    e->newer = nullptr;
    if (newest_) newest_->newer = e;
    newest_ = e;
    if (!oldest_) oldest_ = e;
  }
  void Unlink(Entry* e) {
    if (oldest_ == e) oldest_ = e->newer;
    if (newest_ == e) newest_ = e->older;
    if (e->older) e->older->newer = e->newer;
    if (e->newer) e->newer->older = e->older;
    e->older = e->newer = nullptr;
  }
  // Unlinks the entry and erases it, which releases its object.
  void Drop(Entry* e) {
    Unlink(e);
    auto node = table_.extract(e->key);
    // node goes out of scope last: the object's release may run arbitrary destructors
  }

  std::recursive_mutex mutex_;
  CashStatistics stats_;
  Entry* oldest_ = nullptr;
  Entry* newest_ = nullptr;
  std::uint32_t budget_ = 0;
  Table table_;
  ref_ptr<IGIfCashMonitor> monitor_;
};

namespace cash_detail {
inline std::uint32_t StringKey(const char* key) { return StringHash(key ? key : ""); }
inline std::uint32_t IntegerKey(std::uint32_t key) { return key; }
inline VeskGUID GuidKey(const GUID& key) { return VeskGUID(key); }
}  // namespace cash_detail

class VeskIfCash : public VeskIfCashBase<IGIfCash1, const char*, std::uint32_t, &cash_detail::StringKey> {};
class VeskIfCash2 : public VeskIfCashBase<IGIfCash2, std::uint32_t, std::uint32_t, &cash_detail::IntegerKey> {};
class VeskIfCash3 : public VeskIfCashBase<IGIfCash3, const GUID&, VeskGUID, &cash_detail::GuidKey> {};
