#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/platform/platform.h"
#include "lib/search/search.h"

namespace {

// Called with the output lock held, which it never leaves: the other threads
// block on it until the process is gone, and nothing is freed under them.
[[noreturn]] void stop_on_write_failure(int error_number) {
  std::fprintf(stderr, "could not write standard output (%s): search stopped\n",
               std::strerror(error_number != 0 ? error_number : EIO));
  exit_process_now(kExitOutputFailure);
}

// A searcher runs for days and is stopped from outside: a line still in the
// buffer then is lost, so every message leaves the lock on the wire. The
// error flag counts too: Windows' runtime writes an unbuffered stream (a
// device, a pipe) at once and then reports success from printf and fflush.
void flush_or_stop(int written) {
  if (std::fflush(stdout) != 0 || written < 0 || std::ferror(stdout)) stop_on_write_failure(errno);
}

}  // namespace

void print_locked(const char* format, ...) {
  output_lock_enter();
  va_list args;
  va_start(args, format);
  errno = 0;
  const int written = std::vprintf(format, args);
  va_end(args);
  flush_or_stop(written);
  output_lock_leave();
}

void print_locked_and_exit(int status, const char* line) {
  output_lock_enter();
  errno = 0;
  flush_or_stop(std::fputs(line, stdout));
  exit_process_now(status);
}
