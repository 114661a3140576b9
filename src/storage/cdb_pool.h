// Recycled memory for the state database's small objects (nodes, items, table entries, frozen
// copies). A page is torn down and rebuilt for every text row, so the same few sizes are freed
// and allocated again in bursts longer than the C library's per-thread cache holds. Blocks of up
// to kCDBPoolMax bytes go back to a free list of the freeing thread and are handed out again by
// size class; larger requests go to the global allocator. Under AddressSanitizer and
// ThreadSanitizer every request goes to the global allocator, so that they still see each
// block's whole life.
#pragma once
#include <cstddef>
#include <new>

inline constexpr std::size_t kCDBPoolMax = 256;

// size > 0. Never null (throws std::bad_alloc like operator new).
void* CDBPoolAllocate(std::size_t size);
// p came from CDBPoolAllocate with the same size (on any thread); null is ignored.
void CDBPoolFree(void* p, std::size_t size) noexcept;

// The class-level operators of a pooled class.
#define VESK_CDB_POOLED                                                                      \
  static void* operator new(std::size_t size) { return CDBPoolAllocate(size); }            \
  static void operator delete(void* p, std::size_t size) noexcept { CDBPoolFree(p, size); }

// A standard allocator over the pool, for the tables' entries and bucket arrays.
template <class T>
struct CDBPoolAllocator {
  using value_type = T;
  CDBPoolAllocator() = default;
  template <class U>
  CDBPoolAllocator(const CDBPoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(CDBPoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { CDBPoolFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const CDBPoolAllocator<U>&) const noexcept { return true; }
};
