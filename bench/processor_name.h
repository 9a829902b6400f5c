// The processor a benchmark ran on, as its figures name it (Linux).
#pragma once

#include <string>

// The first "model name" of /proc/cpuinfo; "unknown" without one.
std::string processor_name();
