// A reference-counted byte block handed between subsystems (state-database binary items,
// packed data, picture data). Made through the registry by class id: see CreateBuffer.
#pragma once
#include "core/class_ids.h"
#include "core/ref_ptr.h"
#include "storage/stream.h"

class VeskBuffer : public VeskUnknown<IGBuffer> {
 public:
  VeskBuffer() = default;
  VeskBuffer(const VeskBuffer&) = delete;
  VeskBuffer& operator=(const VeskBuffer&) = delete;
  ~VeskBuffer() override;

  // Drops the old data, then holds size new bytes, not initialised. Returns 0.
  HRESULT Alloc(std::uint32_t size) override;
  // Holds size new bytes that begin with the first min(size, old size) old bytes; the rest
  // are not initialised. Returns 0.
  HRESULT Resize(std::uint32_t size) override;
  // Drops the data: size 0, data null. Returns 0.
  HRESULT Free() override;
  void* GetData() override { return data_; }
  std::uint32_t GetSize() override { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
};

// A new, empty buffer made by the registry from CLSID_VeskBuffer; an empty handle when the
// class cannot be made.
ref_ptr<IGBuffer> CreateBuffer();
