#include "storage/cdb_pool.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_CDB_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VESK_CDB_POOL_OFF 1
#endif
#endif

#ifndef VESK_CDB_POOL_OFF
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kCDBPoolMax / kGrain;

struct FreeBlock {
  FreeBlock* next;
};

// A list keeps at most this many blocks; the rest go back to the C library, so that a tree
// much larger than a page (a loaded archive index) does not stay reserved after it is gone.
constexpr std::size_t kKeepMax = 4096;

// One thread's free lists; what they hold goes back to the C library when the thread ends.
// Objects freed after that (by later destructors of the ending thread) go there directly.
struct FreeLists {
  FreeBlock* heads[kClasses] = {};
  std::size_t counts[kClasses] = {};
  bool ended = false;
  ~FreeLists() {
    for (FreeBlock*& head : heads) {
      while (FreeBlock* b = head) {
        head = b->next;
        std::free(b);
      }
    }
    ended = true;
  }
};

thread_local FreeLists t_lists;

std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

}  // namespace
#endif

void* CDBPoolAllocate(std::size_t size) {
#ifndef VESK_CDB_POOL_OFF
  if (size - 1 < kCDBPoolMax) {
    const std::size_t c = ClassOf(size);
    if (FreeBlock* b = t_lists.heads[c]) {
      t_lists.heads[c] = b->next;
      --t_lists.counts[c];
      return b;
    }
    // Every block of a class has the class's full size, whichever size asked first.
    if (void* p = std::malloc((c + 1) * kGrain)) return p;
    throw std::bad_alloc();
  }
#endif
  return ::operator new(size);
}

void CDBPoolFree(void* p, [[maybe_unused]] std::size_t size) noexcept {
  if (!p) return;
#ifndef VESK_CDB_POOL_OFF
  if (size - 1 < kCDBPoolMax) {
    const std::size_t c = ClassOf(size);
    if (t_lists.ended || t_lists.counts[c] >= kKeepMax) {
      std::free(p);
      return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = t_lists.heads[c];
    t_lists.heads[c] = b;
    ++t_lists.counts[c];
    return;
  }
#endif
  ::operator delete(p);
}
