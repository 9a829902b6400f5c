// One argument of a command that a program prints for a person to paste
// into a shell: collide_report --keys' collide_keys commands, collide_keys'
// hash128 hint. A path may hold blanks, quotes, "$(...)" or control
// characters; quoted, it reaches the program as the one argument it is, and
// nothing of it runs or reaches the terminal as a control.
#pragma once

#include <string>
#include <string_view>

// The argument as is when it holds only letters, digits and _ . / : @ % + = , -
// (and is not empty); else in single quotes, a quote inside as '\'', which
// every POSIX shell reads (and PowerShell, when no quote is inside: a Windows
// path keeps its backslashes); else, when it holds a byte that printable_text
// escapes, in $'...' with that byte as \xNN, which bash, zsh, ksh and
// POSIX.1-2024 sh read.
std::string shell_quoted(std::string_view argument);
