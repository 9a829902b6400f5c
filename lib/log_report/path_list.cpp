/*
 * Reads a file of paths in two passes: the whole file is decoded into one text, which is then cut
 * into lines. Paths go into the caller's vector as they are found, so a bad line leaves those
 * before it there.
 */
#include "lib/log_report/path_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/log_report/log_decoding.h"
#include "lib/report_common/input_file.h"

bool read_path_list(const std::string& path, const PathListWords& words, std::vector<std::string>& paths,
                    std::string& error) {
  const std::string list = std::string(words.list) + " ";
  FileIdentity identity;
  std::string reason;
  FILE* in = open_input(path, identity, reason);
  if (in == nullptr) {
    error = "cannot open the " + list + path + ": " + reason;
    return false;
  }
  std::string text;
  // One decoder serves all chunks, since a character may be split between two reads;
  // finish_log_decoding must follow the last one.
  LogDecoder decoder;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    decode_log_bytes(decoder, std::string_view(chunk, got), text);
  const bool failed = std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  if (failed) {
    error = "could not read the " + list + path + ": " + std::strerror(read_errno);
    return false;
  }
  finish_log_decoding(decoder, text);
  size_t line_number = 0, listed = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Dropped before the checks, so a line of only "\r" counts as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "-") {
      error = "the " + list + path + ", line " + std::to_string(line_number) +
              (line.empty() ? ": an empty line" : ": standard input (-) cannot be listed");
      return false;
    }
    paths.push_back(line);
    ++listed;
  }
  // Reached with zero only for an empty text, as an empty line has already failed above.
  if (listed == 0) {
    error = "the " + list + path + " names no " + words.item;
    return false;
  }
  return true;
}
