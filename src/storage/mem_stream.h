// A stream over memory kept in blocks of 10240 bytes. The growable form allocates zero-filled
// blocks on demand and never moves written data; the fixed form lies over memory the caller
// owns, never grows, and writes change that memory in place.
#pragma once
#include <vector>

#include "core/ref_ptr.h"
#include "storage/stream.h"

class VeskMemStream : public VeskUnknown<IGStream> {
 public:
  static constexpr std::uint32_t kBlockSize = 10240;

  // One block of kBlockSize bytes; frees its memory when it owns it.
  class MemBlock : public VeskObject {
   public:
    MemBlock(std::uint8_t* data, bool owns) : data(data), owns(owns) {}
    MemBlock(const MemBlock&) = delete;
    MemBlock& operator=(const MemBlock&) = delete;
    ~MemBlock() override;
    std::uint8_t* data;
    bool owns;
  };
  using MemPtr = ref_ptr<MemBlock>;

  // An empty growable stream.
  VeskMemStream() = default;
  // A fixed stream over size bytes at data; the caller keeps them alive and unchanged in size
  // for the stream's life.
  VeskMemStream(void* data, std::uint32_t size);
  VeskMemStream(const VeskMemStream&) = delete;
  VeskMemStream& operator=(const VeskMemStream&) = delete;
  ~VeskMemStream() override = default;

  // Reads nothing at or past the size.
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  // A fixed stream writes nothing at or past its size and stops there; a growable one grows the
  // size to the new position, a gap left by seeking past the size reading as zeros. The size
  // stays within 2^31 - 1: a write that would pass it is cut there.
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  // Sets the position without any check (past the size is allowed) and returns 0, not the
  // position.
  std::int32_t Seek(std::int32_t position) override;
  std::int32_t GetSize() override;
  std::int32_t Tell() override;

  // Releases every block: the stream becomes an empty growable one that no longer refers to
  // the caller's memory.
  virtual void Clear();

  bool IsFixed() const { return fixed_; }

 private:
  // Makes sure every block from position `from` to position `to` (inclusive, so the block of
  // the end offset too) exists; nothing in the fixed form.
  void EnsureBlocks(std::uint32_t from, std::uint32_t to);
  // Copies count bytes between buffer and the blocks from the current position.
  void CopyBlocks(std::uint8_t* out, const std::uint8_t* in, std::uint32_t count);

  bool fixed_ = false;
  std::vector<MemPtr> blocks_;
  std::uint32_t position_ = 0;
  std::uint32_t size_ = 0;
};
