// timer: runs a program with its arguments as a child process and reports
// the child's exit code, times and peak memory, in the Windows timer's format.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include "apps/timer/time_report.h"

extern char** environ;

namespace {

constexpr int kSignalExitBase = 128;  // the shell's code for a child ended by a signal
constexpr int kTerminalSignals[] = {SIGINT, SIGQUIT};
// Signals meant to end the timer's job, often sent to the timer alone (kill,
// a batch system, a closed terminal): passed on to the child.
constexpr int kForwardedSignals[] = {SIGTERM, SIGHUP};

// The child that forwarded signals go to; set before they are unblocked.
volatile sig_atomic_t g_child = 0;

void forward_to_child(int signal_number) {
  const int saved = errno;
  if (g_child > 0) kill(static_cast<pid_t>(g_child), signal_number);
  errno = saved;
}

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

sigset_t forwarded_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kForwardedSignals) sigaddset(&set, signal_number);
  return set;
}

// SIGTERM and SIGHUP are caught and passed on, so the timer outlives them,
// waits for the child and reports. They stay blocked until the child's pid
// is known; the child gets them unblocked and at their default (a caught
// signal is reset by exec). One the timer was started with ignored (nohup)
// stays ignored in both. Returns the mask to restore after the spawn.
sigset_t catch_forwarded_signals() {
  const sigset_t forwarded = forwarded_signals();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &forwarded, &previous_mask);
  struct sigaction forward {};
  forward.sa_handler = forward_to_child;
  forward.sa_flags = SA_RESTART;
  sigemptyset(&forward.sa_mask);
  for (int signal_number : kForwardedSignals) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signal_number, &forward, nullptr);
  }
  return previous_mask;
}

// Waits until the child has ended without reaping it, so that its pid cannot
// be reused while a forwarded signal may still be sent to it; then blocks
// forwarding for good and reaps the child with its resource usage.
pid_t wait_for_child(pid_t pid, int* wait_status, rusage* usage) {
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  const sigset_t forwarded = forwarded_signals();
  sigprocmask(SIG_BLOCK, &forwarded, nullptr);
  g_child = 0;
  pid_t reaped = 0;
  do {
    reaped = wait4(pid, wait_status, 0, usage);
  } while (reaped < 0 && errno == EINTR);
  return reaped;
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
  const sigset_t unblocked = catch_forwarded_signals();

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigdefault(&attributes, &restore_in_child);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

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

  // A signal that came while the child was being started is forwarded now.
  g_child = pid;
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);

  int wait_status = 0;
  rusage usage{};
  pid_t reaped = wait_for_child(pid, &wait_status, &usage);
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
  write_time_report(stdout, figures);
  return status;
}
