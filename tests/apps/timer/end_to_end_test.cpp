// Runs the built timer on the tests' own child program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "lib/platform/file_io.h"
#include "testkit/support/subprocess.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this. It is handed to posix_spawn so that the timer
// gets the test's own environment.
extern char** environ;
#endif

namespace {

const std::string kTimer = native_path(TIMER_PATH);
const std::string kChild = native_path(CHILD_PATH);

#ifdef _WIN32
// A Windows exit status has 32 bits, so 999 arrives whole; in the other branch 999 & 0xFF comes to
// 231.
constexpr unsigned kTimerFailureStatus = 999;
constexpr bool kOnWindows = true;
int process_id() { return _getpid(); }
// Wine's ntdll.dll exports wine_get_version and the one of Windows does not, so finding the symbol
// tells them apart at run time.
bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
// Linux keeps only the low byte of an exit status.
constexpr unsigned kTimerFailureStatus = 999 & 0xFF;
constexpr bool kOnWindows = false;
int process_id() { return static_cast<int>(getpid()); }
bool running_under_wine() { return false; }
#endif

// Windows writes standard output in text mode.
std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Times are in seconds, memory in MB. While found is false the figures are only their zero
// defaults; the has_ flags tell a field that was not printed from one printed as 0.
struct Report {
  bool found = false;
  double kernel = 0, user = 0, process = 0, global = 0;
  bool has_virtual = false, has_physical = false;
  long virtual_mb = 0, physical_mb = 0;
};

// The report must be the whole tail of `text`, in the shape the timer writes.
Report parse_report(const std::string& text) {
  // Only the seconds are captured. The percentage must be there but takes no group, so each use of
  // this piece adds exactly one group to the pattern.
  static const std::string time = " *([0-9]+\\.[0-9]{3}) = *[0-9]+%";
  // Groups 1 to 3 are the kernel, user and process times, 4 the optional virtual memory field with
  // its number in 5, 6 the global time, 7 the optional physical memory field with its number in 8.
  // Another pair of parentheses would shift the indexes read below.
  static const std::regex pattern("\n\nKernel  Time =" + time + "\nUser    Time =" + time + "\nProcess Time =" + time +
                                  "(    Virtual  Memory = *([0-9]+) MB)?\nGlobal  Time =" + time +
                                  "(    Physical Memory = *([0-9]+) MB)?\n$");
  std::smatch match;
  Report report;
  if (!std::regex_search(text, match, pattern)) return report;
  report.found = true;
  report.kernel = std::stod(match[1]);
  report.user = std::stod(match[2]);
  report.process = std::stod(match[3]);
  // An optional group that took no part in the match is an empty string, on which std::stol would
  // throw, so the number is converted only after this check.
  report.has_virtual = match[4].matched;
  if (report.has_virtual) report.virtual_mb = std::stol(match[5]);
  report.global = std::stod(match[6]);
  report.has_physical = match[7].matched;
  if (report.has_physical) report.physical_mb = std::stol(match[8]);
  // Linux has no peak commit figure; Windows gives both memory fields or none.
  EXPECT_FALSE(!kOnWindows && report.has_virtual) << text;
  if (kOnWindows) {
    EXPECT_EQ(report.has_virtual, report.has_physical) << text;
  }
  return report;
}

// Runs the timer with the child's command as separate arguments. Only standard output loses its
// carriage returns; err stays as it came.
ProcessResult run_timer(const std::vector<std::string>& child_args) {
  std::vector<std::string> args{kTimer};
  args.insert(args.end(), child_args.begin(), child_args.end());
  ProcessResult result = run_program(args);
  result.out = without_carriage_returns(result.out);
  return result;
}

// A directory with a blank in its name, removed at the end of the test.
struct BlankDirectory {
  // The process id keeps test programs that run at the same time out of each other's directory.
  // Tests within one process get the same path, one after the other.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("timer test " + std::to_string(process_id()));
  BlankDirectory() { std::filesystem::create_directories(path); }
  // The error_code overload reports a failed removal without throwing; an exception that left a
  // destructor would end the whole test program.
  ~BlankDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string copy_child_to(const BlankDirectory& directory) {
  std::filesystem::path copy = directory.path / (kOnWindows ? "child copy.exe" : "child copy");
  std::filesystem::copy_file(kChild, copy, std::filesystem::copy_options::overwrite_existing);
  return copy.string();
}

TEST(TimerEndToEnd, AlonePrintsBannerAndUsage) {
  ProcessResult result = run_timer({});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, 0u);
  // regex_match must cover the entire output, so a report after the usage line would fail here.
  // Only the rest of the banner's line, between version and date, is left open.
  EXPECT_TRUE(std::regex_match(result.out, std::regex("Timer 14\\.00[^\n]* 2014-01-04\n"
                                                      "Usage: timer program \\[parameter1\\] \\[parameter2\\] \\.\\.\\.\n")))
      << result.out;
  EXPECT_EQ(result.err, "");
}

TEST(TimerEndToEnd, ReportsTheChildsExitCode) {
  struct Case {
    const char* code;
    unsigned status;
    const char* message;
  };
  // A status of 0 gets no message, so the report comes first. 0xFFFFFFFF keeps its 32 bits on
  // Windows and is printed signed, as -1; Linux keeps the low byte, 255.
  const Case cases[] = {
      {"0", 0, ""},
      {"3", 3, "\nExit code: 3\n"},
      {"0xFFFFFFFF", kOnWindows ? 0xFFFFFFFFu : 0xFFu, kOnWindows ? "\nExit code: -1\n" : "\nExit code: 255\n"},
  };
  for (const Case& c : cases) {
    // The child's arguments are its exit status, the milliseconds of processor time to use and the
    // MB of memory to touch; zeros make it end at once.
    ProcessResult result = run_timer({kChild, c.code, "0", "0"});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exit_status, c.status) << c.code;
    EXPECT_EQ(result.out.substr(0, std::string(c.message).size()), c.message) << result.out;
    EXPECT_TRUE(parse_report(result.out.substr(std::string(c.message).size())).found) << result.out;
  }
}

