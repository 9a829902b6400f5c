#include <cstdarg>
#include <cstdio>

#include "core/search.h"
#include "platform/platform.h"

void print_locked(const char* format, ...) {
  output_lock_enter();
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // A searcher runs for days and is stopped from outside: a line still in the
  // buffer then is lost, so every message leaves the lock on the wire.
  std::fflush(stdout);
  output_lock_leave();
}
