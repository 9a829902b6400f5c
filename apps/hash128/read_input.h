// Whole-input reading for the command-line tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
