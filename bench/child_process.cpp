/*
 * Runs the program again as a child tied to its parent by two pipes. The parent starts it, sends
 * single bytes down one pipe, reads lines from the other until they end, then finishes it, which
 * closes both pipes before reaping.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

bool start_child(const std::vector<std::string>& args, CpuShare cpus, ChildProcess* child) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cpus.count > 0) {
    cpu_set_t own;
    CPU_ZERO(&own);
    sched_getaffinity(0, sizeof own, &own);
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE && seen < cpus.first + cpus.count; ++cpu) {
      if (!CPU_ISSET(cpu, &own)) continue;
      // With own processors 2, 3, 6, 7, first 1 and count 2, this skips 2 and sets 3 and 6.
      if (seen++ >= cpus.first) CPU_SET(cpu, &set);
    }
    if (CPU_COUNT(&set) == 0) return false;  // the parent has no such processors
  }
  int control[2], results[2];
  // Close-on-exec keeps these ends out of other children; the dup2 copies lack the flag and
  // survive exec.
  if (pipe2(control, O_CLOEXEC) != 0) return false;
  if (pipe2(results, O_CLOEXEC) != 0) {
    close(control[0]);
    close(control[1]);
    return false;
  }
  // Built before the fork, since the child may not allocate.
  std::vector<char*> argv;
  static char self[] = "/proc/self/exe";
  argv.push_back(self);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(control[0], 0) < 0 || dup2(null_fd, 1) < 0 || dup2(results[1], kChildResultFd) < 0)
      _exit(127);
    if (cpus.count > 0) sched_setaffinity(0, sizeof set, &set);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held the write end of results, its reads would never reach end of file.
  close(control[0]);
  close(results[1]);
  if (pid < 0) {
    close(control[1]);
    close(results[0]);
    return false;
  }
  child->pid = pid;
  child->control = control[1];
  child->results = fdopen(results[0], "r");
  return child->results != nullptr;
}

bool read_child_line(ChildProcess& child, std::string* line) {
  line->clear();
  for (int c; (c = std::fgetc(child.results)) != EOF;) {
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  return false;
}

void signal_child(ChildProcess& child, char byte) {
  if (child.control >= 0 && write(child.control, &byte, 1) != 1) {
    // A child that has gone already ends with its own status.
  }
}

bool finish_child(ChildProcess& child) {
  // Closed before the wait, so a child blocked reading its input sees end of file.
  if (child.control >= 0) close(child.control);
  if (child.results != nullptr) std::fclose(child.results);
  child.control = -1;
  child.results = nullptr;
  int status = 0;
  if (child.pid <= 0 || waitpid(child.pid, &status, 0) != child.pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
