// timer.exe: runs the command line behind its own name as a child process and
// reports the child's exit code, times and peak memory.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>
#include <stdlib.h>

#include "timer/report.h"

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

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  DWORD start_tick = GetTickCount();
  if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
    write_start_failure(stdout, static_cast<int>(GetLastError()));
    return kFailureStatus;
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);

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

  write_report(stdout, figures);
  return status;
}
