#include <windows.h>

#include <atomic>
#include <cstdint>

#include "lib/platform/fatal_fault.h"

namespace {

// How long a thread that faults while another writes the line waits for it
// (the end of the process would cut the line off): far longer than one
// write takes, and still bounded.
constexpr uint64_t kMaxWaitSpins = uint64_t{1} << 30;

// The lines begin with the exception's code, written into them by the first
// thread that faults.
constexpr char kCodePrefix[] = "exception 0x00000000";
constexpr size_t kCodeEnd = sizeof kCodePrefix - 1;

// Written before the filter is installed; only the first thread that faults
// writes the code into them.
HMODULE g_library = nullptr;
std::string g_in_library, g_elsewhere;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;
// Taken by the first thread that faults; set once it has written the line.
std::atomic_flag g_reported = ATOMIC_FLAG_INIT;
std::atomic<bool> g_line_written{false};

void write_error(const char* text, size_t length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
  if (!g_reported.test_and_set()) {
    // The code's module is the allocation its address lies in.
    MEMORY_BASIC_INFORMATION region = {};
    const bool in_library = VirtualQuery(exception->ExceptionRecord->ExceptionAddress, &region, sizeof region) != 0 &&
                            region.AllocationBase == g_library;
    std::string& line = in_library ? g_in_library : g_elsewhere;
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    for (size_t i = 0; i < 8; ++i) line[kCodeEnd - 1 - i] = "0123456789ABCDEF"[(code >> (4 * i)) & 0xF];
    write_error(line.data(), line.size());  // one write: no other output comes between its parts
    g_line_written.store(true);
  } else {
    for (uint64_t spins = 0; !g_line_written.load() && spins < kMaxWaitSpins; ++spins) {
    }
  }
  return g_previous != nullptr ? g_previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void report_fatal_faults(const SharedLibrary& library, const std::string& in_library, const std::string& elsewhere) {
  g_library = static_cast<HMODULE>(library.handle);
  g_in_library = kCodePrefix + in_library;
  g_elsewhere = kCodePrefix + elsewhere;
  static bool installed = false;
  if (installed) return;  // the filter before ours stays the one it hands on to
  installed = true;
  g_previous = SetUnhandledExceptionFilter(on_unhandled_exception);
}
