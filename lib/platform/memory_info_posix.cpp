#include "lib/platform/memory_info.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

uint64_t available_memory_bytes() {
  FILE* in = std::fopen("/proc/meminfo", "r");
  if (in == nullptr) return 0;
  char line[256];
  uint64_t bytes = 0;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    uint64_t kib = 0;
    if (std::sscanf(line, "MemAvailable: %" SCNu64 " kB", &kib) == 1) {
      bytes = kib * 1024;
      break;
    }
  }
  std::fclose(in);
  return bytes;
}
