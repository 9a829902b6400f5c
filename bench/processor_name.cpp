/*
 * The first matching line ends the scan; an unopenable file yields no lines.
 */
#include "bench/processor_name.h"

#include <fstream>

std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}
