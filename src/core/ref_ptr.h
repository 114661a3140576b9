// Reference handles. A handle points to a shared holder that carries its own strong and total
// counts, an owns flag and the object; the holder's kind decides how the object is given up when
// the last strong handle lets go (Release, delete, or delete[]). Handles copied from one another
// share one holder. A handle and its copies belong to one thread: the holder's counts are plain
// integers (the objects' own reference counts are atomic).
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/object.h"

class ref_object_base {
 public:
  virtual ~ref_object_base() = default;
  // Gives the object up according to the holder's kind; nothing when already given up.
  virtual void release() = 0;
  // The object (as stored by the kind: an IUnknown* for com holders, a T* otherwise), or null.
  virtual void* get() = 0;

  std::int32_t strong = 0;
  std::int32_t total = 0;
  bool owns = false;
};

// Holds a reference-counted object; giving it up calls its Release.
class com_ref_object final : public ref_object_base {
 public:
  explicit com_ref_object(IUnknown* p = nullptr) : pointee(p) {}
  void release() override {
    if (IUnknown* p = pointee) {
      pointee = nullptr;
      p->Release();
    }
  }
  void* get() override { return pointee; }

  // Written directly by creation operations through ref_ptr_base::MakeOutSlot.
  IUnknown* pointee;
};

// Holds a plain object (giving it up deletes it as a T) or a heap array (freed as an array).
template <class T, bool kArray>
class owned_ref_object final : public ref_object_base {
 public:
  explicit owned_ref_object(T* p) : pointee(p) {}
  void release() override {
    if (T* p = pointee) {
      pointee = nullptr;
      if constexpr (kArray) {
        delete[] p;
      } else {
        delete p;
      }
    }
  }
  void* get() override { return pointee; }
  T* pointee;
};
template <class T>
using nonarray_ref_object = owned_ref_object<T, false>;
template <class T>
using array_ref_object = owned_ref_object<T, true>;

class ref_ptr_base {
 public:
  virtual ~ref_ptr_base() { Reset(); }

  // Drops this handle's reference; the handle becomes empty.
  void Reset() {
    ref_object_base* h = holder_;
    if (h) {
      if (!weak_ && h->strong > 0) --h->strong;
      --h->total;
      if (h->strong == 0 && h->owns) h->release();
      if (h->total == 0) delete h;
    }
    cached_ = nullptr;
    holder_ = nullptr;
    weak_ = false;
  }

  // Resets the handle, then takes p (may be null) with AddRef into a new com holder, or
  // through the given holder without AddRef. Owns is set.
  void AssignCom(IUnknown* p, ref_object_base* holder = nullptr) {
    Reset();
    if (!p && !holder) return;
    if (!holder) {
      p->AddRef();
      holder = new com_ref_object(p);
    }
    AttachHolder(holder, true);
  }

  // Copies source's reference into this handle, which the caller has emptied.
  void Assign(const ref_ptr_base& src, bool weak) {
    if (!src.cached_) {
      if (!src.holder_ || src.holder_->total <= 0 || !src.holder_->get()) {
        Reset();
        return;
      }
    }
    holder_ = src.holder_;
    weak_ = weak || src.weak_;
    // A weak handle never caches: its object may be given up under it.
    cached_ = weak_ ? nullptr : src.cached_;
    ++holder_->total;
    if (!weak_) ++holder_->strong;
  }

  // The object without filling the cache, or null. Typed access is ref_ptr<T>::get.
  bool IsValid() const { return RawPointee() != nullptr; }

  // Resets the handle and prepares a com holder with no object; the returned slot is the
  // out parameter of a creation operation, which stores an object it has already AddRef'd.
  // A creation that writes nothing leaves the handle empty in effect.
  IUnknown** MakeOutSlot() {
    Reset();
    auto* h = new com_ref_object(nullptr);
    AttachHolder(h, true);
    return &h->pointee;
  }

  // Number of strong handles on the shared holder (0 when empty); for tests and diagnostics.
  std::int32_t StrongCount() const { return holder_ ? holder_->strong : 0; }
  std::int32_t TotalCount() const { return holder_ ? holder_->total : 0; }
  bool IsWeak() const { return weak_; }

 protected:
  ref_ptr_base() = default;