TEST(TimerEndToEnd, ProgramThatCannotStartGivesTheErrorCodeAndNoReport) {
  // Error 2 is "file not found" both as a Windows error code and as Linux's ENOENT, so one
  // expected text serves both. Comparing the whole output also shows that no report follows.
  ProcessResult missing = run_timer({"timer_no_such_program_7f3a", "x"});
  ASSERT_TRUE(missing.started);
  EXPECT_EQ(missing.exit_status, kTimerFailureStatus);
  EXPECT_EQ(missing.out, "\nCan't find program. Error code = 2\n");

#ifndef _WIN32
  BlankDirectory directory;
  std::string not_executable = (directory.path / "plain file").string();
  std::filesystem::copy_file(kChild, not_executable);
  // This replaces all permission bits, so nobody may execute the copy, and starting it fails with
  // 13, EACCES. The file exists, which sets this case apart from the missing program above.
  std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ProcessResult denied = run_timer({not_executable, "0", "0", "0"});
  EXPECT_EQ(denied.exit_status, kTimerFailureStatus);
  EXPECT_EQ(denied.out, "\nCan't find program. Error code = 13\n");
#endif
}

TEST(TimerEndToEnd, FiguresArePlausible) {
  constexpr double kBurnSeconds = 0.3;
  constexpr long kTouchMebibytes = 64;
  // The 300 and 64 passed to the child below are these two limits, in milliseconds and MB; change
  // them together.
  ProcessResult result = run_timer({kChild, "0", "300", "64"});
  Report report = parse_report(result.out);
  ASSERT_TRUE(report.found) << result.out;
  EXPECT_GE(report.global, kBurnSeconds) << result.out;
  ASSERT_TRUE(report.has_physical) << result.out;
  // The checks above hold under Wine too, since elapsed time does not come from the child's
  // counters; those below would compare against 0.
  if (running_under_wine()) {
    // Wine reads another process's CPU times and memory counters from its
    // live Linux process, so once the child has ended they come back as 0.
    std::cout << "under Wine: user time and peak memory of an ended child are not known\n";
    return;
  }
  EXPECT_GE(report.user, kBurnSeconds) << result.out;
  EXPECT_GE(report.process, report.user) << result.out;
  EXPECT_GE(report.physical_mb, kTouchMebibytes) << result.out;
}

#ifdef _WIN32

// Adds the quotes and escapes nothing, which is enough for a path: Windows allows no quote
// character in file names.
std::wstring quoted(const std::string& path) { return L"\"" + utf8_to_wide(path) + L"\""; }

TEST(TimerEndToEnd, BlanksAfterTheNameStillMeanUsage) {
  // The line goes over as one string, because a list of arguments could not express blanks that
  // follow the last one.
  ProcessResult result = run_command_line(quoted(kTimer) + L" \t  ");
  EXPECT_EQ(result.exit_status, 0u);
  EXPECT_NE(without_carriage_returns(result.out).find("\nUsage: timer program"), std::string::npos) << result.out;
}

