// Whole-input reading and platform set-up for the command-line tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of one input, owned by malloc so that running out of memory is an
// error to report rather than an abort.
struct InputBytes {
  uint8_t* data = nullptr;
  size_t size = 0;
};

void free_input(InputBytes& input);

// Reads the named file whole, or standard input for "-". On failure returns
// false with `error` set to the reason (without the program's name).
bool read_whole_input(const std::string& name, InputBytes& input, std::string& error);

// The program's arguments as UTF-8 (on Windows from the wide command line, so
// any file name survives), without the program name.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Standard input and output carry raw bytes: no newline or end-of-file
// translation on Windows.
void use_binary_standard_streams();
