// The module folder of fuzz targets that load plug-in modules: $VESK_MODULE_DIR, else where the
// build puts modules beside the fuzz targets (<build>/tests/fuzz and <build>/module).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string FuzzModuleDir() {
  if (const char* env = std::getenv("VESK_MODULE_DIR")) return env;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../module").string();
}
