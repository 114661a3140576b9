// Every byte the system reads or writes passes through IGStream: read, write, absolute seek,
// size and position. There is no relative seek and no end flag: callers compare counts.
#pragma once
#include <cstdint>

#include "core/object.h"

struct IGStream : IUnknown {
  // Bytes actually read.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
  // Bytes actually written.
  virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;
  // Sets the absolute position from the start.
  virtual std::int32_t Seek(std::int32_t position) = 0;
  virtual std::int32_t GetSize() = 0;
  virtual std::int32_t Tell() = 0;
};

// A reference-counted byte block handed between subsystems.
struct IGBuffer : IUnknown {
  virtual HRESULT Alloc(std::uint32_t size) = 0;
  virtual HRESULT Resize(std::uint32_t size) = 0;
  virtual HRESULT Free() = 0;
  virtual void* GetData() = 0;
  virtual std::uint32_t GetSize() = 0;
};
