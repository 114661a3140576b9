// The object model's base types: GUIDs, the reference-counted interface root and the
// plain-object root.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/result.h"

// 16 bytes in the standard layout; little-endian fields.
struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

namespace guid_detail {
// The digit's value, or -1 for anything but a hex digit.
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
}  // namespace guid_detail

// Parses "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEFFFFFFFF}" (hex digits in either case), the text form every
// document and setting uses; false, out untouched, on anything else.
constexpr bool ParseGuid(std::string_view t, GUID& out) {
  if (t.size() != 38 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-' || t[37] != '}')
    return false;
  bool ok = true;
  auto hex = [&](std::size_t at, int digits) {
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
      const int d = guid_detail::HexDigit(t[at + static_cast<std::size_t>(i)]);
      ok = ok && d >= 0;
      v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
    }
    return v;
  };
  GUID g;
  g.Data1 = hex(1, 8);
  g.Data2 = static_cast<std::uint16_t>(hex(10, 4));
  g.Data3 = static_cast<std::uint16_t>(hex(15, 4));
  g.Data4[0] = static_cast<std::uint8_t>(hex(20, 2));
  g.Data4[1] = static_cast<std::uint8_t>(hex(22, 2));
  for (std::size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
  if (ok) out = g;
  return ok;
}

// A GUID constant written in its text form, checked at compile time.
constexpr GUID MakeGuid(const char (&t)[39]) {
  GUID g;
  if (!ParseGuid(std::string_view(t, 38), g)) throw "bad GUID text";
  return g;
}

// Sum of the four double words, the two halves of Data4 read big-endian.
constexpr std::uint32_t GuidHash(const GUID& g) {
  auto be32 = [](const std::uint8_t* b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
           std::uint32_t(b[3]);
  };
  return g.Data1 + (std::uint32_t(g.Data2) << 16) + g.Data3 + be32(g.Data4) + be32(g.Data4 + 4);
}


// Root of every interface. No class answers QueryInterface: objects are found by GUID through
// the service registry. The slot order (QueryInterface, AddRef, Release, then the interface's
// own operations) is the binary contract with plug-in modules.
struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  // Returns the new count.
  virtual std::int32_t AddRef() = 0;
  // Returns the new count; the object destroys itself when it reaches 0.
  virtual std::int32_t Release() = 0;
  virtual ~IUnknown() = default;
};

// Root of the engine's plain objects, which are not reference-counted.
class VeskObject {
 public:
  virtual ~VeskObject() = default;
};

// The embedded reference counter: 0 after construction. Atomic, because objects handed out by
// the caches (and those the audio thread shares) gain and lose references on several threads.
// The release that reaches 0 acquires every other thread's writes before the object goes.
struct RefCount {
  std::atomic<std::int32_t> value{0};
  void Init() { value.store(0, std::memory_order_relaxed); }
  std::int32_t Increment() { return value.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::int32_t Decrement() { return value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  std::int32_t Value() const { return value.load(std::memory_order_relaxed); }
};

// Implements the three IUnknown operations over an embedded count for a class whose only
// interface root is I. A new object has count 0 and no owner until its first AddRef.
template <class I>
class VeskUnknown : public I {
 public:
  HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
  std::int32_t AddRef() override { return ref_.Increment(); }
  std::int32_t Release() override {
    std::int32_t n = ref_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  // The current count, for tests and diagnostics.
  std::int32_t RefCountValue() const { return ref_.Value(); }

 protected:
  VeskUnknown() = default;
  VeskUnknown(const VeskUnknown&) : I() {}  // a copy is a new object: its count starts at 0
  VeskUnknown& operator=(const VeskUnknown&) { return *this; }

 private:
  RefCount ref_;
};
