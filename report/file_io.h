// The little that differs between the builds: arguments and file names in
// UTF-8, and standard input read as bytes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

std::vector<std::string> program_arguments(int argc, char** argv);
FILE* open_file(const std::string& utf8_path, const char* mode);
void use_binary_stdin();
