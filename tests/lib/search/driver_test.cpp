// Whole searches over a 24-bit key, run as programs: the real driver with the
// full 1.5 GiB table, eight workers, a hash that collides often.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "lib/search/search.h"
#include "testkit/support/subprocess.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#else
#include <windows.h>

#include "lib/platform/file_io.h"
#endif

namespace {

TEST(Driver, WholeSearchRunsToAllDone) {
  ProcessResult r = run_program({native_path(DRIVER_TEST_SEARCH_PATH)});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0u);
  ASSERT_FALSE(r.out.empty());
  ASSERT_EQ(r.out.back(), '\n');
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "all done");
  EXPECT_NE(lines.front(), "all done") << "the first line is a worker's";

  const std::regex progress(R"(count 2\^\^(\d+), covered 2\^\^(\d+) key pairs \(thread (\d)\))");
  const std::regex collision(R"(Keys being hashed (\d+); Number of Collisions: (\d+) \.\.\.)");
  std::map<int, std::vector<int>> exponents;  // per thread, in output order
  std::set<long long> numbers;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, progress)) {
      exponents[std::stoi(m[3])].push_back(std::stoi(m[1]));
    } else if (std::regex_match(lines[i], m, collision)) {
      EXPECT_EQ(std::stoll(m[1]) % 8, 0) << lines[i];
      EXPECT_TRUE(numbers.insert(std::stoll(m[2])).second) << "collision number repeated: " << lines[i];
    } else {
      ADD_FAILURE() << "line " << i << " is not a searcher line: " << lines[i];
    }
  }
  // Every worker counts 55,454 keys from its index: lines for 2^3 .. 2^15.
  ASSERT_EQ(exponents.size(), 8u);
  for (const auto& [thread, fs] : exponents) {
    std::vector<int> expected;
    for (int f = 3; f <= 15; ++f) expected.push_back(f);
    EXPECT_EQ(fs, expected) << "thread " << thread;
  }
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), static_cast<long long>(numbers.size())) << "no collision number left out";
}

TEST(Driver, FailedBlockAllocationsAreReportedAndNoWorkerRuns) {
  ProcessResult r = run_program({native_path(DRIVER_TEST_FAILING_ALLOCATION_PATH)});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "could not malloc\ncould not malloc\n");
  EXPECT_EQ(r.exit_status, 1u);
}

// A worker that cannot be started ends the search: one line that says so,
// status 1, and no line after it (the workers already running are stopped
// with the process).
void expect_ends_at_failed_thread_start(const std::string& out, unsigned status, int started_workers) {
  EXPECT_EQ(status, 1u) << out;
  std::vector<std::string> lines = split_lines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "could not start thread");
  const std::regex worker_line(R"((count 2\^\^\d+, covered 2\^\^\d+ key pairs \(thread (\d)\))|)"
                               R"((Keys being hashed \d+; Number of Collisions: \d+ \.\.\.))");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, worker_line)) << "line " << i << ": " << lines[i];
    if (m[2].matched) {
      EXPECT_LT(std::stoi(m[2]), started_workers) << lines[i];
    }
  }
}

TEST(Driver, WorkerThatCannotStartEndsTheSearchWithOneLine) {
  ProcessResult r = run_program({native_path(DRIVER_TEST_FAILING_THREAD_START_PATH)});
  ASSERT_TRUE(r.started);
  expect_ends_at_failed_thread_start(r.out, r.exit_status, 3);
  EXPECT_EQ(r.err, "");
}

#ifndef _WIN32

// How the searcher's standard output is connected in a run below.
enum class Output { kFile, kDevFull, kPipeWithoutReader };

struct LimitedRun {
  unsigned status = 0;  // exit code, or 128 + signal
  std::string out;      // kFile only
  std::string err;
};

