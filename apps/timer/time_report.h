// The timer's text: the child command line cut from the timer's own, and
// every line the timer writes. Shared by the Windows and the Linux program so
// that both give byte-identical reports.
//
// Only C headers here and in report.cpp: the Windows build formats with the
// system runtime's printf (it knows the I64 size prefix), and any libstdc++
// header would switch the translation unit to mingw's own printf.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

constexpr int kFailureStatus = 999;
constexpr uint64_t kUnitsPerSecond = 10000000;    // 100-ns units
constexpr uint64_t kUnitsPerMillisecond = 10000;  // 100-ns units
constexpr uint64_t kScaleLimit = uint64_t{1} << 56;

// What the timer learnt about the ended child. Times are in 100-ns units.
struct TimerFigures {
  bool times_read = false;  // false: only fallback_global_time is known
  uint64_t kernel_time = 0;
  uint64_t user_time = 0;
  uint64_t global_time = 0;
  uint64_t fallback_global_time = 0;
  bool virtual_memory_read = false;
  uint64_t peak_virtual_bytes = 0;
  bool physical_memory_read = false;
  uint64_t peak_physical_bytes = 0;
};

// The child command line inside `full`: behind leading blanks, the timer's own
// program name (quotes toggle whether blanks end it; nothing is removed) and
// the blanks after it. Points into `full`; may point at its terminating zero.
const wchar_t* child_command_line(const wchar_t* full);

// Peak memory in whole MiB, rounded up.
uint64_t megabytes_rounded_up(uint64_t bytes);

void print_time_line(FILE* out, const char* label, uint64_t value, uint64_t total);
void write_time_report(FILE* out, const TimerFigures& figures);

void write_usage(FILE* out);
void write_start_failure(FILE* out, int error_code);
void write_exit_code(FILE* out, uint32_t exit_code);
void write_exit_code_error(FILE* out);
// The wait for the child failed: its times and exit code are not its own yet.
void write_wait_error(FILE* out, int error_code);
