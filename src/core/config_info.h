// The start-up settings file ("config.cfg"): keys named "section/key", read before the
// application runs and partly written back after it.
#pragma once
#include <string>

#include "core/result.h"

class ConfigInfo {
 public:
  // Looks for the file (Shift-JIS name) in the executable's folder, then in the current folder;
  // when found there the full path is kept, otherwise the name as given (so a later Write
  // creates the file in the current folder).
  explicit ConfigInfo(const char* file_name);
  virtual ~ConfigInfo() = default;

  // key is "section/key": the section is everything before the first '/', the key name what
  // follows up to the first blank. The value (at most 1023 bytes), or "" when the file, the
  // section or the key is missing.
  std::string Read(const char* key) const;
  // Sets the value in the file, creating it when missing; a failed write leaves it untouched.
  void Write(const char* key, const char* value) const;

  // The path in use, in the file system's encoding; empty for an empty name.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The engine's start-up settings as the application keeps them.
struct StartupSettings {
  std::string module_folder = "./module/";
  int window_x = 0;
  int window_y = 0;
  bool full_screen = false;
  int depth = 32;
  bool use_sse = true;
  bool use_d3d = false;
  bool no_resolution_change = false;
};

// Reads "system/module" (replacing the module folder even with ""), "setting/screen" ("window",
// "full16", "full32" in any case; anything else leaves the mode), "setting/pos" ("%d,%d"; x and
// y are 0 when missing) and the three "config/..." switches (SSE off only for "false", the
// other two on only for "true", in any case). A missing or unreadable file gives the defaults
// of the keys. Returns 0.
HRESULT LoadConfig(const char* file_name, StartupSettings& settings);

// Writes "setting/pos" and "setting/screen" ("window", or "full16" at depth 16 and "full32" at
// any other depth). Returns 0.
HRESULT SaveConfig(const char* file_name, const StartupSettings& settings);

// Appends '/' to a folder whose last character is neither '/' nor '\'; "" stays "". ('/' and
// not '\', which names no folder on this platform.)
void EnsureTrailingSlash(std::string& folder);
