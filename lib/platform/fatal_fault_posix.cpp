#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <iterator>

#include "lib/platform/fatal_fault.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr const char* kSignalNames[] = {"SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGABRT"};
static_assert(std::size(kFatalSignals) == std::size(kSignalNames));

// The library's executable segments; a shared object has one or two.
constexpr size_t kMaxCodeRanges = 8;
struct CodeRange {
  uintptr_t begin, end;
};

// How long a thread that faults while another writes the line waits for it
// (its own fault would end the process and cut the line off): far longer
// than one write takes, and still bounded.
constexpr uint64_t kMaxWaitSpins = uint64_t{1} << 30;

// Written before the handlers are installed, only read by them: the code
// ranges, and each signal's line for a fault in the library and elsewhere.
CodeRange g_code[kMaxCodeRanges];
size_t g_code_count = 0;
std::string g_in_library[std::size(kFatalSignals)], g_elsewhere[std::size(kFatalSignals)];
struct sigaction g_previous[std::size(kFatalSignals)];
// Taken by the first thread that faults; set once it has written the line.
std::atomic_flag g_reported = ATOMIC_FLAG_INIT;
std::atomic<bool> g_line_written{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

void write_all(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

uintptr_t faulting_instruction(const void* context) {
#if defined(__x86_64__)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
  (void)context;
  return 0;
#endif
}

bool in_library_code(uintptr_t address) {
  for (size_t i = 0; i < g_code_count; ++i)
    if (g_code[i].begin <= address && address < g_code[i].end) return true;
  return false;
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
  size_t which = 0;
  while (kFatalSignals[which] != signal) ++which;
  if (!g_reported.test_and_set()) {
    // One write: no other output can come between its parts.
    const std::string& line =
        in_library_code(faulting_instruction(context)) ? g_in_library[which] : g_elsewhere[which];
    write_all(line.data(), line.size());
    g_line_written.store(true);
  } else {
    for (uint64_t spins = 0; !g_line_written.load() && spins < kMaxWaitSpins; ++spins) {
    }
  }
  sigaction(signal, &g_previous[which], nullptr);
  // A fault of an instruction comes again when the handler returns, now to
  // the handler before; a signal that was sent (abort's) is sent again, and
  // arrives as soon as this handler returns.
  if (info->si_code <= 0) raise(signal);
}

// The loaded object whose base is *data (the library's, from its link map).
int collect_code_ranges(dl_phdr_info* object, size_t, void* data) {
  if (object->dlpi_addr != *static_cast<const uintptr_t*>(data)) return 0;
  for (int i = 0; i < object->dlpi_phnum && g_code_count < kMaxCodeRanges; ++i) {
    const ElfW(Phdr)& segment = object->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
    g_code[g_code_count++] = {begin, begin + segment.p_memsz};
  }
  return 1;
}

}  // namespace

void report_fatal_faults(const SharedLibrary& library, const std::string& in_library, const std::string& elsewhere) {
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    g_in_library[i] = kSignalNames[i] + in_library;
    g_elsewhere[i] = kSignalNames[i] + elsewhere;
  }
  g_code_count = 0;
  link_map* map = nullptr;
  if (dlinfo(library.handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
    uintptr_t base = static_cast<uintptr_t>(map->l_addr);
    dl_iterate_phdr(collect_code_ranges, &base);
  }
  static bool installed = false;
  if (installed) return;  // the handlers before ours stay the ones it hands on to
  installed = true;
  struct sigaction action = {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &action, &g_previous[i]);
}