std::string read_all(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

// Runs `path` with its standard output as given and, when address_limit is
// not zero, that RLIMIT_AS and the usual 8 MiB RLIMIT_STACK (which sets the
// size of a thread's stack).
LimitedRun run_with(const char* path, Output output, rlim_t address_limit = 0) {
  LimitedRun run;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  int no_reader[2] = {-1, -1};
  if (out == nullptr || err == nullptr || pipe(no_reader) != 0) {
    ADD_FAILURE() << "no temporary files or pipe";
    return run;
  }
  close(no_reader[0]);  // before the start: no line can ever be read
  pid_t pid = fork();
  if (pid == 0) {
    int out_fd = output == Output::kFile ? fileno(out)
                 : output == Output::kDevFull ? open("/dev/full", O_WRONLY)
                                              : no_reader[1];
    dup2(out_fd, 1);
    dup2(fileno(err), 2);
    if (address_limit != 0) {
      const rlimit stack{8u << 20, 8u << 20}, address{address_limit, address_limit};
      setrlimit(RLIMIT_STACK, &stack);
      setrlimit(RLIMIT_AS, &address);
    }
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(no_reader[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? static_cast<unsigned>(WEXITSTATUS(status)) : 128u + static_cast<unsigned>(WTERMSIG(status));
  run.out = read_all(out);
  run.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers' shadow memory cannot live under RLIMIT_AS
#else
constexpr bool kSanitized = false;
#endif

// The real thread start under `ulimit -v`: room for the table and the
// program, not for eight 8 MiB stacks.
TEST(Driver, AddressLimitThatFitsTheTableButNotTheStacksEndsAtAThreadStart) {
  if (kSanitized) {
    GTEST_SKIP() << "RLIMIT_AS and sanitizers do not mix";
  }
  constexpr rlim_t kRoomBesideTable = 32u << 20;
  LimitedRun run = run_with(DRIVER_TEST_SEARCH_PATH, Output::kFile, kTableBytes + kRoomBesideTable);
  EXPECT_EQ(run.out.find("could not malloc"), std::string::npos) << "the table must fit:\n" << run.out;
  expect_ends_at_failed_thread_start(run.out, run.status, kThreadCount);
  EXPECT_EQ(run.err, "");
}

// Output that cannot be written stops the search at its first line: a
// message on standard error and status 3, not days of lost lines or a
// silent death by SIGPIPE.
TEST(Driver, UnwritableOutputStopsTheSearchWithStatus3) {
  struct Case {
    Output output;
    const char* reason;
  };
  for (const Case& c : {Case{Output::kDevFull, "No space left on device"}, Case{Output::kPipeWithoutReader, "Broken pipe"}}) {
    LimitedRun run = run_with(DRIVER_TEST_SEARCH_PATH, c.output);
    EXPECT_EQ(run.status, static_cast<unsigned>(kExitOutputFailure)) << c.reason;
    EXPECT_EQ(run.err, "could not write standard output (" + std::string(c.reason) + "): search stopped\n");
  }
}

#else

// The Windows build: a pipe whose reader has gone before the start.
TEST(Driver, OutputToAClosedPipeStopsTheSearchWithStatus3) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE pipe_read = nullptr, pipe_write = nullptr, err_read = nullptr, err_write = nullptr;
  ASSERT_TRUE(CreatePipe(&pipe_read, &pipe_write, &inheritable, 0));
  ASSERT_TRUE(CreatePipe(&err_read, &err_write, &inheritable, 0));
  CloseHandle(pipe_read);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = pipe_write;
  startup.hStdError = err_write;
  std::wstring command_line = L"\"" + utf8_to_wide(native_path(DRIVER_TEST_SEARCH_PATH)) + L"\"";
  PROCESS_INFORMATION child{};
  BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  CloseHandle(pipe_write);
  CloseHandle(err_write);
  ASSERT_TRUE(started) << GetLastError();
  CloseHandle(child.hThread);
  std::string err;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(err_read, buffer, sizeof buffer, &got, nullptr) && got > 0) err.append(buffer, got);
  CloseHandle(err_read);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  EXPECT_EQ(status, static_cast<DWORD>(kExitOutputFailure));
  std::erase(err, '\r');  // standard error stays in text mode
  EXPECT_TRUE(std::regex_match(err, std::regex(R"(could not write standard output \([^)\n]+\): search stopped\n)"))) << err;
}

#endif

}  // namespace
