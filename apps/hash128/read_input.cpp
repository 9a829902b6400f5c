/*
 * Loads a file or standard input into one malloc'd buffer that the caller releases with
 * free_input, even after a failed read, which leaves the bytes read so far in place.
 */
#include "apps/hash128/read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/platform/file_io.h"

namespace {

constexpr size_t kFirstCapacity = size_t{1} << 16;
constexpr size_t kReadChunk = size_t{1} << 20;

// Reads `file` to its end into `input`, growing the buffer geometrically.
bool read_stream(FILE* file, InputBytes& input, std::string& error) {
  size_t capacity = 0;
  for (;;) {
    // Keeps room for a full chunk: capacity goes 1 MiB, 2 MiB, 4 MiB as full reads arrive.
    if (capacity - input.size < kReadChunk) {
      size_t wanted = capacity == 0 ? kFirstCapacity : capacity * 2;
      if (wanted < input.size + kReadChunk) wanted = input.size + kReadChunk;
      // A failed realloc leaves the old block allocated, so input.data must keep pointing to it.
      void* bigger = std::realloc(input.data, wanted);
      if (bigger == nullptr) {
        error = "out of memory after " + std::to_string(input.size) + " bytes";
        return false;
      }
      input.data = static_cast<uint8_t*>(bigger);
      capacity = wanted;
    }
    errno = 0;
    const size_t got = std::fread(input.data + input.size, 1, kReadChunk, file);
    input.size += got;
    // A short count means end or error; input of exactly 1 MiB takes a second read returning 0.
    if (got < kReadChunk) {
      if (std::ferror(file)) {
        error = errno != 0 ? std::strerror(errno) : "read error";
        return false;
      }
      return true;
    }
  }
}

}  // namespace

void free_input(InputBytes& input) {
  std::free(input.data);
  // Clearing the pointer makes a repeated call harmless.
  input = {};
}

bool read_whole_input(const std::string& name, InputBytes& input, std::string& error) {
  free_input(input);
  if (name == "-") return read_stream(stdin, input, error);
  errno = 0;
  FILE* file = open_file(name, "rb");
  if (file == nullptr) {
    error = errno != 0 ? std::strerror(errno) : "cannot open";
    return false;
  }
  const bool ok = read_stream(file, input, error);
  std::fclose(file);
  return ok;
}
