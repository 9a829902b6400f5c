/*
 * Creates, empties and deletes temporary directories through the Win32 API, taking UTF-8 paths and
 * converting them to wide strings for the calls. It can also delete one directory from a console
 * control handler. The names for that handler are shared between threads, so they are read and
 * changed under cleanup_lock, and cleanup_armed tells whether they still stand for something to
 * delete. clean_up_on_interrupt must come first, since it creates the lock.
 */
#include "lib/platform/scratch_dir.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "lib/platform/file_io.h"

namespace {

// Tries this many names before giving up: each is new unless another
// program made the same one between our name and our CreateDirectoryW.
constexpr int kNameAttempts = 100;

// System messages end in a full stop and a line break; these are trimmed so that the text fits
// inside a longer message.
std::string system_error_text(DWORD error) {
  char text[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof text, nullptr) == 0)
    return "Windows error " + std::to_string(error);
  std::string out = text;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out;
}

}  // namespace

std::string system_temp_dir() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  // A length above the buffer's size is the size needed, and the buffer then holds no path. The
  // loop below stops at three characters, so the root "C:\" keeps its separator.
  std::string dir = length == 0 || length > MAX_PATH + 1 ? std::string(".") : wide_to_utf8(buffer);
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

bool make_scratch_dir(const std::string& parent, const std::string& prefix, std::string& path, std::string& reason) {
  const std::string base = (parent.empty() ? std::string(".") : parent) + "\\" + prefix;
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char part[40];
    // The ticks are read once, so within one call only the last number differs: "4312-1a2b3c-0",
    // then "4312-1a2b3c-1".
    std::snprintf(part, sizeof part, "%lu-%llx-%d", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long long>(ticks.QuadPart), attempt);
    const std::string candidate = base + part;
    if (CreateDirectoryW(utf8_to_wide(candidate).c_str(), nullptr)) {
      path = candidate;
      return true;
    }
    error = GetLastError();
    // Only a name already taken is worth another try; a missing parent or denied access would fail
    // the same way again.
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  reason = system_error_text(error);
  return false;
}

bool remove_scratch_dir(const std::string& path) {
  const std::wstring dir = utf8_to_wide(path);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    // The search handle is closed before anything is deleted, since an open one can keep the
    // directory from going away. DeleteFileW does not delete a subdirectory, so RemoveDirectoryW
    // then fails.
    std::vector<std::wstring> names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : names) DeleteFileW((dir + L"\\" + name).c_str());
  }
  return RemoveDirectoryW(dir.c_str()) != 0;
}

namespace {

// The console's control handler runs on a thread of its own; the lock keeps
// it from reading the names while they change.
CRITICAL_SECTION cleanup_lock;
// Lets later calls reuse the critical section, which must be initialised only once.
bool cleanup_lock_made = false;
bool cleanup_armed = false;
std::wstring cleanup_dir, cleanup_file;
size_t cleanup_max_files = 0;

BOOL WINAPI remove_and_stop(DWORD) {
  EnterCriticalSection(&cleanup_lock);
  if (cleanup_armed) {
    // cleanup_max_files is an upper bound: deleting a number that was never written just fails,
    // and the loop goes on.
    for (size_t i = 0; i < cleanup_max_files; ++i) DeleteFileW((cleanup_file + std::to_wstring(i)).c_str());
    RemoveDirectoryW(cleanup_dir.c_str());
    cleanup_armed = false;
  }
  LeaveCriticalSection(&cleanup_lock);
  return FALSE;  // the default handler then ends the process
}

}  // namespace

void clean_up_on_interrupt(const std::string& dir, const std::string& file_prefix, size_t max_files) {
  if (!cleanup_lock_made) {
    InitializeCriticalSection(&cleanup_lock);
    cleanup_lock_made = true;
  }
  EnterCriticalSection(&cleanup_lock);
  cleanup_dir = utf8_to_wide(dir);
  cleanup_file = utf8_to_wide(dir + "\\" + file_prefix);
  cleanup_max_files = max_files;
  cleanup_armed = true;
  LeaveCriticalSection(&cleanup_lock);
  SetConsoleCtrlHandler(remove_and_stop, TRUE);
}

void forget_interrupt_cleanup() {
  if (!cleanup_lock_made) return;
  SetConsoleCtrlHandler(remove_and_stop, FALSE);
  EnterCriticalSection(&cleanup_lock);
  // A handler already deleting holds the lock, so this waits for it to finish; one that gets the
  // lock later finds nothing armed.
  cleanup_armed = false;
  LeaveCriticalSection(&cleanup_lock);
}
