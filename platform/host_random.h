// A random name part for the host's own files (the output files' temporary names, DOS's stand-in copies):
// 64 bits from the kernel's entropy as 16 hex digits, so that no two runs pick the same name. Should the
// kernel give none, a value made of the process id and an address serves.
#pragma once

#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

inline std::string RandomHex() {
  uint64_t random = 0;
  if (::getentropy(&random, sizeof random) != 0) {
    random = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(&random);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return hex;
}

}  // namespace pc
