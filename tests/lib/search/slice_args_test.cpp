// The searchers' command line, parsed in-process: what each form asks for,
// and the reason given for every form that is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/search/slice_args.h"

namespace {

// The tests' small searcher's family: 760,098 keys.
constexpr KeyFamily kSmall = {5, 5};

// Each row is one command line handed straight to the parser, so no searcher program is started. A
// row pins the action, the slice numbers and the key family together, because an option such as
// --key-bytes changes how many slices are allowed as well as which keys are searched.
TEST(SearcherCommand, AcceptedForms) {
  // Rows are brace-initialized in member order, so a new member belongs at the end with a default,
  // or every row shifts.
  struct Row {
    std::vector<std::string> args;
    SearcherAction action;
    // K and N as parsed. A form that names no slice expects 0 and 0, and --slices N expects k 0
    // with its N.
    uint64_t k, n;
    // Rows without a family option leave this out and so expect the very family given to the
    // parser as its default.
    KeyFamily family = kSmall;
  };
  // The limits come from counting keys. Five bytes are 40 bits, and 40 + 780 + 9880 + 91390 +
  // 658008 = 760098 keys with 1 to 5 bits set, so 760097/760098 is the last slice of the finest
  // split. Two bytes give 16 + 120 + 560 + 1820 + 4368 = 6884, or 2^16 - 1 = 65535 with all 16
  // bits allowed. For --max-keys 760097 the fifth bit would give one key too many, so the family
  // falls back to 4 bits and 102090 keys.
  const Row rows[] = {
      {{}, SearcherAction::kWholeSearch, 0, 0},
      {{"--"}, SearcherAction::kWholeSearch, 0, 0},
      {{"--slice", "0/1"}, SearcherAction::kSlice, 0, 1},
      {{"--slice", "3/4"}, SearcherAction::kSlice, 3, 4},
      {{"--slice=10/760098"}, SearcherAction::kSlice, 10, 760098},
      {{"--slice", "760097/760098"}, SearcherAction::kSlice, 760097, 760098},
      {{"--slice", "3/4", "--plan"}, SearcherAction::kPlanSlice, 3, 4},
      {{"--plan", "--slice", "3/4"}, SearcherAction::kPlanSlice, 3, 4},
      {{"--slice=0/760098", "--plan"}, SearcherAction::kPlanSlice, 0, 760098},
      {{"--slices", "1"}, SearcherAction::kListSlices, 0, 1},
      {{"--slices=760098"}, SearcherAction::kListSlices, 0, 760098},
      {{"--help"}, SearcherAction::kHelp, 0, 0},
      {{"-h"}, SearcherAction::kHelp, 0, 0},
      {{"--version"}, SearcherAction::kVersion, 0, 0},
      // Help and the version go before whatever else a sound command line asks.
      {{"--slice", "1/4", "--help"}, SearcherAction::kHelp, 0, 0},
      {{"--version", "--slices", "4"}, SearcherAction::kVersion, 0, 0},
      // Another family: either option alone keeps the other's own value,
      // and slices count that family's keys.
      {{"--key-bytes", "2", "--max-bits", "5"}, SearcherAction::kWholeSearch, 0, 0, {2, 5}},
      {{"--key-bytes=16"}, SearcherAction::kWholeSearch, 0, 0, {16, 5}},
      {{"--max-bits", "2"}, SearcherAction::kWholeSearch, 0, 0, {5, 2}},
      {{"--max-bits", "40"}, SearcherAction::kWholeSearch, 0, 0, {5, 40}},
      {{"--slice", "6883/6884", "--key-bytes", "2"}, SearcherAction::kSlice, 6883, 6884, {2, 5}},
      {{"--key-bytes", "2", "--max-bits", "16", "--slices", "65535"}, SearcherAction::kListSlices, 0, 65535, {2, 16}},
      {{"--key-bytes", "400", "--max-bits", "6", "--slice", "1/2", "--plan"}, SearcherAction::kPlanSlice, 1, 2, {400, 6}},
      // As many bits set as keep the family within N keys.
      {{"--key-bytes", "16", "--max-keys", "33554432"}, SearcherAction::kWholeSearch, 0, 0, {16, 4}},
      {{"--key-bytes", "2", "--max-keys", "65535"}, SearcherAction::kWholeSearch, 0, 0, {2, 16}},
      {{"--max-keys", "760098"}, SearcherAction::kWholeSearch, 0, 0, {5, 5}},
      {{"--max-keys", "760097"}, SearcherAction::kWholeSearch, 0, 0, {5, 4}},
  };
  for (const Row& row : rows) {
    // kSmall is only the default family; the row's own options replace its key length, its bit
    // limit or both.
    const SearcherCommand c = parse_searcher_command(row.args, kSmall);
    // The parser's reason is printed too, so a form that is refused by mistake shows why.
    EXPECT_EQ(c.action, row.action) << testing::PrintToString(row.args) << ": " << c.reason;
    // Compared for help and version as well: "--slice 1/4 --help" must come back with k and n
    // zero, not 1 and 4.
    EXPECT_EQ(c.k, row.k);
    EXPECT_EQ(c.n, row.n);
    // Help and version search no keys, so these rows make no demand on the family returned with
    // them.
    if (row.action != SearcherAction::kHelp && row.action != SearcherAction::kVersion) {
      EXPECT_EQ(c.family, row.family) << testing::PrintToString(row.args);
    }
  }
  // The real searchers' largest N.
  const SearcherCommand c = parse_searcher_command({"--slice", "2791840427095839/2791840427095840"}, kDefaultFamily);
  // This N passes only because the default family is given here; under kSmall it would exceed
  // 760098 and be refused.
  EXPECT_EQ(c.action, SearcherAction::kSlice);
  // K is N - 1, the last slice, and needs far more than 32 bits, so a narrowed number would show
  // up here.
  EXPECT_EQ(c.k, 2791840427095839u);
}

// Reasons are compared word for word, so rewording a message in the parser means changing it here,
// and the K-less-than-N text also in the test that runs finishing_search. That program puts its
// name before the reason and a help hint after it; the parser returns the bare reason.
TEST(SearcherCommand, RefusedFormsSayWhy) {
  // Shared ending for every malformed K/N; each row puts the option and the value exactly as typed
  // in front of it.
  const std::string slice_form = ": expected K/N, two decimal numbers without sign or leading zeros";
  const std::string slices_form = ": expected N, a decimal number without sign or leading zeros";
  // No action member is needed, since every row expects kRefused.
  struct Row {
    std::vector<std::string> args;
    std::string reason;
  };
  // Several rows fix which complaint wins. "1/0" is told that N must be at least 1, not that K is
  // too large. "18446744073709551616/5" fails as a malformed number, because 2^64 does not fit,
  // before K is compared with N. "-1/4" after --slice is taken as its value and not as an unknown
  // option. Limits are tried one step beyond: 6885 slices for 6884 keys, and 3199 keys where 400
  // bytes already give 3200 keys with a single bit set.
  const Row rows[] = {
      {{"--slice", "5/5"}, "--slice 5/5: K must be less than N (slices are numbered 0 to N - 1)"},
      {{"--slice", "9/5"}, "--slice 9/5: K must be less than N (slices are numbered 0 to N - 1)"},
      {{"--slice", "1/0"}, "--slice 1/0: N must be at least 1"},
      {{"--slice", "0/760099"}, "--slice 0/760099: N must be at most 760098, the number of keys"},
      {{"--slices", "760099"}, "--slices 760099: N must be at most 760098, the number of keys"},
      {{"--slices", "0"}, "--slices 0: N must be at least 1"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"slice"}, "unexpected argument 'slice'"},
      {{""}, "unexpected argument ''"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--slice"}, "--slice needs a value (K/N)"},
      {{"--slices"}, "--slices needs a value (N)"},
      {{"--slice", "1/4", "--slice", "2/4"}, "--slice is given twice"},
      {{"--slice", "1/4", "--slices", "4"}, "give --slice K/N or --slices N, not both"},
      {{"--slice", "1/4", "2/4"}, "unexpected argument '2/4'"},
      // --plan goes with --slice K/N only, and is checked like the slice.
      {{"--slices", "4", "--plan"}, "--plan goes with --slice K/N"},
      {{"--plan"}, "--plan goes with --slice K/N"},
      {{"--slice", "1/4", "--plan", "--plan"}, "--plan is given twice"},
      {{"--slice", "1/4", "--plan=1"}, "--plan takes no value"},
      {{"--slice", "4/4", "--plan"}, "--slice 4/4: K must be less than N (slices are numbered 0 to N - 1)"},
      {{"--slice", "0/760099", "--plan"}, "--slice 0/760099: N must be at most 760098, the number of keys"},
      {{"--version=2"}, "--version takes no value"},
      {{"--slice", "x"}, "--slice x" + slice_form},
      {{"--slice", "-1/4"}, "--slice -1/4" + slice_form},
      {{"--slice", "+1/4"}, "--slice +1/4" + slice_form},
      {{"--slice", "01/4"}, "--slice 01/4" + slice_form},
      {{"--slice", "1/04"}, "--slice 1/04" + slice_form},
      {{"--slice", "1/4/8"}, "--slice 1/4/8" + slice_form},
      {{"--slice", "1 /4"}, "--slice 1 /4" + slice_form},
      {{"--slice", "1/"}, "--slice 1/" + slice_form},
      {{"--slice=/4"}, "--slice /4" + slice_form},
      {{"--slice="}, "--slice needs a value (K/N)"},
      {{"--slice", "4"}, "--slice 4" + slice_form},
      {{"--slices", "00"}, "--slices 00" + slices_form},
      {{"--slices", "1e3"}, "--slices 1e3" + slices_form},
      {{"--slices", "0x10"}, "--slices 0x10" + slices_form},
      // 2^64 does not fit; 2^64 - 1 does, and is too many slices.
      {{"--slices", "18446744073709551616"}, "--slices 18446744073709551616" + slices_form},
      {{"--slices", "99999999999999999999"}, "--slices 99999999999999999999" + slices_form},
      {{"--slices", "18446744073709551615"}, "--slices 18446744073709551615: N must be at most 760098, the number of keys"},
      {{"--slice", "18446744073709551616/5"}, "--slice 18446744073709551616/5" + slice_form},
      // Families that are none, each with the limit it breaks.
      {{"--key-bytes", "0"}, "--key-bytes 0 --max-bits 5: keys of 0 bytes: a key has 1 to 400 bytes"},
      {{"--key-bytes", "401"}, "--key-bytes 401 --max-bits 5: keys of 401 bytes: a key has 1 to 400 bytes"},
      {{"--max-bits", "41"}, "--key-bytes 5 --max-bits 41: 1 to 41 bits set: a 5-byte key has 1 to 40 bits to set"},
      {{"--max-bits", "0"}, "--key-bytes 5 --max-bits 0: 1 to 0 bits set: a 5-byte key has 1 to 40 bits to set"},
      {{"--key-bytes", "400", "--max-bits", "8"},
       "--key-bytes 400 --max-bits 8: the 400-byte keys with 1 to 8 bits set are more than 9223372036854775800 keys, "
       "the most the 64-bit counters hold; 400-byte keys take at most 6 bits"},
      {{"--key-bytes", "x"}, "--key-bytes x: expected L, a decimal number without sign or leading zeros"},
      {{"--max-bits", "05"}, "--max-bits 05: expected S, a decimal number without sign or leading zeros"},
      {{"--key-bytes", "2", "--slice", "0/6885"}, "--slice 0/6885: N must be at most 6884, the number of keys"},
      {{"--key-bytes", "2", "--key-bytes", "3"}, "--key-bytes is given twice"},
      {{"--max-bits", "3", "--max-keys", "100"}, "give --max-bits S or --max-keys N, not both"},
      {{"--key-bytes", "400", "--max-keys", "3199"}, "--key-bytes 400 --max-keys 3199: even one bit set gives 3200 keys"},
      {{"--max-keys", "0"}, "--key-bytes 5 --max-keys 0: even one bit set gives 40 keys"},
      {{"--max-keys", "1e6"}, "--max-keys 1e6: expected N, a decimal number without sign or leading zeros"},
      {{"--key-bytes", "0", "--max-keys", "100"}, "--key-bytes 0: keys of 0 bytes: a key has 1 to 400 bytes"},
  };
  for (const Row& row : rows) {
    const SearcherCommand c = parse_searcher_command(row.args, kSmall);
    // The expected reason names the failing row here, as the arguments are not printed.
    EXPECT_EQ(c.action, SearcherAction::kRefused) << row.reason;
    // Being refused is not enough: a form turned down for another cause fails on this line.
    EXPECT_EQ(c.reason, row.reason);
  }
}

}  // namespace
