// Arguments, file names and standard streams of the programs: the
// little that differs between the builds. Names are UTF-8 on both; Windows
// takes them from the wide command line and opens files by wide name, so
// names outside the ANSI code page survive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The program's arguments, program name first.
std::vector<std::string> program_arguments(int argc, char** argv);
FILE* open_file(const std::string& utf8_path, const char* mode);

// Moves the file `from` to `to`, replacing a file there in one step, so that
// a reader of `to` sees the old file or the new one, never a part.
bool replace_file(const std::string& from_utf8, const std::string& to_utf8);
bool remove_file(const std::string& utf8_path);
// Moves a file opened to read to `offset` bytes from its start, past 2 GiB
// too (a long is 32 bits on Windows).
bool seek_file(FILE* file, uint64_t offset);

// Standard input and output carry raw bytes: no line-end or ^Z translation
// on Windows, so both builds read and print the same bytes.
void use_binary_stdin();
void use_binary_stdout();

#ifdef _WIN32
std::wstring utf8_to_wide(const std::string& utf8);
std::string wide_to_utf8(const wchar_t* wide);
#endif
