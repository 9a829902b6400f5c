#include "apps/timer/time_report.h"

#include <inttypes.h>
#include <stdarg.h>

#ifdef _WIN32
#if __USE_MINGW_ANSI_STDIO
#error "the timer must format with the system runtime's printf: build it with __USE_MINGW_ANSI_STDIO=0"
#endif
// The Windows runtime's own 64-bit size prefix.
#define TIMER_U64 "I64u"
// GCC's format check warns about the I64 prefix under -Wpedantic, so the
// Windows build does without the check; the Linux build checks the same
// format strings, and the tests compare the text of both builds.
#define TIMER_FORMAT_CHECK
#else
#define TIMER_U64 PRIu64
#define TIMER_FORMAT_CHECK __attribute__((format(printf, 2, 3)))
#endif

namespace {

TIMER_FORMAT_CHECK void write_formatted(FILE* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(out, format, args);
  va_end(args);
}

bool is_blank(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

const wchar_t* skip_blanks(const wchar_t* text) {
  while (is_blank(*text)) ++text;
  return text;
}

void write_memory_field(FILE* out, const char* label, uint64_t bytes) {
  write_formatted(out, "    %s =%7" TIMER_U64 " MB", label, megabytes_rounded_up(bytes));
}

}  // namespace

const wchar_t* child_command_line(const wchar_t* full) {
  const wchar_t* at = skip_blanks(full);
  bool in_quotes = false;
  for (; *at != L'\0'; ++at) {
    if (*at == L'"') in_quotes = !in_quotes;
    else if (!in_quotes && is_blank(*at)) break;
  }
  return skip_blanks(at);
}

// Divides before adding so that sizes near 2^64 cannot wrap to a small figure.
uint64_t megabytes_rounded_up(uint64_t bytes) {
  constexpr unsigned kMegabyteShift = 20;
  constexpr uint64_t kMegabyteMask = (uint64_t{1} << kMegabyteShift) - 1;
  return (bytes >> kMegabyteShift) + ((bytes & kMegabyteMask) != 0 ? 1 : 0);
}

void print_time_line(FILE* out, const char* label, uint64_t value, uint64_t total) {
  write_formatted(out, "\n%s", label);
  write_formatted(out, " =%6" TIMER_U64 ".%03u", value / kUnitsPerSecond,
                  static_cast<unsigned>(value % kUnitsPerSecond / kUnitsPerMillisecond));
  // Halving both keeps the ratio and lets value * 100 fit in 63 bits.
  while (value > kScaleLimit) {
    value >>= 1;
    total >>= 1;
  }
  uint64_t percent = total == 0 ? 0 : value * 100 / total;
  write_formatted(out, " =%5" TIMER_U64 "%%", percent);
}

void write_time_report(FILE* out, const TimerFigures& figures) {
  write_formatted(out, "\n");
  if (figures.times_read) {
    print_time_line(out, "Kernel  Time", figures.kernel_time, figures.global_time);
    print_time_line(out, "User    Time", figures.user_time, figures.global_time);
    print_time_line(out, "Process Time", figures.kernel_time + figures.user_time, figures.global_time);
    if (figures.virtual_memory_read) write_memory_field(out, "Virtual  Memory", figures.peak_virtual_bytes);
    print_time_line(out, "Global  Time", figures.global_time, figures.global_time);
    if (figures.physical_memory_read) write_memory_field(out, "Physical Memory", figures.peak_physical_bytes);
  } else {
    print_time_line(out, "Global Time ", figures.fallback_global_time, figures.fallback_global_time);
  }
  write_formatted(out, "\n");
}

void write_usage(FILE* out) {
  write_formatted(out, "Timer 14.00: runs a command, reports its exit code, times and peak memory. 2014-01-04\n");
  write_formatted(out, "Usage: timer program [parameter1] [parameter2] ...\n");
}

void write_start_failure(FILE* out, int error_code) {
  write_formatted(out, "\nCan't find program. Error code = %d\n", error_code);
}

// A code with its top bit set prints as a negative number.
void write_exit_code(FILE* out, uint32_t exit_code) {
  write_formatted(out, "\nExit code: %d\n", static_cast<int32_t>(exit_code));
}

void write_exit_code_error(FILE* out) { write_formatted(out, "\nGetExitCodeProcess error\n"); }

void write_wait_error(FILE* out, int error_code) {
  write_formatted(out, "\nWaitForSingleObject error. Error code = %d\n", error_code);
}
