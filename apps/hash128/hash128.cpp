// hash128: prints the 128-bit hashes under test of files, standard input, or
// a searcher key given by its set bits, so that a reported collision can be
// checked by hand.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/hash128/read_input.h"
#include "lib/cli/command_line.h"
#include "lib/cli/exit_status.h"
#include "lib/cli/number.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/hashes/registry.h"
#include "lib/keys/family_options.h"
#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/platform/file_io.h"
#include "lib/search/search.h"

namespace {

constexpr char kProgram[] = "hash128";

// Built at run time because the family options are a shared table that is appended to this
// program's own. A name added here also needs a branch in read_options, whose last else takes
// whatever is left as --key-bits.
const std::vector<OptionSpec> kOptions = [] {
  std::vector<OptionSpec> table = {{"--hash", "NAME"},  {"--hash-library", "LIBRARY"}, {"--seed1", "HEX"},
                                   {"--seed2", "HEX"},  {"--key-bits", "LIST"},        {"--key-at", "N"},
                                   {"--position", "LIST"}};
  table.insert(table.end(), kFamilyOptions.begin(), kFamilyOptions.end());
  return table;
}();

constexpr char kUsageHead[] =
    "Usage: hash128 [--hash NAME] [--seed1 HEX] [--seed2 HEX] [FILE ...]\n"
    "       hash128 [--hash NAME] [--seed1 HEX] [--seed2 HEX] --key-bits LIST\n"
    "       hash128 --hash-library LIBRARY [FILE ... | --key-bits LIST]\n"
    "       hash128 --key-at N\n"
    "       hash128 --position LIST\n"
    "and the last three with --key-bytes L --max-bits S for another family\n"
    "\n"
    "Hashes each FILE whole (standard input when no FILE or '-' is given) and\n"
    "prints one line per input: the two 64-bit result words as 16 hex digits\n"
    "each, then the input's name. Each input is read into memory whole.\n"
    "\n"
    ;
constexpr char kUsageTail[] =
    "  --hash-library LIBRARY\n"
    "                   the hash of a shared library built against\n"
    "                   collide128/hash_plugin.h, as collide_plugin --hash takes\n"
    "                   it: your own code, loaded from that path alone (a bare\n"
    "                   name is ./NAME) and checked first\n"
    "  --seed1 HEX      seed 1 of spooky: 1 to 16 hex digits, optional 0x\n"
    "  --seed2 HEX      seed 2 of spooky\n"
    "  --key-bits LIST  instead of files, hash the searchers' 400-byte key with\n"
    "                   these bit positions set: decimal 0..3199, comma-separated,\n"
    "                   no repeats; bit b is mask 1 << (b % 8) of byte b / 8\n"
    "  --key-at N       print the set bits of the key at position N of the\n"
    "                   searchers' enumeration, in the --key-bits form (N from 1,\n"
    "                   the key {3199}, to 2791840427095840, the key {0})\n"
    "  --position LIST  print the position in the enumeration of the key with\n"
    "                   these bits set (1 to 5 bits, in any order)\n"
    "  --key-bytes L    the three above on the family of keys of L bytes\n"
    "                   (1 <= L <= 400): bits 0..8L-1\n"
    "  --max-bits S     with 1 to S bits set (1 <= S <= 8L): the family a\n"
    "                   searcher took with the same options, as the first line\n"
    "                   of its log names it; either one alone keeps the other's\n"
    "                   default (400 bytes, 5 bits)\n"
    "  -h, --help       print this text\n"
    "  --version        print the program's version\n"
    "Options with a value take it as --opt VALUE or --opt=VALUE; after --, every\n"
    "argument is a FILE.\n"
    "\n"
    "Numbers are decimal digits with no sign and no leading zero.\n"
    "\n"
    "Exit status: 0 when every input was hashed, 1 when an input could not be\n"
    "read (the others are still hashed), 3 when standard output could not be\n"
    "written (lines were lost), 64 for a bad command line or a refused library.\n"
    "\n"
    "Example: the first key of each searcher's enumeration\n"
    "  hash128 --hash spooky --key-bits 3199\n"
    "  hash128 --hash spooky_xxh3 --key-bits 3199\n"
    "  hash128 --hash aes --key-bits 3199\n";

// What the command line asks for. The _given flags keep an option that was given apart from its
// default: --seed1 0 and no --seed1 both leave seed1 at 0, yet only the first is refused with a
// hash that takes no seeds.
struct Options {
  // Spooky unless --hash names another; main points it at the plug-in's entry once a library has
  // been loaded.
  const RegisteredHash* hash = &collide_spooky::registered;
  KeyFamily family = kDefaultFamily;
  bool family_given = false;
  bool library_given = false;
  std::string library;
  bool hash_given = false;
  bool seed1_given = false, seed2_given = false;
  uint64_t seed1 = 0, seed2 = 0;
  bool key_bits_given = false;
  std::vector<unsigned> key_bits;
  bool key_at_given = false;
  uint64_t key_at = 0;
  bool position_given = false;
  std::vector<unsigned> position_bits;
  std::vector<std::string> inputs;
};

void print_error(const std::string& message) { std::fprintf(stderr, "hash128: %s\n", message.c_str()); }

// Takes the digits with or without a prefix: "0x1F" and "1F" both give 31. The message quotes the
// text as it was typed, prefix included.
bool parse_seed(const std::string& option, std::string_view text, uint64_t& seed, std::string& error) {
  std::string_view digits = text;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  if (parse_hex(digits, seed)) return true;
  error = option + ": '" + std::string(text) + "' is not a hex number of 1 to 16 digits";
  return false;
}

// Bit positions of a key of `key_bits` bits.
bool parse_key_bits(const std::string& option, std::string_view text, int key_bits, std::vector<unsigned>& bits,
                    std::string& error) {
  const std::string list = option + " '" + std::string(text) + "'";
  // One flag for each bit position of the key, so a repeat is found at once wherever it stands in
  // the list.
  std::vector<bool> seen(static_cast<size_t>(key_bits), false);
  size_t start = 0;
  // Takes one piece a turn. For "5,7" the first turn finds the comma at 1 and reads "5", the
  // second starts at 2 and reads "7", and the missing comma ends the loop. For "5," the second
  // piece starts at the end of the text, which substr allows, and is refused as empty; so is an
  // empty list.
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    if (piece.empty()) {
      error = list + ": empty bit position";
      return false;
    }
    uint64_t number = 0;
    if (!parse_decimal(piece, number)) {
      // Digits too many for 64 bits are out of range too; anything else is no number.
      const bool too_large = piece[0] != '0' && piece.find_first_not_of("0123456789") == std::string_view::npos;
      // A piece such as "-1" or "007" ends here, while a long row of digits goes on to the range
      // check.
      if (!too_large) {
        error = list + ": '" + std::string(piece) + "' is not a decimal bit position (no sign or leading zeros)";
        return false;
      }
      // Stands in for the number that did not fit: the first value out of range, 3200 for a key of
      // 400 bytes. The check below then refuses it, and its message quotes the digits as typed,
      // not this value.
      number = static_cast<uint64_t>(key_bits);
    }
    // Has to come before the cast to unsigned and the use as an index into `seen`: a larger number
    // could be cut down to a valid position by the cast.
    if (number >= static_cast<uint64_t>(key_bits)) {
      error = list + ": bit position " + std::string(piece) + " is out of range 0.." + std::to_string(key_bits - 1);
      return false;
    }
    const unsigned value = static_cast<unsigned>(number);
    if (seen[value]) {
      error = list + ": bit position " + std::to_string(value) + " is listed twice";
      return false;
    }
    seen[value] = true;
    // Kept in the order typed, which hash_key_bits shows again in its output line; print_position
    // sorts its own copy.
    bits.push_back(value);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Positions count from 1, so 0 is refused, and the last one is the number of keys in the family.
// `position` is written only when the text is valid.
bool parse_key_at(std::string_view text, const KeyFamily& family, uint64_t& position, std::string& error) {
  uint64_t value = 0;
  if (!parse_decimal(text, value) || value < 1 || value > family_key_count(family)) {
    error = "--key-at '" + std::string(text) + "' is not a position of the enumeration (1 to " +
            std::to_string(family_key_count(family)) + ", decimal, no leading zeros)";
    return false;
  }
  position = value;
  return true;
}

// The usage, with every hash of the registry and its summary.
std::string usage_text() {
  std::string text = kUsageHead;
  // The column where the summaries start. Both beginnings of a line below are 19 characters wide,
  // which leaves 13 for the name and the gap after it.
  const std::string indent(32, ' ');
  for (size_t i = 0; i < kRegisteredHashCount; ++i) {
    const RegisteredHash& hash = *kRegisteredHashes[i];
    std::string line = (i == 0 ? "  --hash NAME      " : std::string(19, ' ')) + hash.name;
    // Pads to column 32 but keeps two spaces after the name. "spooky" ends at 25 and is padded to
    // 32; a name of 12 characters ends at 31, so its summary starts at 33, one column further
    // right than the rest.
    line.resize(std::max<size_t>(line.size() + 2, indent.size()), ' ');
    std::string_view summary = hash.summary;
    // Splits the summary at its newlines. The first piece follows the hash's name and the later
    // ones the bare indent; what remains after the last newline is added below the loop.
    for (size_t end; (end = summary.find('\n')) != std::string_view::npos; summary.remove_prefix(end + 1)) {
      text += line + std::string(summary.substr(0, end)) + "\n";
      line = indent;
    }
    text += line + std::string(summary) + "\n";
  }
  return text + kUsageTail;
}

// The options of `line` into `o`, each value checked.
bool read_options(const CommandLine& line, Options& o, std::string& error) {
  o.inputs = line.operands;
  o.family_given = family_options_given(line);
  // Read before the loop, because the ranges of --key-bits, --key-at and --position depend on the
  // family. The order of the options on the command line therefore makes no difference.
  if (!read_family_options(line, kDefaultFamily, &o.family, &error)) return false;
  // Eight bits a byte: 3200 for the default family, so positions 0 to 3199.
  const int key_bits = family_key_bits(o.family);
  for (const GivenOption& given : line.options) {
    const std::string name = given.name;
    const std::string& value = given.value;
    if (name == "--key-bytes" || name == "--max-bits") continue;  // read above
    if (name == "--hash") {
      o.hash_given = true;
      o.hash = find_registered_hash(value);
      // An unknown name gives null. It has to be refused here, as the seed check below and
      // hash_bytes both follow this pointer.
      if (o.hash == nullptr) {
        error = "unknown hash '" + value + "' (known: " + registered_hash_names() + ")";
        return false;
      }
    } else if (name == "--hash-library") {
      o.library_given = true;
      o.library = value;
    } else if (name == "--seed1") {
      o.seed1_given = true;
      if (!parse_seed(name, value, o.seed1, error)) return false;
    } else if (name == "--seed2") {
      o.seed2_given = true;
      if (!parse_seed(name, value, o.seed2, error)) return false;
    } else if (name == "--key-at") {
      o.key_at_given = true;
      if (!parse_key_at(value, o.family, o.key_at, error)) return false;
    } else if (name == "--position") {
      o.position_given = true;
      if (!parse_key_bits(name, value, key_bits, o.position_bits, error)) return false;
    } else {
      // Only --key-bits is left at this point, the other names of kOptions having been dealt with
      // above.
      o.key_bits_given = true;
      if (!parse_key_bits(name, value, key_bits, o.key_bits, error)) return false;
    }
  }
  // Files and standard input are hashed as they are, so a family given with them would have no
  // effect. It is refused rather than ignored.
  if (o.family_given && !o.key_bits_given && !o.key_at_given && !o.position_given) {
    error = "--key-bytes and --max-bits name the family of --key-bits, --key-at or --position: give one of those";
    return false;
  }
  if (o.key_at_given || o.position_given) {
    // They name a key or a position and hash nothing: any other option or
    // input would be silently ignored.
    const char* which = o.key_at_given ? "--key-at" : "--position";
    // Counts whatever else was given. --key-at and --position together count as one extra, so that
    // pair is refused as well. The family options are left out of the sum because both of these
    // accept them.
    const int others = int{o.hash_given} + o.library_given + o.seed1_given + o.seed2_given + o.key_bits_given +
                       (o.key_at_given && o.position_given) + !o.inputs.empty();
    if (others != 0) {
      error = std::string(which) + " hashes nothing: give it alone";
      return false;
    }
  }
  // The message names the first conflicting option in the order --hash, --seed1, --seed2, not the
  // order typed.
  if (o.library_given && (o.hash_given || o.seed1_given || o.seed2_given)) {
    error = std::string("--hash-library names the hash: give it without ") +
            (o.hash_given ? "--hash" : o.seed1_given ? "--seed1" : "--seed2");
    return false;
  }
  // Waits until the loop is over, when the hash is settled: --seed1 may stand before the --hash
  // that it has to fit.
  if (!o.library_given && (o.seed1_given || o.seed2_given) && o.hash->seeded == nullptr) {
    error = std::string(o.seed1_given ? "--seed1" : "--seed2") + " does not fit --hash " + o.hash->name +
            ", which takes no --seed1 or --seed2";
    return false;
  }
  if (o.key_bits_given && !o.inputs.empty()) {
    error = "--key-bits stands for the input: give it or files, not both";
    return false;
  }
  return true;
}

struct Digest {
  uint64_t first, second;
};

// Sends the input to the seeded function when the hash has one, with seeds of 0 unless given, and
// otherwise to hash_key. Files and searcher keys both come through here, so the same bytes give
// the same digest either way.
Digest hash_bytes(const Options& o, const uint8_t* data, size_t length) {
  static const uint8_t kNothing = 0;
  // Gives the hash a real address even for an empty input, whose data pointer may be null; the
  // length passed on is still 0.
  if (data == nullptr) data = &kNothing;  // an empty input; no byte is read
  const Hash128 h = o.hash->seeded != nullptr ? o.hash->seeded(data, length, o.seed1, o.seed2)
                                              : o.hash->hash_key(data, length);
  return {h.h1, h.h2};
}

void print_line(const Digest& d, const std::string& name) {
  std::printf("%s\n", hash_line(d.first, d.second, name).c_str());
}

// The inverse of print_position: in the default family --key-at 1 prints 3199, and --position 3199
// prints 1. The range was checked against the same family when the option was read.
int print_key_at(const Options& o) {
  std::printf("%s\n", key_bits_text(key_at_position(o.key_at, o.family)).c_str());
  return kExitSuccess;
}

int print_position(const Options& o) {
  // The list holds no repeats, so its size is the number of bits set. This has to precede the loop
  // below, which fills key.bits without a check of its own.
  if (o.position_bits.size() > static_cast<size_t>(o.family.max_bits)) {
    return refuse_command_line(kProgram, "--position: " + std::to_string(o.position_bits.size()) +
                                             " bits set; the keys of the enumeration have 1 to " +
                                             std::to_string(o.family.max_bits));
  }
  KeyBits key{};
  std::vector<unsigned> bits = o.position_bits;
  // Highest bit first, whatever order was typed: "0,3199" and "3199,0" make the same key and so
  // print the same position.
  std::sort(bits.begin(), bits.end(), std::greater<unsigned>());
  for (unsigned b : bits) key.bits[key.count++] = b;
  // The cast makes the argument match %llu on platforms where uint64_t is a different type from
  // unsigned long long.
  std::printf("%llu\n", static_cast<unsigned long long>(position_of_key(key, o.family)));
  return kExitSuccess;
}

int hash_key_bits(const Options& o) {
  // Starts with every byte zero and has the length of the family's keys, so --key-bytes changes
  // the digest even when the set bits are the same.
  std::vector<uint8_t> key(static_cast<size_t>(o.family.key_bytes), 0);
  std::string name = "key-bits=";
  for (size_t i = 0; i < o.key_bits.size(); ++i) {
    const unsigned b = o.key_bits[i];
    // Bit 3199 goes to byte 399 (3199 / 8) with mask 0x80 (1 << 7). The index stays inside the key
    // because parse_key_bits refused any position of 8 * key_bytes or more.
    key[b / 8] = static_cast<uint8_t>(key[b / 8] | (1u << (b % 8)));
    if (i != 0) name += ',';
    name += std::to_string(b);
  }
  print_line(hash_bytes(o, key.data(), key.size()), name);
  return kExitSuccess;
}

int hash_inputs(const Options& o) {
  std::vector<std::string> inputs = o.inputs;
  if (inputs.empty()) inputs.push_back("-");
  int status = kExitSuccess;
  // One buffer passed to every read in the loop and released once after it.
  InputBytes bytes;
  for (const std::string& name : inputs) {
    std::string error;
    if (!read_whole_input(name, bytes, error)) {
      // Standard input is spelled out in the message, where a bare "-" would say little; the
      // output line below keeps the name as given.
      print_error((name == "-" ? std::string("standard input") : "'" + name + "'") + ": " + error);
      // Later successes do not reset the status, so one unreadable input is enough for status 1,
      // even though the rest are hashed and printed.
      status = kExitFailure;
      continue;
    }
    print_line(hash_bytes(o, bytes.data, bytes.size), name);
  }
  free_input(bytes);
  return status;
}

}  // namespace

// Reads and checks the whole command line before doing any work, runs one of the four tasks, and
// settles the exit status only after standard output has been flushed.
int main(int argc, char** argv) {
  // Has to come before anything is read: a platform that translates line ends in text mode would
  // change the bytes of the input, and with them the hash.
  use_binary_stdin();
  use_binary_stdout();
  std::vector<std::string> args = program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  CommandLine line;
  std::string error;
  if (!parse_command_line(args, kOptions, line, error)) return refuse_command_line(kProgram, error);
  // Answered before read_options checks any value, so --help prints the usage even beside a value
  // that read_options would refuse.
  if (line.help) return print_usage(kProgram, usage_text());
  if (line.version) return print_version(kProgram);
  Options options;
  if (!read_options(line, options, error)) return refuse_command_line(kProgram, error);
  if (options.library_given && !options.key_at_given && !options.position_given) {
    // Loading can run code from the library, so it waits until every option has been accepted. A
    // refused library gives status 64, the same as a bad command line, but without going through
    // refuse_command_line.
    if (!load_plugin_hash(options.library, options.family, &error)) {
      print_error(error);
      return kExitUsage;
    }
    // Set only after a successful load. From here on hash_bytes treats the plug-in like a hash of
    // the registry.
    options.hash = &plugin_registered_hash();
  }
  // read_options has refused any two of these together, so the order of the tests does not matter.
  // Files or standard input are what remains when none of the three was given.
  int status = options.key_at_given     ? print_key_at(options)
               : options.position_given ? print_position(options)
               : options.key_bits_given ? hash_key_bits(options)
                                        : hash_inputs(options);
  // Lines lost to a full disk or a closed pipe must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    print_error("cannot write standard output");
    // Replaces whatever the task returned: when some input was unreadable and output was lost too,
    // the status is 3 and not 1.
    status = kExitOutputFailure;
  }
  return status;
}
