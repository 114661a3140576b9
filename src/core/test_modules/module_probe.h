// What the registry tests' plug-in modules offer: a probe class the good module files, and a
// class and a service the refusing module files before its init fails.
#pragma once
#include "core/interface_mng.h"

struct IGModuleProbe : IUnknown {
  // How often the module's init procedure has run since the library was loaded.
  virtual int InitCount() = 0;
};

inline constexpr GUID CLSID_GoodModuleProbe = MakeGuid("{AE984A6F-B577-43E5-BD8A-98ABEAC6D63F}");
inline constexpr GUID CLSID_RefusedModuleProbe = MakeGuid("{C4F8794A-D933-4447-B092-641D65112E81}");
// The service the refusing module puts its own object in place of before failing.
inline constexpr GUID SID_RefusedModuleProbe = MakeGuid("{5E0B7C1D-2A4F-4C88-9D31-7F6A2B9E0C54}");
