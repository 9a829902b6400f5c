#include "lib/platform/file_io.h"

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

FILE* open_file(const std::string& utf8_path, const char* mode) { return std::fopen(utf8_path.c_str(), mode); }

bool replace_file(const std::string& from_utf8, const std::string& to_utf8) {
  return std::rename(from_utf8.c_str(), to_utf8.c_str()) == 0;
}

bool remove_file(const std::string& utf8_path) { return std::remove(utf8_path.c_str()) == 0; }

bool seek_file(FILE* file, uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

void use_binary_stdin() {}

void use_binary_stdout() {}
