/*
 * Runs a child process over three pipes, with a thread to read each output, since reads on these
 * pipes block. Arguments are quoted and joined into one command line, start creates the process,
 * and finish reads its exit code once it has ended. collect waits for the child to end by itself;
 * run_until watches a locked, growing copy of the output and terminates the child when the check
 * holds, the output ends or time runs out.
 */
#include "testkit/support/subprocess.h"

#include "lib/platform/file_io.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Quotes one argument so that the runtime's start-up code of the child splits
// it back into exactly the same text.
std::wstring quote_argument(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line. Backslashes
  // alone need none, as they are special only before a quote.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t ch : arg) {
    // Backslashes are held back until the next character shows whether they must be doubled.
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote each backslash is doubled and one more escapes the quote, so one backslash
    // and a quote become three backslashes and a quote. Before other characters they stay as they
    // are.
    if (ch == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(ch);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// Runs on a thread of its own until the pipe's last write end closes, when ReadFile fails. The
// sink has no lock, so it may be read only after the join.
void drain(HANDLE pipe, std::string* sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink->append(buffer, got);
}

// The parent's pipe ends and the process handle. After a successful start the caller has to close
// the pipe ends, and finish closes the process handle.
struct Started {
  PROCESS_INFORMATION info{};
  HANDLE in_write = nullptr, out_read = nullptr, err_read = nullptr;
  DWORD start_error = 0;
};

// With 200 ms before each retry, a start that keeps failing sleeps 400 ms in all.
constexpr int kStartAttempts = 3;

ProcessResult not_started(const Started& child) {
  ProcessResult result;
  result.err = "CreateProcessW failed with error " + std::to_string(child.start_error);
  return result;
}

bool start(const std::wstring& command_line, Started& child) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, out_write, err_write;
  if (!CreatePipe(&in_read, &child.in_write, &inherit, 0)) return false;
  if (!CreatePipe(&child.out_read, &out_write, &inherit, 0)) return false;
  if (!CreatePipe(&child.err_read, &err_write, &inherit, 0)) return false;
  // The pipes were made inheritable for the child's ends; the parent's ends must not be, or the
  // child would hold its own input open and never see it end.
  SetHandleInformation(child.in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child.out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child.err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // Wine has been seen to refuse a start now and then while many tests start
  // processes at once; the programs started here always exist, so a refusal
  // is retried before it counts.
  BOOL ok = FALSE;
  for (int attempt = 0; attempt < kStartAttempts && !ok; ++attempt) {
    if (attempt > 0) Sleep(200);
    // CreateProcessW may write into the command line, so each attempt gets a fresh copy.
    std::wstring writable = command_line;
    ok = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child.info);
    if (!ok) child.start_error = GetLastError();
  }
  // While the parent held these write ends, the reading threads would never see the output end.
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!ok) {
    CloseHandle(child.in_write);
    CloseHandle(child.out_read);
    CloseHandle(child.err_read);
    return false;
  }
  CloseHandle(child.info.hThread);
  return true;
}

// The process must have ended before this call, or the code read would be the one for a process
// still running.
ProcessResult finish(Started& child, ProcessResult result) {
  DWORD code = 0;
  GetExitCodeProcess(child.info.hProcess, &code);
  result.exit_status = code;
  CloseHandle(child.info.hProcess);
  return result;
}

// CreateProcessW gets no separate program name and takes it from the start of this line, so
// args[0] is quoted like the rest and may hold spaces.
std::wstring join_command_line(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& arg : args) {
    if (!line.empty()) line.push_back(L' ');
    line += quote_argument(utf8_to_wide(arg));
  }
  return line;
}

}  // namespace

std::string native_path(const std::string& build_path) {
  // Only a path from the root is changed; a relative one keeps its slashes.
  if (build_path.empty() || build_path[0] != '/') return build_path;
  std::string path = "Z:" + build_path;
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

namespace {

// Feeds the input, collects both outputs until the child ends and reads its status.
ProcessResult collect(Started& child, const std::string& input) {
  ProcessResult result;
  result.started = true;
  // Both readers run before any input is written: a child that prints while it is being fed could
  // otherwise fill an output pipe, stop reading and block both sides.
  std::thread out_reader(drain, child.out_read, &result.out);
  std::thread err_reader(drain, child.err_read, &result.err);
  DWORD written = 0;
  if (!input.empty()) WriteFile(child.in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  // Ends the child's input; one that reads to the end would otherwise keep the wait below from
  // returning.
  CloseHandle(child.in_write);
  WaitForSingleObject(child.info.hProcess, INFINITE);
  // The threads write into `result` and use the pipe handles, so both joins come before the
  // handles are closed and the result is passed on.
  out_reader.join();
  err_reader.join();
  CloseHandle(child.out_read);
  CloseHandle(child.err_read);
  return finish(child, result);
}

// Standard output as it comes, for a test that waits for part of it.
struct GrowingOutput {
  // Guards `text` and `ended`, which the reading thread writes while run_until looks at them.
  std::mutex lock;
  std::condition_variable grew;
  std::string text;
  bool ended = false;
};

void drain_growing(HANDLE pipe, GrowingOutput* sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    const std::lock_guard<std::mutex> hold(sink->lock);
    sink->text.append(buffer, got);
    sink->grew.notify_all();
  }
  // Tells the waiter that no more will come, so a child that ends early does not cost the full
  // wait.
  const std::lock_guard<std::mutex> hold(sink->lock);
  sink->ended = true;
  sink->grew.notify_all();
}

}  // namespace

ProcessResult run_command_line(const std::wstring& command_line, const std::string& input) {
  Started child;
  if (!start(command_line, child)) return not_started(child);
  return collect(child, input);
}

ProcessResult run_program(const std::vector<std::string>& args, const std::string& input) {
  return run_command_line(join_command_line(args), input);
}

ProcessResult run_until(const std::vector<std::string>& args, int longest_milliseconds, const OutputCheck& has_come) {
  Started child;
  if (!start(join_command_line(args), child)) return not_started(child);
  ProcessResult result;
  result.started = true;
  // The child gets no input and sees its end at once.
  CloseHandle(child.in_write);
  GrowingOutput out;
  std::thread out_reader(drain_growing, child.out_read, &out);
  std::thread err_reader(drain, child.err_read, &result.err);
  {
    // This block must end before the joins: the reader needs the lock to finish, and would wait
    // forever if it were still held here.
    std::unique_lock<std::mutex> hold(out.lock);
    // The check runs under the lock on all the text so far, and again after each chunk.
    out.grew.wait_for(hold, std::chrono::milliseconds(longest_milliseconds),
                      [&] { return out.ended || has_come(out.text); });
  }
  // A child stopped here reports exit status 1; one that had already ended keeps its own.
  TerminateProcess(child.info.hProcess, 1);
  WaitForSingleObject(child.info.hProcess, INFINITE);
  out_reader.join();
  err_reader.join();
  CloseHandle(child.out_read);
  CloseHandle(child.err_read);
  // The reader is done, so no lock is needed. The text may go past the part waited for, as the
  // pipe was drained to its end.
  result.out = std::move(out.text);
  return finish(child, result);
}
