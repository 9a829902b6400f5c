// How much memory the system can give this process now without swapping:
// the figure a program that sorts more than fits sizes its buffers by.
#pragma once

#include <cstdint>

// Linux: MemAvailable of /proc/meminfo; Windows: ullAvailPhys of
// GlobalMemoryStatusEx. 0 when the system does not say.
uint64_t available_memory_bytes();
