// For tests: a root registry with the storage classes and the data-cipher module loaded from the
// build's module folder ($VESK_MODULE_DIR), torn down afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/interface_mng.h"
#include "storage/storage_classes.h"

class CipherRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    const char* dir = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(dir, nullptr) << "VESK_MODULE_DIR names the folder holding cipher.so";
    ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(dir) + "/cipher.so").c_str()), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }
};
