#include "apps/timer/time_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int process_id() { return _getpid(); }
#else
int process_id() { return static_cast<int>(getpid()); }
#endif

// Runs `write` on a real FILE* and returns the bytes it wrote. A binary-mode
// file keeps Windows from turning "\n" into "\r\n", so both builds compare
// the same text.
template <typename Write>
std::string capture(Write write) {
  // Test cases run as processes of their own in parallel: the name holds the pid.
  static int counter = 0;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("timer_report_test_" + std::to_string(process_id()) + "_" + std::to_string(++counter));
  FILE* file = std::fopen(path.string().c_str(), "w+b");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot create " << path;
    return {};
  }
  write(file);
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  std::filesystem::remove(path);
  return text;
}

constexpr uint64_t kTwoTo56 = uint64_t{1} << 56;
constexpr uint64_t kTwoTo57 = uint64_t{1} << 57;

TEST(ChildCommandLine, CutsBehindTheTimerNameAndItsBlanks) {
  struct Case {
    const wchar_t* full;
    const wchar_t* child;
  };
  const Case cases[] = {
      {L"timer prog a", L"prog a"},
      {L" \t timer\t \tprog  a \"b  c\"  ", L"prog  a \"b  c\"  "},
      {L"\"C:\\Program Files\\timer.exe\"  child.exe x", L"child.exe x"},
      {L"timer \"\"", L"\"\""},
      {L"timer", L""},
      {L"timer \t ", L""},
      {L"ti\"me r\"x.exe  rest of it", L"rest of it"},
      {L"\"no closing quote  child", L""},
      {L"timer \"C:\\My Tools\\child.exe\" \"a b\"", L"\"C:\\My Tools\\child.exe\" \"a b\""},
      // A backslash does not escape the quote behind it.
      {L"\"dir\\\" name\" child", L"name\" child"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::wstring(child_command_line(c.full)), c.child) << c.full;
}

TEST(PrintTimeLine, FormatsSecondsMillisecondsAndPercentage) {
  struct Case {
    const char* label;
    uint64_t value;
    uint64_t total;
    const char* expected;
  };
  const Case cases[] = {
      {"Global  Time", 0, 0, "\nGlobal  Time =     0.000 =    0%"},
      {"Kernel  Time", 2500000, 0, "\nKernel  Time =     0.250 =    0%"},
      {"User    Time", 25000000, 12500000, "\nUser    Time =     2.500 =  200%"},
      {"User    Time", 2, 3, "\nUser    Time =     0.000 =   66%"},
      // Milliseconds are truncated, never rounded up.
      {"Kernel  Time", 19999, 19999, "\nKernel  Time =     0.001 =  100%"},
      {"Kernel  Time", 9999999, 9999999, "\nKernel  Time =     0.999 =  100%"},
      // More than six digits of seconds widen the field.
      {"Global  Time", 123456780000000, 123456780000000, "\nGlobal  Time =12345678.000 =  100%"},
      // Above 2^56 both are halved until value * 100 fits.
      {"Process Time", kTwoTo57, kTwoTo57, "\nProcess Time =14411518807.585 =  100%"},
      {"Process Time", kTwoTo57, 1, "\nProcess Time =14411518807.585 =    0%"},
      // Exactly 2^56 stays whole; one more is halved (and so is its total).
      {"User    Time", kTwoTo56, 3, "\nUser    Time =7205759403.792 =2401919801264264533%"},
      {"User    Time", kTwoTo56 + 1, 3, "\nUser    Time =7205759403.792 =3602879701896396800%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture([&](FILE* out) { print_time_line(out, c.label, c.value, c.total); }), c.expected)
        << c.value << " / " << c.total;
  }
}

TEST(MegabytesRoundedUp, RoundsUpToWholeMebibytes) {
  struct Case {
    uint64_t bytes;
    uint64_t megabytes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {uint64_t{1} << 20, 1}, {(uint64_t{1} << 20) + 1, 2}, {UINT64_MAX, uint64_t{1} << 44}};
  for (const Case& c : cases) EXPECT_EQ(megabytes_rounded_up(c.bytes), c.megabytes) << c.bytes;
}

TEST(WriteTimeReport, GivesTheLinesOfEachOutcome) {
  TimerFigures example;  // 0.25 s kernel, 2.5 s user, 1.25 s wall clock
  example.times_read = true;
  example.kernel_time = 2500000;
  example.user_time = 25000000;
  example.global_time = 12500000;
  example.fallback_global_time = 12340000;
  example.peak_virtual_bytes = 3670016;  // 3.5 MiB
  example.peak_physical_bytes = 2097152;

  TimerFigures with_memory = example;
  with_memory.virtual_memory_read = with_memory.physical_memory_read = true;
  TimerFigures physical_only = example;
  physical_only.physical_memory_read = true;
  TimerFigures no_times = with_memory;
  no_times.times_read = false;
  TimerFigures no_times_instant = no_times;
  no_times_instant.fallback_global_time = 0;

  struct Case {
    const char* name;
    TimerFigures figures;
    const char* expected;
  };
  const Case cases[] = {
      {"times and memory read", with_memory,
       "\n"
       "\nKernel  Time =     0.250 =   20%"
       "\nUser    Time =     2.500 =  200%"
       "\nProcess Time =     2.750 =  220%    Virtual  Memory =      4 MB"
       "\nGlobal  Time =     1.250 =  100%    Physical Memory =      2 MB"
       "\n"},
      {"no memory query", example,
       "\n"
       "\nKernel  Time =     0.250 =   20%"
       "\nUser    Time =     2.500 =  200%"
       "\nProcess Time =     2.750 =  220%"
       "\nGlobal  Time =     1.250 =  100%"
       "\n"},
      {"peak resident set only", physical_only,
       "\n"
       "\nKernel  Time =     0.250 =   20%"
       "\nUser    Time =     2.500 =  200%"
       "\nProcess Time =     2.750 =  220%"
       "\nGlobal  Time =     1.250 =  100%    Physical Memory =      2 MB"
       "\n"},
      {"times not read, memory read", no_times, "\n\nGlobal Time  =     1.234 =  100%\n"},
      {"times not read, under a millisecond", no_times_instant, "\n\nGlobal Time  =     0.000 =    0%\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture([&](FILE* out) { write_time_report(out, c.figures); }), c.expected) << c.name;
  }
}

TEST(Messages, AreTheExactTexts) {
  EXPECT_EQ(capture([](FILE* out) { write_start_failure(out, 2); }), "\nCan't find program. Error code = 2\n");
  EXPECT_EQ(capture([](FILE* out) { write_exit_code(out, 3); }), "\nExit code: 3\n");
  EXPECT_EQ(capture([](FILE* out) { write_exit_code(out, 0xFFFFFFFFu); }), "\nExit code: -1\n");
  EXPECT_EQ(capture([](FILE* out) { write_exit_code(out, 0x80000000u); }), "\nExit code: -2147483648\n");
  EXPECT_EQ(capture([](FILE* out) { write_exit_code_error(out); }), "\nGetExitCodeProcess error\n");

  const std::string usage = capture([](FILE* out) { write_usage(out); });
  const std::string usage_line = "Usage: timer program [parameter1] [parameter2] ...\n";
  ASSERT_GT(usage.size(), usage_line.size());
  const std::string banner = usage.substr(0, usage.size() - usage_line.size());
  EXPECT_EQ(usage.substr(banner.size()), usage_line);
  EXPECT_EQ(banner.rfind("Timer 14.00", 0), 0u) << banner;
  EXPECT_TRUE(banner.size() > 12 && banner.substr(banner.size() - 12) == " 2014-01-04\n") << banner;
  EXPECT_EQ(banner.find('\n'), banner.size() - 1) << banner;
}

}  // namespace