  void AttachHolder(ref_object_base* h, bool owns) {
    h->strong = 1;
    h->total = 1;
    h->owns = owns;
    holder_ = h;
    weak_ = false;
    cached_ = nullptr;
  }
  // The holder's object in its stored form, or null when the holder is gone or given up.
  void* RawPointee() const {
    if (cached_) return cached_;
    if (!holder_ || holder_->total <= 0) return nullptr;
    return holder_->get();
  }

  void* cached_ = nullptr;  // the typed T* last read from the holder
  ref_object_base* holder_ = nullptr;
  bool weak_ = false;

  template <class U>
  friend class ref_ptr;
};

// T may still be incomplete where a handle is declared (a node holding handles to nodes of its
// own kind): whether T is reference-counted is asked only where a handle is used.
template <class T>
class ref_ptr : public ref_ptr_base {
  static constexpr bool IsCom() { return std::is_base_of_v<IUnknown, T>; }

 public:
  ref_ptr() = default;

  // A reference-counted object is taken with AddRef into a new com holder (owns is then not
  // used); a plain object is attached with the owns flag. A given holder is used as it is.
  explicit ref_ptr(T* p, bool owns = true, ref_object_base* holder = nullptr) {
    if (!p) return;
    if (holder) {
      Attach(p, owns, holder);
    } else if constexpr (IsCom()) {
      AssignCom(static_cast<IUnknown*>(p));
    } else {
      Attach(p, owns, nullptr);
    }
  }

  ref_ptr(const ref_ptr& other) : ref_ptr_base() { Assign(other, false); }
  ref_ptr(ref_ptr&& other) noexcept : ref_ptr_base() { Steal(other); }

  // Handles to reference-counted classes convert to handles of their bases.
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*> && IsCom())
  ref_ptr(const ref_ptr<U>& other) {  // NOLINT(google-explicit-constructor)
    Assign(other, false);
    if (U* u = static_cast<U*>(other.cached_)) cached_ = static_cast<T*>(u);
  }

  ~ref_ptr() override { Reset(); }

  ref_ptr& operator=(const ref_ptr& other) {
    if (&other != this) {
      // Keep the source alive across the reset when it is held only through this handle.
      ref_ptr keep(std::move(*this));
      Assign(other, false);
    }
    return *this;
  }
  ref_ptr& operator=(ref_ptr&& other) noexcept {
    if (&other != this) {
      // Taken before the reset: the source may live inside the object the reset gives up.
      ref_ptr taken(std::move(other));
      Reset();
      Steal(taken);
    }
    return *this;
  }

  // Binds an empty handle to p through holder, or through a new nonarray holder when none.
  void Attach(T* p, bool owns, ref_object_base* holder) {
    Reset();
    if (!holder) holder = new nonarray_ref_object<T>(p);
    AttachHolder(holder, owns);
    cached_ = Typed(holder->get());
  }

  // Resets, then holds a heap array (freed with delete[]).
  void ResetArray(T* p) {
    Reset();
    if (p) AttachHolder(new array_ref_object<T>(p), true);
  }

  // The object or null; fills the cache of a strong handle. A weak handle asks its holder each
  // time.
  T* get() {
    if (cached_) return static_cast<T*>(cached_);
    T* p = GetRaw();
    if (!weak_) cached_ = p;
    return p;
  }
  // The object or null without filling the cache.
  T* GetRaw() const {
    if (cached_) return static_cast<T*>(cached_);
    if (!holder_ || holder_->total <= 0) return nullptr;
    return static_cast<T*>(Typed(holder_->get()));
  }

  // Stores the object with a new reference in out and returns 0; E_FAIL on an empty handle,
  // leaving out untouched.
  template <class U = T, class = std::enable_if_t<std::is_base_of_v<IUnknown, U>>>
  HRESULT CopyTo(U** out) {
    T* p = get();
    if (!p) return E_FAIL;
    *out = p;
    p->AddRef();
    return S_OK;
  }

  T* operator->() { return get(); }
  T& operator*() { return *get(); }
  explicit operator bool() const { return GetRaw() != nullptr; }

 private:
  // Converts the holder's stored form into the typed pointer the cache keeps.
  static void* Typed(void* stored) {
    if (!stored) return nullptr;
    if constexpr (IsCom()) {
      return static_cast<T*>(static_cast<IUnknown*>(stored));
    } else {
      return stored;
    }
  }
  void Steal(ref_ptr& other) {
    cached_ = std::exchange(other.cached_, nullptr);
    holder_ = std::exchange(other.holder_, nullptr);
    weak_ = std::exchange(other.weak_, false);
  }
};
