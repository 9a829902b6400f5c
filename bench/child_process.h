// bench_search's own child processes (Linux): the benchmark started again
// with a child mode's arguments, its standard output on /dev/null (the
// searchers' lines go there), its standard input a control pipe from the
// parent and descriptor 3 a pipe of result lines back to it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

// The descriptor a child writes its result lines to.
inline constexpr int kChildResultFd = 3;

struct ChildProcess {
  pid_t pid = -1;
  int control = -1;                // the child's standard input
  std::FILE* results = nullptr;    // the child's descriptor 3
};

// Processors first .. first + count - 1 of the parent's own set, counted in
// its order; a count of 0 is the whole set.
struct CpuShare {
  int first = 0;
  int count = 0;
};

// Starts /proc/self/exe with `args` (argv[1] on), held to `cpus` of the
// parent's processors (as a Slurm task is held to the CPUs it was given).
bool start_child(const std::vector<std::string>& args, CpuShare cpus, ChildProcess* child);

// The child's next result line, without its newline; false at its end of output.
bool read_child_line(ChildProcess& child, std::string* line);

// One byte on the child's standard input (a go, a stop).
void signal_child(ChildProcess& child, char byte);

// Closes both pipes and waits for the child; returns whether it exited with 0.
bool finish_child(ChildProcess& child);
