// The text encodings a log arrives in. A searcher writes ASCII, but on
// Windows the file around it is often re-encoded: PowerShell 5.1's `>` writes
// UTF-16LE with a byte-order mark, and editors save UTF-8 with one. Both are
// decoded to UTF-8, the mark dropped, before the log is split into lines.
#pragma once

#include <string>
#include <string_view>

enum class LogEncoding { undecided, utf8, utf16le, utf16be };

struct LogDecoder {
  LogEncoding encoding = LogEncoding::undecided;
  std::string head;       // the first bytes, until they tell the encoding
  std::string odd_byte;   // UTF-16: the first byte of a unit split between pieces
  unsigned high_surrogate = 0;  // UTF-16: a high surrogate waiting for its pair
  bool cut_in_character = false;  // set at the end: the text stopped inside a character
};

// Appends the UTF-8 text of `bytes` to `out`; pieces may split anywhere.
void decode_log_bytes(LogDecoder& decoder, std::string_view bytes, std::string& out);

// Flushes what the decoder still holds at the end of the log. A lone byte
// or high surrogate left over is half a character, where the writer was
// stopped: it is dropped, and cut_in_character says so. (Inside the text, a
// lone surrogate becomes U+FFFD, which no searcher line contains.)
void finish_log_decoding(LogDecoder& decoder, std::string& out);
