#include "platform/backend.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {
int g_headless = -1;  // -1: not decided yet
}

bool IsHeadless() {
  if (g_headless < 0) {
    const char* v = std::getenv("VESK_HEADLESS");
    g_headless = v && std::strcmp(v, "1") == 0;
  }
  return g_headless != 0;
}

void UseHeadless(bool on) { g_headless = on; }

}  // namespace platform
