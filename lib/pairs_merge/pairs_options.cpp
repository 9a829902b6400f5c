/*
 * Turns the command line into PairsOptions, or into the reason why it is refused.
 * parse_pairs_options walks the words once, finds each option in kOptions, settles where its value
 * comes from and lets apply parse and store it; the combinations are checked only after the last
 * word, so the order of the options does not matter. On failure the options may be partly filled
 * and must not be used.
 */
#include "lib/pairs_merge/pairs_options.h"

#include <charconv>
#include <iterator>

#include "lib/pairs_merge/pairs_sort.h"

namespace {

// Takes plain digits only: "0" and "17" pass, while an empty text, "007", "+5" and "1x" fail. A
// number above 2^64 - 1 makes from_chars report an error, so nothing wraps.
bool parse_decimal(std::string_view text, uint64_t& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

enum class Opt { svg, title, out, list, bucket, memory, force, sum, help, version };
struct OptionName {
  const char* name;
  Opt opt;
  bool valued;
};
constexpr OptionName kOptions[] = {
    {"--svg", Opt::svg, true},       {"--title", Opt::title, true},   {"--out", Opt::out, true},
    {"--list", Opt::list, true},     {"--bucket", Opt::bucket, true}, {"--memory", Opt::memory, true},
    {"--force", Opt::force, false},  {"--sum", Opt::sum, false},      {"--help", Opt::help, false},
    {"--version", Opt::version, false}};

// The value has already been checked to be present and not empty for options that take one.
// memory_given is kept apart from the size because --sum must refuse the option itself, whatever
// its value.
bool apply(PairsOptions& o, Opt opt, const std::string& value, std::string& error) {
  switch (opt) {
    case Opt::svg: o.svg_path = value; return true;
    case Opt::title: o.title = value; return true;
    case Opt::out: o.out_path = value; return true;
    case Opt::list: o.list = value; return true;
    case Opt::bucket:
      o.bucketed = true;
      if (parse_bucket(value, o.bucket)) return true;
      error = "--bucket takes B/P: P from 1 to " + std::to_string(kMaxBucketBits) + ", B from 0 to 2^P - 1 (not '" +
              value + "')";
      return false;
    case Opt::memory:
      o.memory_given = true;
      if (parse_memory(value, o.memory) && o.memory >= kPairsMinMemory) return true;
      error = "--memory takes bytes, at least " + std::to_string(kPairsMinMemory) +
              " (digits, optionally followed by K, M, G or T), not '" + value + "'";
      return false;
    case Opt::force: o.force = true; return true;
    case Opt::sum: o.sum = true; return true;
    case Opt::help: o.help = true; return true;
    case Opt::version: o.version = true; return true;
  }
  return false;
}

}  // namespace

bool parse_bucket(const std::string& text, PairsBucket& bucket) {
  const size_t slash = text.find('/');
  uint64_t b = 0, p = 0;
  // P is checked before it is used as a shift, which keeps the shift within 24 bits. "3/2" is the
  // last of four buckets; "4/2" is refused, since B must be below 2^2. The bucket is left as it
  // was on failure.
  if (slash == std::string::npos || !parse_decimal(std::string_view(text).substr(0, slash), b) ||
      !parse_decimal(std::string_view(text).substr(slash + 1), p) || p < 1 || p > kMaxBucketBits ||
      b >= (uint64_t{1} << p))
    return false;
  bucket = {b, static_cast<int>(p)};
  return true;
}

bool parse_memory(const std::string& text, uint64_t& bytes) {
  std::string_view digits = text;
  int shift = 0;
  if (!digits.empty()) {
    const char unit = digits.back();
    // Only capital units count. With any other last character the shift stays 0 and the character
    // is left in the digits, where parse_decimal refuses it unless it is a digit.
    shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : unit == 'T' ? 40 : 0;
    if (shift != 0) digits.remove_suffix(1);
  }
  uint64_t value = 0;
  // Compares before shifting, so that no high bits are lost: with T the largest value is 2^24 - 1,
  // or 16777215. "512M" gives 512 << 20 = 536870912 bytes.
  if (!parse_decimal(digits, value) || value > (~uint64_t{0} >> shift)) return false;
  bytes = value << shift;
  return true;
}

bool parse_pairs_options(const std::vector<std::string>& args, PairsOptions& o, std::string& error) {
  error.clear();
  // `seen` runs parallel to kOptions, one flag for each entry.
  bool options_done = false, seen[std::size(kOptions)] = {};
  // Starts at 1 because args[0] is the program's name.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" each word is a file name, even one that begins with a dash. A lone "-" also lands
    // here, to be refused by name and not as an unknown option.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (arg.empty() || arg == "-") {
        error = arg.empty() ? "an empty file name" : "standard input (-) is not read: name the files";
        return false;
      }
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-h") {
      o.help = true;
      continue;
    }
    const size_t eq = arg.find('=');
    // Only the first "=" divides name and value, so "--title=a=b" gives the title "a=b".
    const bool has_inline = arg.starts_with("--") && eq != std::string::npos;
    const std::string name = has_inline ? arg.substr(0, eq) : arg;
    size_t found = std::size(kOptions);
    for (size_t k = 0; k < std::size(kOptions); ++k)
      if (name == kOptions[k].name) found = k;
    if (found == std::size(kOptions)) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    const OptionName& option = kOptions[found];
    if (seen[found]) {
      error = name + " is given twice";
      return false;
    }
    seen[found] = true;
    std::string value;
    if (option.valued) {
      if (!has_inline && i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      // The next word is taken whatever it looks like: "--title --sum" sets the title to "--sum".
      // The increment keeps the loop from reading it again as an option or a file.
      value = has_inline ? arg.substr(eq + 1) : args[++i];
      if (value.empty()) {
        error = name + " needs a value, not an empty one";
        return false;
      }
    } else if (has_inline) {
      error = name + " takes no value";
      return false;
    }
    if (!apply(o, option.opt, value, error)) return false;
  }
  // A request for help or the version needs no files, so the combinations are not checked; a word
  // that cannot be parsed has already been refused.
  if (o.help || o.version) return true;
  // The first rule that is broken gives the message, and `error` staying empty is what marks
  // success.
  if (o.bucketed && o.sum) error = "--bucket and --sum are two steps: give one of them";
  else if (o.bucketed && o.out_path.empty()) error = "--bucket needs --out RESULT, the file of its partial result";
  else if (!o.bucketed && !o.out_path.empty()) error = "--out is the partial result of --bucket: give --bucket B/P";
  else if (o.bucketed && (!o.svg_path.empty() || !o.title.empty()))
    error = "--bucket writes a partial result, not a report: --svg and --title belong to the report";
  else if (o.sum && o.memory_given) error = "--sum reads partial results, which need no --memory";
  else if (o.inputs.empty() && o.list.empty())
    error = o.sum ? "no partial result to sum (name them, or give --list FILE)"
                  : "no record file (name them, or give --list FILE)";
  return error.empty();
}
