// For tests that touch the file system: a fresh folder of their own, removed with everything in
// it at the end of the scope, and optionally the current folder meanwhile.
#pragma once
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

class ScratchDir {
 public:
  // enter: make the folder the current one until the end of the scope.
  explicit ScratchDir(bool enter = false) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    char cwd[PATH_MAX];
    if (!enter) {
      ready_ = true;
    } else if (::getcwd(cwd, sizeof cwd) && ::chdir(dir_.c_str()) == 0) {
      old_cwd_ = cwd;
      ready_ = true;
    }
  }
  ~ScratchDir() {
    if (!old_cwd_.empty() && ::chdir(old_cwd_.c_str()) != 0) std::abort();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // False when the folder could not be made, or entered when asked to.
  bool Ready() const { return ready_; }
  // The folder, without a trailing '/'.
  const std::string& Dir() const { return dir_; }
  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }

 private:
  std::string dir_;
  std::string old_cwd_;  // set while the folder is the current one
  bool ready_ = false;
};

// The whole file; empty when it cannot be read.
inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) bytes.clear();
  return bytes;
}

// The whole file as text; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace platform
