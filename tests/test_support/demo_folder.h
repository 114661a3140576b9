// The working folder of a game run on the demo data built into $VESK_DEMO_DIR, or on a copy of
// it in the test's scratch folder for a run that must not see another's files: its settings name
// the test's module folder, the saves start empty, and the single-instance lock lies in the
// scratch folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ini.h"
#include "test_support/scratch_dir.h"

class DemoFolder {
 public:
  // Call through ASSERT_NO_FATAL_FAILURE from SetUp; skips the test when VESK_DEMO_DIR is unset.
  void Enter(const platform::ScratchDir& scratch, bool copy) {
    const char* demo = std::getenv("VESK_DEMO_DIR");
    if (!demo || !*demo) GTEST_SKIP() << "VESK_DEMO_DIR names the built demo data";
    const char* modules = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(modules, nullptr);
    ASSERT_TRUE(scratch.Ready());
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    std::string folder = demo;
    if (copy) {
      folder = scratch.Dir() + "/run";
      std::filesystem::copy(demo, folder, std::filesystem::copy_options::recursive);
    }
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    oldCwd_ = cwd;
    // The demo's own settings (its archive keys) stay; only the module folder is the test's.
    ASSERT_TRUE(platform::WriteIniString("config.cfg", "system", "module", std::string(modules) + "/"));
    // Saves of an earlier run would carry their settings and counts over.
    std::filesystem::remove_all("save");
    std::filesystem::create_directory("save");
    ::setenv("XDG_RUNTIME_DIR", scratch.Dir().c_str(), 1);
  }
  bool Entered() const { return !oldCwd_.empty(); }
  // Back to the folder the test started in.
  void Leave() {
    if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) std::abort();
    oldCwd_.clear();
  }

 private:
  std::string oldCwd_;
};
