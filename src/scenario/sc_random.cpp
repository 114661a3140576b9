/*
 * Keeps the generator's state in one file-wide variable that each call advances.
 */
#include "scenario/sc_random.h"

namespace {
std::uint32_t g_random_state = 1;
}  // namespace

std::int32_t VeskRandom() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return static_cast<std::int32_t>((g_random_state >> 16) & 0x7FFF);
}
