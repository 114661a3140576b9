// Large blocks backed with memory at once. A fresh block otherwise takes one fault per page as it
// is first written, and a fault costs far more than the write (tens of microseconds each under
// some virtual machines): a window-sized picture or a music buffer made in one frame would spend
// most of the frame in them.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace platform {

// Backs the block's whole pages with memory, before its first write. Memory already backed is
// left as it is; small blocks (from memory the heap already holds) and systems that cannot do it
// are left alone.
void PopulateMemory(void* block, std::size_t bytes);

struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Block = std::unique_ptr<T[], FreeBlock>;

// count zeroed elements, backed at once: calloc takes fresh pages, which are zero already, so
// nothing is written twice. Null when the memory cannot be had.
template <typename T>
Block<T> NewZeroedBlock(std::size_t count) {
  Block<T> block(static_cast<T*>(std::calloc(count > 0 ? count : 1, sizeof(T))));
  if (block) PopulateMemory(block.get(), count * sizeof(T));
  return block;
}

}  // namespace platform
