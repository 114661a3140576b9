// For tests: how many bytes this process has read through read(2) and kin so far, as the kernel
// counts them ("rchar" in /proc/self/io). Unlike time or memory it does not vary from run to run,
// so a test can hold a reader to the bytes it should need.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

// 0 where the kernel does not count: a test should hold that it is not.
inline std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}