TEST(TimerEndToEnd, EmptyQuotesAreTheChildCommandLine) {
  // Two quotes are not blanks, so they count as a command and the timer tries to start it. The
  // error code is left open: rfind from position 0 only tests how the output begins.
  ProcessResult result = run_command_line(quoted(kTimer) + L" \"\"");
  EXPECT_EQ(result.exit_status, kTimerFailureStatus);
  EXPECT_EQ(without_carriage_returns(result.out).rfind("\nCan't find program. Error code = ", 0), 0u) << result.out;
}

// The child prints its raw command line: everything behind the timer's name
// and the blanks after it must arrive as it was written.
TEST(TimerEndToEnd, ChildCommandLineArrivesUnchanged) {
  BlankDirectory directory;
  // The double blanks, the quotes inside a word, the empty argument, the escaped quotes and the
  // trailing tab would not all survive if the timer split the line and joined it again. The
  // leading 3 0 0 asks for exit status 3 and no work.
  std::wstring child_line = quoted(copy_child_to(directory)) +
                            L"  3 0 0  \"inner  blanks\"  x\"y z\"w \"\" \\\"escaped\\\"  trailing \t ";
  ProcessResult result = run_command_line(quoted(kTimer) + L" \t " + child_line);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, 3u);
  std::string out = without_carriage_returns(result.out);
  std::string expected_start(child_line.begin(), child_line.end());  // plain ASCII
  expected_start.insert(0, 1, '[');
  expected_start += "]\n\nExit code: 3\n";
  EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
  EXPECT_TRUE(parse_report(out.substr(expected_start.size())).found) << out;
}

TEST(TimerEndToEnd, FailedWaitGivesItsErrorAndNoReport) {
  // Error 6 is ERROR_INVALID_HANDLE. The child is given no text to print, so the message has to be
  // the entire output.
  ProcessResult result = run_program({native_path(FAILING_WAIT_TIMER_PATH), kChild, "0", "0", "0"});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, kTimerFailureStatus);
  EXPECT_EQ(result.out, "\nWaitForSingleObject error. Error code = 6\n");
}

// `timer child ... > file`: the child writes through the timer's own standard
// output, so its lines land in the file ahead of the report.
TEST(TimerEndToEnd, ChildOutputReachesTheTimersRedirectedFile) {
  BlankDirectory directory;
  const std::filesystem::path log = directory.path / "timer output.txt";
  // The handle must be inheritable, and CreateProcessW below must be told to inherit handles;
  // without either, the timer could not write to the file.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE file = CreateFileW(log.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  const std::wstring child_line = quoted(kChild) + L" 3 0 0 ready";
  // Not const, because CreateProcessW may write into the command line buffer it is given.
  std::wstring command_line = quoted(kTimer) + L" " + child_line;
  PROCESS_INFORMATION timer{};
  BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &timer);
  // The timer has its own inherited handle by now. Closing this one before the assertion releases
  // it even if the start failed.
  CloseHandle(file);
  ASSERT_TRUE(started) << GetLastError();
  CloseHandle(timer.hThread);
  WaitForSingleObject(timer.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(timer.hProcess, &status);
  CloseHandle(timer.hProcess);
  EXPECT_EQ(status, 3u);

  FILE* in = open_file(log.string(), "rb");
  ASSERT_NE(in, nullptr);
  std::string out;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) out.append(buffer, got);
  std::fclose(in);
  out = without_carriage_returns(out);
  const std::string expected_start = "[" + std::string(child_line.begin(), child_line.end()) + "]\n\nExit code: 3\n";
  EXPECT_EQ(out.substr(0, expected_start.size()), expected_start) << out;
  // substr throws when its start lies beyond the end; the min turns output that is too short into
  // a failed expectation that prints it.
  EXPECT_TRUE(parse_report(out.substr(std::min(expected_start.size(), out.size()))).found) << out;
}

#else

TEST(TimerEndToEnd, ArgumentsArriveUnchanged) {
  BlankDirectory directory;
  // The empty argument and those with blanks at an end would vanish or shrink if they passed
  // through a shell or a joined line. The child prints each in brackets, which makes such blanks
  // visible.
  ProcessResult result =
      run_timer({copy_child_to(directory), "3", "0", "0", "inner  blanks", "with \"quotes\"", "", " lead", "trail \t"});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, 3u);
  const std::string expected_start = "[inner  blanks]\n[with \"quotes\"]\n[]\n[ lead]\n[trail \t]\n\nExit code: 3\n";
  EXPECT_EQ(result.out.substr(0, expected_start.size()), expected_start);
  EXPECT_TRUE(parse_report(result.out.substr(expected_start.size())).found) << result.out;
}

