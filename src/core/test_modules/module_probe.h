// What the registry tests' plug-in modules offer: a probe class the good module files, and one
// the refusing module files before its init fails.
#pragma once
#include "core/interface_mng.h"

struct IGModuleProbe : IUnknown {
  // How often the module's init procedure has run since the library was loaded.
  virtual int InitCount() = 0;
};

inline constexpr GUID CLSID_GoodModuleProbe = MakeGuid("{AE984A6F-B577-43E5-BD8A-98ABEAC6D63F}");
inline constexpr GUID CLSID_RefusedModuleProbe = MakeGuid("{C4F8794A-D933-4447-B092-641D65112E81}");
