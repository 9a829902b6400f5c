#include "lib/search/pairs_args.h"

#include <cstdint>
#include <cstdio>

#include "lib/cli/decimal.h"

namespace {

// The value of `name` at args[i] (as --name=VALUE or --name VALUE); erases
// what it used. Returns false (with *reason) when the value is missing.
bool take_value(std::vector<std::string>& args, size_t i, const std::string& name, const char* what,
                std::string* value, std::string* reason) {
  const std::string& arg = args[i];
  if (arg.size() > name.size()) {  // --name=VALUE
    *value = arg.substr(name.size() + 1);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
  } else if (i + 1 < args.size()) {
    *value = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  } else {
    value->clear();
  }
  if (value->empty()) {
    *reason = name + " needs a value (" + what + ")";
    return false;
  }
  return true;
}

bool is_option(const std::string& arg, const std::string& name) {
  return arg == name || arg.rfind(name + "=", 0) == 0;
}

}  // namespace

bool take_pairs_options(std::vector<std::string>& args, PairsOptions* options, std::string* reason) {
  bool bits_given = false;
  for (size_t i = 0; i < args.size();) {
    if (is_option(args[i], "--pairs")) {
      if (options->enabled) {
        *reason = "--pairs is given twice";
        return false;
      }
      if (!take_value(args, i, "--pairs", "DIR, the folder of the record file", &options->dir, reason)) return false;
      options->enabled = true;
    } else if (is_option(args[i], "--pairs-bits")) {
      if (bits_given) {
        *reason = "--pairs-bits is given twice";
        return false;
      }
      std::string value;
      if (!take_value(args, i, "--pairs-bits", "D", &value, reason)) return false;
      uint64_t bits = 0;
      if (!parse_decimal(value, bits) || bits < kPairsMinBits || bits > kPairsMaxBits) {
        *reason = "--pairs-bits " + value + ": D must be a decimal number from " + std::to_string(kPairsMinBits) +
                  " to " + std::to_string(kPairsMaxBits);
        return false;
      }
      options->bits = static_cast<int>(bits);
      bits_given = true;
    } else {
      ++i;
    }
  }
  if (bits_given && !options->enabled) {
    *reason = "--pairs-bits needs --pairs DIR";
    return false;
  }
  return true;
}

void check_pairs_command(const PairsOptions& options, SearcherCommand& command) {
  if (!options.enabled) return;
  if (command.action == SearcherAction::kWholeSearch || command.action == SearcherAction::kSlice ||
      command.action == SearcherAction::kRefused)
    return;
  command.action = SearcherAction::kRefused;
  command.reason = "--pairs goes with a search only (the whole search or --slice K/N)";
}

SearcherCommand parse_search_command(std::vector<std::string> args, uint64_t total, PairsOptions* options) {
  std::string reason;
  if (!take_pairs_options(args, options, &reason)) {
    SearcherCommand command;
    command.action = SearcherAction::kRefused;
    command.reason = reason;
    return command;
  }
  SearcherCommand command = parse_searcher_command(args, total);
  check_pairs_command(*options, command);
  return command;
}

bool open_search_pairs_file(const PairsOptions& options, const SearcherCommand& command, const char* name,
                            const std::string& plugin_line, int key_bits, PairsWriter& writer) {
  const bool slice = command.action == SearcherAction::kSlice;
  PairsFileHeader header;
  header.searcher = name;
  header.plugin_line = plugin_line;
  header.total = enumeration_key_count(key_bits);
  header.k = slice ? command.k : 0;
  header.n = slice ? command.n : 1;
  header.range = slice_range(header.k, header.n, header.total);
  header.bits = options.bits;
  std::string error;
  if (open_pairs_writer(writer, pairs_file_path(options.dir, name, slice, command.k, command.n), header, &error))
    return true;
  std::fprintf(stderr, "%s: the record file of --pairs: %s\n", name, error.c_str());
  return false;
}
