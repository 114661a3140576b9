/*
 * Reads and writes the start-up settings file as an INI file through the platform layer, naming
 * each value by a "section/key" text. ConfigInfo settles the path once when built. Read and Write
 * split the key with SplitKey and do nothing when the path or either part is empty. LoadConfig and
 * SaveConfig map StartupSettings fields to those keys.
 */
#include "core/config_info.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/data.h"
#include "platform/ini.h"
#include "platform/search_path.h"
#include "platform/sjis.h"

namespace {

constexpr std::size_t kNameMax = 255;

struct KeyParts {
  std::string section;
  std::string name;
};

// "section/key": the section stops at the first '/' (at most 255 bytes); the rest runs from the
// slash to the first blank (at most 255 bytes) and loses its slash.
KeyParts SplitKey(const char* key) {
  KeyParts parts;
  if (!key) return parts;
  std::string_view k(key);
  std::size_t slash = k.find('/');
  // A leading slash would give an empty section, and no slash gives no name; both leave the parts
  // empty.
  if (slash == 0 || slash == std::string_view::npos) return parts;
  parts.section = std::string(k.substr(0, std::min(slash, kNameMax)));
  // rest keeps the slash, so the 255-byte cap counts it: "a/b tail" gives "/b tail", which is cut
  // at the blank to "/b", giving name "b". Later slashes stay, so "a/b/c" names "b/c".
  std::string_view rest = k.substr(slash);
  std::size_t blank = 0;
  while (blank < rest.size() && !std::isspace(static_cast<unsigned char>(rest[blank]))) ++blank;
  rest = rest.substr(0, std::min(blank, kNameMax));
  // "a/" leaves only "/", so the name is empty and callers give up.
  parts.name = std::string(rest.substr(1));
  return parts;
}

bool Is(const std::string& value, const char* word) { return ::strcasecmp(value.c_str(), word) == 0; }

// One "%d" of scanf: blanks skipped, an optional sign and digits; values past the int range are
// held at its ends. Advances p past what was read; false when there is no number.
bool ScanInt(const char*& p, int& out) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(p, &end, 10);
  // With no digits, p stays put and out is untouched.
  if (end == p) return false;
  p = end;
  // strtol saturates at the long range; where long is wider than int the clamp does the rest, so
  // "99999999999" gives INT_MAX.
  out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

}  // namespace

ConfigInfo::ConfigInfo(const char* file_name) {
  if (!file_name || !*file_name) return;
  std::string name = platform::ToUtf8(file_name);
  std::string found = platform::SearchPath(name);
  // When the file is not found the bare name is kept, so Write creates the file relative to the
  // current folder.
  path_ = found.empty() ? name : found;
}

std::string ConfigInfo::Read(const char* key) const {
  if (path_.empty()) return {};
  KeyParts parts = SplitKey(key);
  if (parts.section.empty() || parts.name.empty()) return {};
  return platform::ReadIniString(path_, parts.section, parts.name, "", 1024);
}

void ConfigInfo::Write(const char* key, const char* value) const {
  if (path_.empty() || !value) return;
  KeyParts parts = SplitKey(key);
  if (parts.section.empty() || parts.name.empty()) return;
  platform::WriteIniString(path_, parts.section, parts.name, value);
}

HRESULT LoadConfig(const char* file_name, StartupSettings& settings) {
  ConfigInfo config(file_name);
  // Assigned unconditionally, so a missing key empties the folder.
  settings.module_folder = config.Read("system/module");

  std::string screen = config.Read("setting/screen");
  if (Is(screen, "window")) {
    settings.full_screen = false;
    settings.depth = 32;
  } else if (Is(screen, "full16")) {
    settings.full_screen = true;
    settings.depth = 16;
  } else if (Is(screen, "full32")) {
    settings.full_screen = true;
    settings.depth = 32;
  }

  settings.use_sse = !Is(config.Read("config/use_sse"), "false");
  settings.use_d3d = Is(config.Read("config/use_d3d"), "true");
  settings.no_resolution_change = Is(config.Read("config/no_resolution_change_fullscreen"), "true");

  int x = 0, y = 0;
  std::string pos = config.Read("setting/pos");
  const char* p = pos.c_str();
  // y is read only when the comma follows x directly: "5 ,6" and "7" both leave y at 0.
  if (ScanInt(p, x) && *p == ',') {
    ++p;
    ScanInt(p, y);
  }
  settings.window_x = x;
  settings.window_y = y;
  return S_OK;
}

HRESULT SaveConfig(const char* file_name, const StartupSettings& settings) {
  ConfigInfo config(file_name);
  config.Write("setting/pos", FormatString("%d,%d", settings.window_x, settings.window_y).c_str());
  // Any full-screen depth other than 16 saves as "full32".
  const char* screen = !settings.full_screen ? "window" : settings.depth == 16 ? "full16" : "full32";
  config.Write("setting/screen", screen);
  return S_OK;
}

void EnsureTrailingSlash(std::string& folder) {
  if (folder.empty()) return;
  char last = folder.back();
  if (last != '/' && last != '\\') folder += '/';
}
