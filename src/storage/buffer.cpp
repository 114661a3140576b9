/*
 * Backs VeskBuffer with a new[] block. Resize copies the common prefix into the fresh block before
 * deleting the old one. Free, also run by the destructor, deletes and zeroes the block, and
 * CreateBuffer asks the registry for the class.
 */
#include "storage/buffer.h"

#include <algorithm>
#include <cstring>

#include "core/interface_mng.h"

VeskBuffer::~VeskBuffer() { Free(); }

HRESULT VeskBuffer::Alloc(std::uint32_t size) {
  Free();
  data_ = new std::uint8_t[size];
  size_ = size;
  return S_OK;
}

HRESULT VeskBuffer::Resize(std::uint32_t size) {
  auto* fresh = new std::uint8_t[size];
  // data_ is null when empty, so resizing from empty copies nothing.
  if (data_) std::memcpy(fresh, data_, std::min(size, size_));
  delete[] data_;
  data_ = fresh;
  size_ = size;
  return S_OK;
}

HRESULT VeskBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
  return S_OK;
}

ref_ptr<IGBuffer> CreateBuffer() {
  ref_ptr<IGBuffer> buffer;
  CreateByClassId(CLSID_VeskBuffer, buffer);
  return buffer;
}
