/*
 * Runs a child process over three pipes from a single thread. spawn starts it and hands back the
 * parent's pipe ends, pump moves input and output with poll, and the caller then reaps the child
 * and decodes its status. run_program pumps until both outputs close, while run_until may stop
 * earlier and so has to kill the child and close what pump left open.
 */
#include "testkit/support/subprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The parent's ends of the pipes; -1 stands for one that is closed, which pump and close_all rely
// on so as not to close a descriptor twice.
struct Spawned {
  pid_t pid = -1;
  int in_fd = -1, out_fd = -1, err_fd = -1;
};

bool spawn(const std::vector<std::string>& args, Spawned& child) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The child must not keep the pipe ends themselves: holding the write end of its own input, it
  // would never see that input end.
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  // The pointers reach into `args`, which outlives the call; posix_spawn wants char* but does not
  // change the text.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // argv[0] is taken as a path, with no search through PATH.
  int rc = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends, or its reads would never report the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  child.in_fd = in_pipe[1];
  child.out_fd = out_pipe[0];
  child.err_fd = err_pipe[0];
  if (rc != 0) {
    close(child.in_fd);
    close(child.out_fd);
    close(child.err_fd);
    return false;
  }
  return true;
}

// An exit code passes through as it is, and a signal is added to 128: a child killed by SIGKILL,
// 9, gives 137.
unsigned decode_status(int status) {
  if (WIFEXITED(status)) return static_cast<unsigned>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<unsigned>(WTERMSIG(status));
  return 255u;
}

// Pumps input in and output out until both output pipes close, the deadline
// passes or `has_come` (when given) holds for the standard output so far.
void pump(Spawned& child, const std::string& input, ProcessResult& result,
          std::chrono::steady_clock::time_point deadline, const OutputCheck* has_come) {
  size_t written = 0;
  // With nothing to feed, the input is closed at once, so a child that reads it sees its end and
  // does not wait.
  if (input.empty()) {
    close(child.in_fd);
    child.in_fd = -1;
  }
  while (child.out_fd >= 0 || child.err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (child.out_fd >= 0) fds[n++] = {child.out_fd, POLLIN, 0};
    if (child.err_fd >= 0) fds[n++] = {child.err_fd, POLLIN, 0};
    if (child.in_fd >= 0) fds[n++] = {child.in_fd, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Returns with the child running and descriptors open; run_until cleans up after this.
    if (left.count() <= 0) return;
    int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      // A hang-up or error sets revents too, though only reading or writing was asked for; the
      // read or write below then finds out and closes the descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child.in_fd) {
        ssize_t w = write(child.in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A failed write means that no more input can be delivered, so feeding stops while the
        // outputs are still collected.
        if (w < 0 || written == input.size()) {
          close(child.in_fd);
          child.in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      bool is_out = fds[i].fd == child.out_fd;
      if (got > 0) {
        (is_out ? result.out : result.err).append(buffer, static_cast<size_t>(got));
        // The check gets the whole output so far, not just this chunk, so text split across two
        // reads is still found.
        if (is_out && has_come != nullptr && (*has_come)(result.out)) return;
      } else {
        close(fds[i].fd);
        (is_out ? child.out_fd : child.err_fd) = -1;
      }
    }
  }
  // The child closed both outputs before it took all the input; the rest is dropped.
  if (child.in_fd >= 0) close(child.in_fd);
  child.in_fd = -1;
}

void close_all(Spawned& child) {
  for (int* fd : {&child.in_fd, &child.out_fd, &child.err_fd})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

}  // namespace

std::string native_path(const std::string& build_path) { return build_path; }

ProcessResult run_program(const std::vector<std::string>& args, const std::string& input) {
  // Writing to a child that has closed its input would otherwise kill the test by SIGPIPE;
  // ignored, the write fails and pump sees it. The setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  Spawned child;
  if (!spawn(args, child)) return result;
  result.started = true;
  pump(child, input, result, std::chrono::steady_clock::time_point::max(), nullptr);
  int status = 0;
  // A signal handler may interrupt the wait, which is then simply repeated.
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = decode_status(status);
  return result;
}

ProcessResult run_until(const std::vector<std::string>& args, int longest_milliseconds, const OutputCheck& has_come) {
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  Spawned child;
  if (!spawn(args, child)) return result;
  result.started = true;
  pump(child, "", result, std::chrono::steady_clock::now() + std::chrono::milliseconds(longest_milliseconds), &has_come);
  // The child is not reaped yet, so its pid cannot have passed to another process, even if it has
  // already ended. In that case the status below is its own, not 137.
  kill(child.pid, SIGKILL);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  close_all(child);
  result.exit_status = decode_status(status);
  return result;
}
