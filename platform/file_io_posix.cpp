/*
 * Hands arguments, paths and modes on unchanged; the two binary-mode switches have empty bodies.
 */
#include "platform/file_io.h"

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

FILE* open_file(const std::string& utf8_path, const char* mode) { return std::fopen(utf8_path.c_str(), mode); }

void use_binary_stdin() {}

void use_binary_stdout() {}
