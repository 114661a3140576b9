#include "platform/module.h"

#include <dlfcn.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {

namespace {
thread_local std::string g_last_error;
}

void* LoadModule(const std::string& path) {
  // dlopen searches the library path for a bare name; a plug-in is always a file in a folder.
  std::string p = path.find('/') == std::string::npos ? "./" + path : path;
  void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    g_last_error = e ? e : "dlopen failed";
  }
  return h;
}

void* FindModuleSymbol(void* module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

void FreeModule(void* module) {
  if (module) dlclose(module);
}

std::string LastModuleError() { return g_last_error; }

std::vector<std::string> ListMatchingFiles(const std::string& pattern) {
  std::vector<std::string> out;
  glob_t g{};
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (std::size_t i = 0; i < g.gl_pathc; ++i) {
      struct stat st {};
      if (stat(g.gl_pathv[i], &st) == 0 && S_ISREG(st.st_mode)) out.emplace_back(g.gl_pathv[i]);
    }
  }
  globfree(&g);
  // glob sorts by the locale's collation; the module order must not depend on the locale.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace platform
