#include "storage/file_stream.h"

#include <sys/stat.h>

#include <cstdint>

#include "core/diagnostics.h"
#include "platform/sjis.h"

VeskFileStream::~VeskFileStream() { Close(); }

bool VeskFileStream::Open(const char* path, const char* mode) {
  Close();
  if (!path || !*path || !mode) return false;
  // The file system names files in UTF-8; the system's paths are Shift-JIS.
  std::FILE* f = std::fopen(platform::ToUtf8(path).c_str(), mode);
  if (!f) return false;
  // On this platform a folder opens for reading; the engine expects that to fail.
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  // Sizes and positions are 32-bit signed in every format and in this interface.
  if (st.st_size > INT32_MAX) {
    std::fclose(f);
    g_WarningBox.Printf(SJ("ファイルが2GBを超えています %s"), path);
    return false;
  }
  file_ = f;
  path_ = path;
  return true;
}

void VeskFileStream::Close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  path_.clear();
}

bool VeskFileStream::IsOpen() { return file_ != nullptr; }

const char* VeskFileStream::GetPath() { return path_.c_str(); }

int VeskFileStream::Flush() { return file_ ? std::fflush(file_) : 0; }

std::uint32_t VeskFileStream::Read(void* buffer, std::uint32_t count) {
  if (!file_ || !buffer) return 0;
  return static_cast<std::uint32_t>(std::fread(buffer, 1, count, file_));
}

std::uint32_t VeskFileStream::Write(const void* buffer, std::uint32_t count) {
  if (!file_ || !buffer) return 0;
  return static_cast<std::uint32_t>(std::fwrite(buffer, 1, count, file_));
}

std::int32_t VeskFileStream::Seek(std::int32_t position) {
  if (!file_) return 0;
  if (position >= 0) std::fseek(file_, position, SEEK_SET);
  return Tell();
}

std::int32_t VeskFileStream::GetSize() {
  if (!file_) return 0;
  long saved = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long size = std::ftell(file_);
  if (saved >= 0) std::fseek(file_, saved, SEEK_SET);
  return size < 0 ? 0 : static_cast<std::int32_t>(size);
}

std::int32_t VeskFileStream::Tell() {
  if (!file_) return 0;
  long p = std::ftell(file_);
  return p < 0 ? 0 : static_cast<std::int32_t>(p);
}
