#include "lib/platform/platform.h"

#include <windows.h>

namespace {
CRITICAL_SECTION g_output_lock;
CRITICAL_SECTION g_record_lock;

// Large pages need SeLockMemoryPrivilege, which a token holds (when the user
// has the "Lock pages in memory" right) but never has enabled at start.
// Returns false when the right is not granted: AdjustTokenPrivileges then
// succeeds but reports ERROR_NOT_ALL_ASSIGNED.
bool enable_lock_memory_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                 AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                 GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return enabled;
}

}  // namespace

bool start_thread(ThreadRoutine routine, void* parameter, ThreadHandle* handle) {
  HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
  if (thread == nullptr) return false;
  handle->value = reinterpret_cast<uintptr_t>(thread);
  return true;
}

bool wait_for_all_threads(const ThreadHandle* handles, int count) {
  HANDLE native[MAXIMUM_WAIT_OBJECTS];
  if (count <= 0 || count > MAXIMUM_WAIT_OBJECTS) return false;
  for (int i = 0; i < count; ++i) native[i] = reinterpret_cast<HANDLE>(handles[i].value);
  DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count), native, TRUE, INFINITE);
  return result < WAIT_OBJECT_0 + static_cast<DWORD>(count);
}

int usable_processor_count() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0) return 1;
  return __builtin_popcountll(static_cast<unsigned long long>(process_mask));
}

void output_lock_init() { InitializeCriticalSection(&g_output_lock); }
void output_lock_enter() { EnterCriticalSection(&g_output_lock); }
void output_lock_leave() { LeaveCriticalSection(&g_output_lock); }

void record_lock_init() { InitializeCriticalSection(&g_record_lock); }
void record_lock_enter() { EnterCriticalSection(&g_record_lock); }
void record_lock_leave() { LeaveCriticalSection(&g_record_lock); }

void* reserve_table_memory(size_t bytes) {
  // Large pages only: ordinary pages give nothing the heap blocks do not.
  // Without the privilege the heap blocks are used, quietly.
  const SIZE_T large_page = GetLargePageMinimum();
  if (large_page == 0 || bytes % large_page != 0 || !enable_lock_memory_privilege()) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
}

void release_table_memory(void* start, size_t) { VirtualFree(start, 0, MEM_RELEASE); }

void fail_writes_to_closed_pipes() {}

void exit_process_now(int status) { ExitProcess(static_cast<UINT>(status)); }
