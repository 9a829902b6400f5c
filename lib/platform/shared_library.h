// A shared library loaded from one path, and its symbols: dlopen on Linux,
// LoadLibraryExW on Windows. Only the path given is loaded: a name with no
// directory part means the file of that name in the current directory, never
// a library found on a search path.
#pragma once

#include <string>

struct SharedLibrary {
  void* handle = nullptr;
};

// The path that is actually loaded: `path` itself where it has a directory
// part, else ./path (.\path on Windows). Empty for an empty path.
std::string library_load_path(const std::string& utf8_path);

// Loads the library at library_load_path(path) and runs its initialisers.
// False with the system's reason in *error when it cannot be loaded.
bool load_shared_library(const std::string& utf8_path, SharedLibrary* library, std::string* error);

// The address of an exported symbol, or null.
void* shared_library_symbol(const SharedLibrary& library, const char* name);
