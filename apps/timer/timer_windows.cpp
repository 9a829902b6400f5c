// timer.exe: runs the command line behind its own name as a child process and
// reports the child's exit code, times and peak memory.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>
#include <stdlib.h>

#include "apps/timer/time_report.h"

namespace {

using MemoryQuery = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);

// Ctrl+C and Ctrl+Break go to the child as well, which reacts by its own
// rules; the timer only has to survive them to report on the child.
BOOL WINAPI console_ctrl_handler(DWORD) { return TRUE; }

uint64_t filetime_units(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Systems before Windows 7 have the query only in Psapi.dll, which then stays
// loaded until the timer ends.
MemoryQuery find_memory_query() {
  FARPROC query = nullptr;
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) query = GetProcAddress(kernel, "K32GetProcessMemoryInfo");
  if (query == nullptr) {
    if (HMODULE psapi = LoadLibraryW(L"Psapi.dll")) query = GetProcAddress(psapi, "GetProcessMemoryInfo");
  }
  // Through a function type without arguments: GCC accepts that cast from
  // FARPROC without a warning.
  return reinterpret_cast<MemoryQuery>(reinterpret_cast<void (*)()>(query));
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The design's child got no standard handles and inherited nothing, so on a
// real console a child of a redirected timer wrote to the console window
// (or nowhere) instead of the timer's file or pipe. The child is given the
// timer's three standard handles instead, and inherits exactly those: a
// handle list keeps every other inheritable handle of the timer out of it.
struct ChildStart {
  STARTUPINFOEXW startup;
  HANDLE inherited[3];
  BOOL inherit_handles;
  DWORD creation_flags;
};

// Fills `start`. When the handle list cannot be made (or the timer has no
// standard handles), the child is started as the design has it: a cleared
// STARTUPINFOW, no standard handles, nothing inherited.
void prepare_child_start(ChildStart* start) {
  ZeroMemory(start, sizeof *start);
  start->startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  const HANDLE standard[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                              GetStdHandle(STD_ERROR_HANDLE)};
  DWORD count = 0;
  for (HANDLE handle : standard) {
    bool listed = !usable(handle);
    for (DWORD i = 0; i < count && !listed; ++i) listed = start->inherited[i] == handle;
    // A handle in the list must be inheritable; one that cannot be made so
    // (an old console's pseudo handle) still reaches the child as a standard
    // handle, which the console resolves on its own.
    if (!listed && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
      start->inherited[count++] = handle;
  }
  if (count == 0) return;
  SIZE_T bytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
  auto* attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(bytes));
  if (attributes == nullptr) return;
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &bytes)) {
    free(attributes);
    return;
  }
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, start->inherited,
                                 count * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attributes);
    free(attributes);
    return;
  }
  start->startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
  start->startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start->startup.StartupInfo.hStdInput = standard[0];
  start->startup.StartupInfo.hStdOutput = standard[1];
  start->startup.StartupInfo.hStdError = standard[2];
  start->startup.lpAttributeList = attributes;
  start->inherit_handles = TRUE;
  start->creation_flags = EXTENDED_STARTUPINFO_PRESENT;  // still no new console, no new group
}

void release_child_start(ChildStart* start) {
  if (start->startup.lpAttributeList == nullptr) return;
  DeleteProcThreadAttributeList(start->startup.lpAttributeList);
  free(start->startup.lpAttributeList);
}

#ifdef TIMER_TEST_FAILING_WAIT
// The timer tests' build: the wait fails as on a handle that cannot be waited on.
DWORD wait_for_child(HANDLE) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}
#else
DWORD wait_for_child(HANDLE process) { return WaitForSingleObject(process, INFINITE); }
#endif

}  // namespace

// The start-up code's argument count tells whether anything follows the
// timer's name; the child command line itself comes unsplit from the system.
int main(int argc, char**) {
  // The report's bytes are the same as the Linux build's: "\n", not "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 1) {
    write_usage(stdout);
    return 0;
  }
  SetConsoleCtrlHandler(console_ctrl_handler, TRUE);

  // CreateProcessW may write into its command line, so it gets a copy.
  const wchar_t* child_line = child_command_line(GetCommandLineW());
  auto* command_line = static_cast<wchar_t*>(malloc((static_cast<size_t>(lstrlenW(child_line)) + 1) * sizeof(wchar_t)));
  if (command_line == nullptr) return kFailureStatus;
  lstrcpyW(command_line, child_line);

  ChildStart start;
  prepare_child_start(&start);
  PROCESS_INFORMATION child{};
  DWORD start_tick = GetTickCount();
  const BOOL started = CreateProcessW(nullptr, command_line, nullptr, nullptr, start.inherit_handles,
                                      start.creation_flags, nullptr, nullptr, &start.startup.StartupInfo, &child);
  const DWORD start_error = GetLastError();
  release_child_start(&start);
  if (!started) {
    write_start_failure(stdout, static_cast<int>(start_error));
    return kFailureStatus;
  }
  CloseHandle(child.hThread);
  // A failed wait leaves a child that may still run: its times and its exit
  // code (STILL_ACTIVE) are not its own, so there is no report.
  if (wait_for_child(child.hProcess) != WAIT_OBJECT_0) {
    write_wait_error(stdout, static_cast<int>(GetLastError()));
    CloseHandle(child.hProcess);
    return kFailureStatus;
  }

  TimerFigures figures;
  FILETIME creation, exit, kernel, user;
  figures.times_read = GetProcessTimes(child.hProcess, &creation, &exit, &kernel, &user) != 0;
  // Unsigned 32-bit difference: absorbs one wrap of the millisecond counter.
  DWORD elapsed_ticks = GetTickCount() - start_tick;
  figures.fallback_global_time = uint64_t{elapsed_ticks} * kUnitsPerMillisecond;
  if (figures.times_read) {
    figures.kernel_time = filetime_units(kernel);
    figures.user_time = filetime_units(user);
    figures.global_time = filetime_units(exit) - filetime_units(creation);
  }

  int status = kFailureStatus;
  DWORD exit_code = 0;
  if (GetExitCodeProcess(child.hProcess, &exit_code)) {
    status = static_cast<int>(exit_code);
    if (exit_code != 0) write_exit_code(stdout, exit_code);
  } else {
    write_exit_code_error(stdout);
  }

  PROCESS_MEMORY_COUNTERS memory{};
  MemoryQuery query = find_memory_query();
  bool memory_read = query != nullptr && query(child.hProcess, &memory, sizeof memory) != 0;
  figures.virtual_memory_read = memory_read;
  figures.physical_memory_read = memory_read;
  figures.peak_virtual_bytes = memory.PeakPagefileUsage;
  figures.peak_physical_bytes = memory.PeakWorkingSetSize;
  CloseHandle(child.hProcess);

  write_time_report(stdout, figures);
  return status;
}
