// A stream over a file opened with the C library's buffered file functions.
#pragma once
#include <cstdio>
#include <string>

#include "storage/stream.h"

class VeskFileStream : public VeskUnknown<IGStream> {
 public:
  VeskFileStream() = default;
  VeskFileStream(const VeskFileStream&) = delete;
  VeskFileStream& operator=(const VeskFileStream&) = delete;
  ~VeskFileStream() override;

  // Every operation on a closed stream returns 0.
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  // Returns the position the file reports afterwards (low 32 bits); negative positions fail
  // and leave the position as it was.
  std::int32_t Seek(std::int32_t position) override;
  // Leaves the position where it was.
  std::int32_t GetSize() override;
  std::int32_t Tell() override;

  // Closes first, then opens path (Shift-JIS, as all system text) with an fopen mode ("rb",
  // "wb"). Fails for a null or empty path and for anything but a regular file, leaving the
  // stream closed with an empty path; a file of more than INT32_MAX bytes also fails, with a
  // warning box naming it.
  virtual bool Open(const char* path, const char* mode);
  // Safe when closed; the path becomes empty.
  virtual void Close();
  virtual bool IsOpen();
  // The path as given to Open; empty when closed.
  virtual const char* GetPath();
  // fflush's result (0 on success); 0 when closed.
  virtual int Flush();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};
