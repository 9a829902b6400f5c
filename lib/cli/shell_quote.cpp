/*
 * Writes an argument as one shell word in the plainest form that holds it: bare, in single quotes,
 * or as $'...' when printable_text would escape some byte of it.
 */
#include "lib/cli/shell_quote.h"

#include <algorithm>

#include "lib/cli/printable_text.h"

namespace {

bool bare_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '/' || c == ':' || c == '@' || c == '%' || c == '+' || c == '=' || c == ',' || c == '-';
}

bool printable_as_is(std::string_view text) { return printable_text(text) == text; }

// $'...': a quote and a backslash escaped, the bytes printable_text escapes as \xNN.
std::string ansi_c_quoted(std::string_view argument) {
  std::string out = "$'";
  for (size_t at = 0; at < argument.size();) {
    const size_t length = printable_length(argument, at, LineEnds::escaped);
    if (length == 0) {
      append_byte_escape(out, static_cast<unsigned char>(argument[at++]));
      continue;
    }
    for (char c : argument.substr(at, length)) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    at += length;
  }
  return out + "'";
}

}  // namespace

std::string shell_quoted(std::string_view argument) {
  // An empty argument must go on to the quotes, since bare it would vanish from the command line.
  if (!argument.empty() && std::all_of(argument.begin(), argument.end(), bare_word_char)) return std::string(argument);
  if (!printable_as_is(argument)) return ansi_c_quoted(argument);
  std::string out = "'";
  for (char c : argument) {
    // A backslash is literal inside single quotes, so the quotes close, an escaped quote follows
    // and they reopen: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}
