// The timer tests' child: timer_child EXIT_CODE BURN_MS TOUCH_MIB [WORDS...]
// Burns BURN_MS of its own user time, touches TOUCH_MIB MiB, and, when words
// follow, prints what it was started with (on Windows its raw command line,
// elsewhere each word in brackets) before the work, then exits with
// EXIT_CODE (parsed as C does, so 0xFFFFFFFF works).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// Gives up after this long so that a clock that never advances cannot hang a test.
constexpr auto kBurnWallLimit = std::chrono::seconds(60);
constexpr size_t kPageBytes = 4096;

double user_seconds() {
#ifdef _WIN32
  FILETIME creation, exit, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0;
  return static_cast<double>((static_cast<uint64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime) / 1e7;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
#endif
}

void print_start(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  const wchar_t* line = GetCommandLineW();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> text(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), bytes, nullptr, nullptr);
  std::printf("[%s]\n", text.data());
#else
  for (int i = 4; i < argc; ++i) std::printf("[%s]\n", argv[i]);
#endif
  std::fflush(stdout);
}

// volatile: each page must really be written for the resident set to grow.
void touch(size_t mebibytes) {
  size_t bytes = mebibytes << 20;
  auto* memory = static_cast<volatile char*>(std::malloc(bytes));
  if (memory == nullptr) std::exit(100);
  for (size_t at = 0; at < bytes; at += kPageBytes) memory[at] = 1;
  std::free(const_cast<char*>(memory));
}

void burn(double seconds) {
  auto start = std::chrono::steady_clock::now();
  volatile uint64_t sink = 1;
  while (user_seconds() < seconds && std::chrono::steady_clock::now() - start < kBurnWallLimit)
    for (int i = 0; i < 100000; ++i) sink = sink * 6364136223846793005u + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("usage: timer_child EXIT_CODE BURN_MS TOUCH_MIB [WORDS...]\n");
    return 101;
  }
  if (argc > 4) print_start(argc, argv);
  touch(std::strtoul(argv[3], nullptr, 0));
  burn(static_cast<double>(std::strtoul(argv[2], nullptr, 0)) / 1000);
  return static_cast<int>(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)));
}
