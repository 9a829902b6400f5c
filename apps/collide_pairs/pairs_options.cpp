/*
 * Turns the arguments into a PairsOptions in two passes. The shared command-line parser first
 * splits them by the option table, and apply stores each value, checking those of --bucket and
 * --memory on their own. Only when all are stored are the combinations judged, because whether an
 * option is allowed depends on the others and not on their order. Each failure leaves its reason
 * in `error`, and the caller prints it.
 */
#include "apps/collide_pairs/pairs_options.h"

#include <string_view>

#include "lib/cli/command_line.h"
#include "lib/cli/number.h"
#include "lib/pairs_merge/pairs_sort.h"

namespace {

enum class Opt { svg, json, title, out, list, bucket, memory, force, sum, check };
struct PairsOption {
  OptionSpec option;
  Opt opt;
};
// The one table behind both steps: its OptionSpec halves go to the parser, and its Opt values
// choose the case in apply. A null value name marks an option that takes no value.
constexpr PairsOption kOptions[] = {
    {{"--svg", "FILE"}, Opt::svg},       {{"--json", "FILE"}, Opt::json},     {{"--title", "TEXT"}, Opt::title},
    {{"--out", "RESULT"}, Opt::out},
    {{"--list", "LISTFILE"}, Opt::list}, {{"--bucket", "B/P"}, Opt::bucket},  {{"--memory", "BYTES"}, Opt::memory},
    {{"--force", nullptr}, Opt::force},  {{"--sum", nullptr}, Opt::sum},       {{"--check", nullptr}, Opt::check}};

bool apply(PairsOptions& o, Opt opt, const std::string& value, std::string& error) {
  switch (opt) {
    case Opt::svg: o.svg_path = value; return true;
    case Opt::json: o.json_path = value; return true;
    case Opt::title: o.title = value; return true;
    case Opt::out: o.out_path = value; return true;
    case Opt::list: o.list = value; return true;
    case Opt::bucket:
      // Set even if the value is then refused; the false return ends the parse, so the half-filled
      // options are not used.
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
    case Opt::check: o.check = true; return true;
  }
  return false;
}

}  // namespace

// P is checked before it is used as a shift, since shifting by 64 or more is undefined. "5/3" is
// accepted because 5 is below 2^3 = 8, while "8/3" is refused. `bucket` is written only on
// success.
bool parse_bucket(const std::string& text, PairsBucket& bucket) {
  const size_t slash = text.find('/');
  uint64_t b = 0, p = 0;
  if (slash == std::string::npos || !parse_decimal(std::string_view(text).substr(0, slash), b) ||
      !parse_decimal(std::string_view(text).substr(slash + 1), p) || p < 1 || p > kMaxBucketBits ||
      b >= (uint64_t{1} << p))
    return false;
  bucket = {b, static_cast<int>(p)};
  return true;
}

// "64K" drops the unit and gives 64 << 10 = 65,536 bytes. The comparison comes before the shift,
// so no high bits are lost: with T the largest number is 2^24 - 1 = 16,777,215, and 16,777,216T is
// refused.
bool parse_memory(const std::string& text, uint64_t& bytes) {
  std::string_view digits = text;
  int shift = 0;
  if (!digits.empty()) {
    const char unit = digits.back();
    shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : unit == 'T' ? 40 : 0;
    if (shift != 0) digits.remove_suffix(1);
  }
  uint64_t value = 0;
  if (!parse_decimal(digits, value) || value > (~uint64_t{0} >> shift)) return false;
  bytes = value << shift;
  return true;
}

bool parse_pairs_options(const std::vector<std::string>& args, PairsOptions& o, std::string& error) {
  error.clear();
  std::vector<OptionSpec> table;
  for (const PairsOption& entry : kOptions) table.push_back(entry.option);
  CommandLine line;
  if (!parse_command_line(args, table, line, error)) return false;
  o.help = line.help;
  o.version = line.version;
  for (const GivenOption& given : line.options)
    for (const PairsOption& entry : kOptions)
      if (std::string_view(given.name) == entry.option.name && !apply(o, entry.opt, given.value, error)) return false;
  for (const std::string& input : line.operands) {
    if (input.empty() || input == "-") {
      error = input.empty() ? "an empty file name" : "standard input (-) is not read: name the files";
      return false;
    }
    o.inputs.push_back(input);
  }
  // Help and version need no input, so they return before the checks on combinations; a bad value
  // or operand has already been refused above.
  if (o.help || o.version) return true;
  // The first rule that fits gives the message, so the order matters: --bucket with --sum is named
  // as a mix of two steps before a missing --out is complained about. A list counts as input here
  // although it has not been read yet.
  if (o.check && (o.bucketed || o.sum || o.memory_given || o.force || !o.svg_path.empty() || !o.json_path.empty() ||
                  !o.title.empty() || !o.out_path.empty()))
    error = "--check only says each record file's state: it takes no other option but --list";
  else if (o.bucketed && o.sum) error = "--bucket and --sum are two steps: give one of them";
  else if (o.bucketed && o.out_path.empty()) error = "--bucket needs --out RESULT, the file of its partial result";
  else if (!o.bucketed && !o.out_path.empty()) error = "--out is the partial result of --bucket: give --bucket B/P";
  else if (o.bucketed && (!o.svg_path.empty() || !o.json_path.empty() || !o.title.empty()))
    error = "--bucket writes a partial result, not a report: --svg, --json and --title belong to the report";
  else if (o.sum && o.memory_given) error = "--sum reads partial results, which need no --memory";
  else if (o.inputs.empty() && o.list.empty())
    error = o.sum ? "no partial result to sum (name them, or give --list FILE)"
                  : "no record file (name them, or give --list FILE)";
  return error.empty();
}