// status is the timer's exit status, or 1000 plus the signal's number if a signal killed the timer
// itself.
struct SignalledRun {
  std::string out;
  unsigned status = 0;
};

// Starts the timer in a process group of its own (a stand-in for the
// terminal's foreground group), with `ignored_at_start` ignored when it is
// not 0, waits until the child has started, then sends `signal_number` to
// the timer alone or to the whole group.
SignalledRun run_and_signal(int signal_number, bool to_group, int ignored_at_start) {
  SignalledRun run;
  int out_pipe[2];
  if (pipe(out_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output becomes the pipe's write end first; then both original descriptors are closed,
  // as the copy at 1 is all the timer needs.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means a new group whose id is the timer's pid. That lets kill(-pid) below reach the
  // timer and its child without hitting this test.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // The child works for 500 ms after it starts, which leaves time for the signal to find it
  // running.
  std::vector<std::string> args{kTimer, kChild, "0", "500", "0", "ready"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // An ignored disposition is inherited through exec: this is how a shell
  // starts a background job, and how nohup starts its command.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Set in the test itself just before the spawn and put back right after it, whether or not the
  // spawn worked, so later cases start from the earlier disposition.
  if (ignored_at_start != 0) sigaction(ignored_at_start, &ignore, &previous);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  if (ignored_at_start != 0) sigaction(ignored_at_start, &previous, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this process held a write end, the read loop below would never see the end of the
  // output.
  close(out_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    ADD_FAILURE() << "cannot start the timer: " << rc;
    return run;
  }

  bool signalled = false;
  char buffer[4096];
  ssize_t got = 0;
  // A read of 0 comes only when the timer and the child have both closed the pipe, so run.out then
  // holds the report as well.
  while ((got = read(out_pipe[0], buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.out.append(buffer, static_cast<size_t>(got));
    // The search covers all output so far, since the line may arrive split over two reads. The
    // flag keeps later reads from sending the signal again.
    if (!signalled && run.out.find("[ready]\n") != std::string::npos) {
      kill(to_group ? -pid : pid, signal_number);
      signalled = true;
    }
  }
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(signalled) << run.out;
  // The offset keeps two endings apart: a timer killed by SIGTERM gives 1015, while one that
  // reports its child's death by SIGTERM exits with 128 + 15 = 143.
  run.status = WIFEXITED(status) ? static_cast<unsigned>(WEXITSTATUS(status)) : 1000u + static_cast<unsigned>(WTERMSIG(status));
  return run;
}

// Interrupt and quit are the terminal's and reach the child with its group;
// terminate and hang-up, often sent to the timer alone, are passed on to it.
// Either way the timer reports the child's end.
TEST(TimerEndToEnd, OutlivesSignalsAndReportsTheChild) {
  struct Case {
    const char* name;
    int signal_number;
    bool to_group;
    int ignored_at_start;
    unsigned status;
    const char* message;
  };
  // A child ended by a signal shows as 128 plus its number: SIGINT is 2, hence 130, and SIGHUP is
  // 1, hence 129. Where 0 is expected, the child ran its 500 ms to the end.
  const Case cases[] = {
      {"Ctrl+C to the group ends the child by SIGINT", SIGINT, true, 0, 128 + SIGINT, "\nExit code: 130\n"},
      {"SIGINT to the timer alone", SIGINT, false, 0, 0, ""},
      {"SIGQUIT to the timer alone", SIGQUIT, false, 0, 0, ""},
      {"SIGINT ignored from the start stays ignored in the child", SIGINT, true, SIGINT, 0, ""},
      {"SIGTERM to the timer alone is passed on", SIGTERM, false, 0, 128 + SIGTERM, "\nExit code: 143\n"},
      {"SIGHUP to the timer alone is passed on", SIGHUP, false, 0, 128 + SIGHUP, "\nExit code: 129\n"},
      {"SIGTERM to the group ends the child once", SIGTERM, true, 0, 128 + SIGTERM, "\nExit code: 143\n"},
      {"SIGHUP ignored from the start (nohup) stays ignored in both", SIGHUP, false, SIGHUP, 0, ""},
  };
  for (const Case& c : cases) {
    SignalledRun run = run_and_signal(c.signal_number, c.to_group, c.ignored_at_start);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
    const std::string expected_start = "[ready]\n" + std::string(c.message);
    EXPECT_EQ(run.out.substr(0, expected_start.size()), expected_start) << c.name;
    EXPECT_TRUE(parse_report(run.out.substr(std::min(expected_start.size(), run.out.size()))).found)
        << c.name << "\n" << run.out;
  }
}

#endif

}  // namespace
