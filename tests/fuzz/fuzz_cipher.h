// For fuzz targets that need the data cipher: a root registry with the storage classes and the
// cipher module, found through $VESK_MODULE_DIR or beside the build's fuzz targets.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/interface_mng.h"
#include "storage/cipher.h"
#include "storage/storage_classes.h"

// A cipher manager of the loaded module; aborts when the module cannot be loaded.
inline ref_ptr<IGCipherMng> LoadFuzzCipherModule() {
  InstallStorageClasses();
  CreateInterfaceMng();
  std::string dir;
  if (const char* env = std::getenv("VESK_MODULE_DIR")) {
    dir = env;
  } else {
    // The build puts fuzz targets in <build>/tests/fuzz and modules in <build>/module.
    dir = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../module").string();
  }
  if (GetInterfaceMng()->LoadModule((dir + "/cipher.so").c_str()) < 0) std::abort();
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  if (!mng) std::abort();
  return mng;
}
