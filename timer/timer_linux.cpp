// timer: runs a program with its arguments as a child process and reports
// the child's exit code, times and peak memory, in the Windows timer's format.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include "timer/report.h"

extern char** environ;

namespace {

constexpr int kSignalExitBase = 128;  // the shell's code for a child ended by a signal
constexpr int kTerminalSignals[] = {SIGINT, SIGQUIT};

uint64_t monotonic_units() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kUnitsPerSecond + static_cast<uint64_t>(now.tv_nsec) / 100;
}

uint64_t timeval_units(const timeval& time) {
  return static_cast<uint64_t>(time.tv_sec) * kUnitsPerSecond + static_cast<uint64_t>(time.tv_usec) * 10;
}

// The timer ignores interrupt and quit so that it outlives a Ctrl+C meant for
// the child. The child gets the default handling back, unless the timer was
// itself started with the signal ignored (a background job): then the child
// keeps ignoring it, as it would have without the timer in between.
void ignore_terminal_signals(sigset_t& restore_in_child) {
  sigemptyset(&restore_in_child);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal_number : kTerminalSignals) {
    struct sigaction previous {};
    sigaction(signal_number, &ignore, &previous);
    if (previous.sa_handler != SIG_IGN) sigaddset(&restore_in_child, signal_number);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    write_usage(stdout);
    return 0;
  }
  // An inherited SIGCHLD set to be ignored would let the kernel reap the
  // child before its status and resource usage can be read.
  signal(SIGCHLD, SIG_DFL);
  sigset_t restore_in_child;
  ignore_terminal_signals(restore_in_child);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &restore_in_child);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // posix_spawnp reports every failure before the program runs (not found,
  // not executable, a failed set-up step in the child) as its result, and
  // reaps such a child itself.
  uint64_t start = monotonic_units();
  pid_t pid = 0;
  int spawn_error = posix_spawnp(&pid, argv[1], nullptr, &attributes, argv + 1, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawn_error != 0) {
    write_start_failure(stdout, spawn_error);
    return kFailureStatus;
  }

  int wait_status = 0;
  rusage usage{};
  pid_t reaped = 0;
  do {
    reaped = wait4(pid, &wait_status, 0, &usage);
  } while (reaped < 0 && errno == EINTR);
  uint64_t global_time = monotonic_units() - start;

  TimerFigures figures;
  figures.fallback_global_time = global_time;
  int status = kFailureStatus;
  if (reaped == pid) {
    uint32_t exit_code = WIFSIGNALED(wait_status) ? static_cast<uint32_t>(kSignalExitBase + WTERMSIG(wait_status))
                                                  : static_cast<uint32_t>(WEXITSTATUS(wait_status));
    status = static_cast<int>(exit_code);
    if (exit_code != 0) write_exit_code(stdout, exit_code);
    figures.times_read = true;
    figures.kernel_time = timeval_units(usage.ru_stime);
    figures.user_time = timeval_units(usage.ru_utime);
    figures.global_time = global_time;
    // Linux keeps the peak resident set of a reaped child (in KiB) but no
    // peak commit figure, so there is no virtual memory field.
    figures.physical_memory_read = true;
    figures.peak_physical_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  } else {
    write_exit_code_error(stdout);
  }
  write_report(stdout, figures);
  return status;
}
