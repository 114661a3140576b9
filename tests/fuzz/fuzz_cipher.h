// For fuzz targets that need the data cipher: a root registry with the storage classes and the
// cipher module from the fuzz targets' module folder.
#pragma once
#include <cstdlib>
#include <string>

#include "core/interface_mng.h"
#include "module_dir.h"
#include "storage/cipher.h"
#include "storage/storage_classes.h"

// A cipher manager of the loaded module; aborts when the module cannot be loaded.
inline ref_ptr<IGCipherMng> LoadFuzzCipherModule() {
  InstallStorageClasses();
  CreateInterfaceMng();
  if (GetInterfaceMng()->LoadModule((FuzzModuleDir() + "/cipher.so").c_str()) < 0) std::abort();
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  if (!mng) std::abort();
  return mng;
}
