/*
 * Creates, empties and deletes temporary directories with POSIX calls, and can have a signal
 * handler delete one of them when the process is stopped. The handler works from static buffers
 * that hold one directory at a time. clean_up_on_interrupt fills them before it sets cleanup_armed
 * and installs the handler; forget_interrupt_cleanup restores the saved signal actions before it
 * clears the flag.
 */
#include "lib/platform/scratch_dir.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

std::string system_temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset. The loop below stops at one character, so "/"
  // stays "/".
  std::string dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool make_scratch_dir(const std::string& parent, const std::string& prefix, std::string& path, std::string& reason) {
  std::string pattern = (parent.empty() ? std::string(".") : parent) + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable copy that ends in a null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {  // mode 0700
    reason = std::strerror(errno);
    return false;
  }
  path = name.data();
  return true;
}

bool remove_scratch_dir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    // Names are gathered first and unlinked after closedir, so that the listing is not read while
    // it changes. A subdirectory is not emptied, so it makes rmdir fail and the result false.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) unlink((path + "/" + name).c_str());
  }
  return rmdir(path.c_str()) == 0;
}

namespace {

// What the handler removes: fixed buffers, so that it allocates nothing.
constexpr size_t kMaxCleanupPath = 4096;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
char cleanup_dir[kMaxCleanupPath];
char cleanup_file[kMaxCleanupPath];  // the dir, "/", the prefix; the number goes after it
size_t cleanup_file_length = 0;
size_t cleanup_max_files = 0;
volatile sig_atomic_t cleanup_armed = 0;
struct sigaction previous_actions[std::size(kStopSignals)];

// Only async-signal-safe calls: unlink, rmdir, sigaction, raise.
void remove_and_stop(int signal_number) {
  if (cleanup_armed) {
    for (size_t i = 0; i < cleanup_max_files; ++i) {
      char digits[24];
      size_t n = 0;
      // Digits come out lowest first and are copied backwards below: 120 is stored as 0, 2, 1. The
      // n == 0 test lets 0 still give one digit.
      for (size_t v = i; n == 0 || v != 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
      size_t at = cleanup_file_length;
      while (n > 0 && at + 1 < kMaxCleanupPath) cleanup_file[at++] = digits[--n];
      cleanup_file[at] = '\0';
      unlink(cleanup_file);
    }
    rmdir(cleanup_dir);
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  // The signal is blocked while its handler runs, so the raise takes effect on return, with the
  // default action in place.
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

}  // namespace

void clean_up_on_interrupt(const std::string& dir, const std::string& file_prefix, size_t max_files) {
  const std::string file = dir + "/" + file_prefix;
  // The 24 bytes leave room for the 20 digits of the largest 64-bit number and the null.
  if (file.size() + 24 >= kMaxCleanupPath) return;  // too long to keep: left to the normal end
  std::memcpy(cleanup_dir, dir.c_str(), dir.size() + 1);
  std::memcpy(cleanup_file, file.c_str(), file.size() + 1);
  cleanup_file_length = file.size();
  cleanup_max_files = max_files;
  cleanup_armed = 1;
  struct sigaction action = {};
  action.sa_handler = remove_and_stop;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &previous_actions[i]);
}

void forget_interrupt_cleanup() {
  // Unless armed, previous_actions holds nothing saved that could be put back.
  if (!cleanup_armed) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previous_actions[i], nullptr);
  cleanup_armed = 0;
}
