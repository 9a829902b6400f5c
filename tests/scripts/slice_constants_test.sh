#!/usr/bin/env bash
# What the slice scripts share with the programs is the programs' own: the
# build's slice-constants.sh holds every exit status of the table, each
# constant there is what the programs do (the limits they refuse beyond, the
# names they give a slice's files, the lines they print), and a build from
# headers with a limit and a status changed changes what the scripts
# accept and how they end.
#   slice_constants_test.sh SCRIPTS_DIR SOURCE_DIR CXX FINISHING_SEARCH COLLIDE_PAIRS
set -euo pipefail
scripts=$1
source_dir=$2
cxx=$3
finishing_search=$4
collide_pairs=$5

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=../../scripts/slice-common.sh
source "$scripts/slice-common.sh"
[[ $slice_constants_file == "$COLLIDE128_BIN_DIR/slice-constants.sh" ]] ||
  fail "slice-common.sh took $slice_constants_file, not the build's own in $COLLIDE128_BIN_DIR"

# --- every status of the table, with its value.
statuses=0
while read -r name value; do
  statuses=$((statuses + 1))
  [[ ${!name-} == "$value" ]] || fail "$name is $value in lib/cli/exit_status.h but '${!name-}' in slice-constants.sh"
done < <(sed -n 's/^inline constexpr int \(k[A-Za-z]*\) = \([0-9]*\);$/\1 \2/p' "$source_dir/lib/cli/exit_status.h")
((statuses >= 7)) || fail "read only $statuses statuses from lib/cli/exit_status.h"

# --- the constants against what the programs do.
n=760098  # slices of one key: each search is over at once
plan=$("$finishing_search" --slice "0/$n" --plan)
# finishing_search's family is not the searchers' own: its line comes first.
family=${plan%%$'\n'*}
[[ $family =~ $kFamilyLineRegex ]] || fail "the family's line does not match kFamilyLineRegex: $family"
[[ ${BASH_REMATCH[1]} == 5 && ${BASH_REMATCH[2]} == 5 && ${BASH_REMATCH[3]} == 760098 ]] ||
  fail "kFamilyLineRegex's groups of '$family': ${BASH_REMATCH[*]}"
[[ ! "${family/5-byte/05-byte}" =~ $kFamilyLineRegex ]] || fail "kFamilyLineRegex takes a leading zero"
plan=${plan#*$'\n'}
[[ $plan =~ $kSliceFirstLineRegex ]] || fail "the plan line does not match kSliceFirstLineRegex: $plan"
[[ ${BASH_REMATCH[1]} == 0 && ${BASH_REMATCH[2]} == "$n" && ${BASH_REMATCH[3]} == finishing_search &&
  ${BASH_REMATCH[4]} == 1 && ${BASH_REMATCH[5]} == 1 && ${BASH_REMATCH[6]} == "$n" && ${BASH_REMATCH[7]} == 1 ]] ||
  fail "kSliceFirstLineRegex's groups of '$plan': ${BASH_REMATCH[*]}"
[[ ! "${plan/slice 0/slice 00}" =~ $kSliceFirstLineRegex ]] || fail "kSliceFirstLineRegex takes a leading zero"

out=$scratch/records
mkdir -p "$out"
log=$out/$(slice_file finishing_search 0 "$n" "$kLogFileSuffix")
records=$out/$(slice_file finishing_search 0 "$n" "$kPairsFileSuffix")
"$finishing_search" --slice "0/$n" --pairs "$out" >"$log" || fail "finishing_search --slice 0/$n --pairs: status $?"
log_is_complete "$log" || fail "a finished slice's log does not end in kAllDoneLine: $(tail -n 2 "$log")"
[[ -f $records ]] || fail "the record file is not named $(basename -- "$records"): $(ls "$out")"
[[ $(sed -n '/^bits /{p;q}' "$records") == "bits $kPairsDefaultBits" ]] || fail "the searchers' default D is not $kPairsDefaultBits"
[[ $(record_file_state "$records" "$collide_pairs") == "complete $kPairsDefaultBits" ]] ||
  fail "collide_pairs --check of a whole record file: $("$collide_pairs" --check "$records")"

# The searchers' limits of D, and collide_pairs' of P: the last value taken,
# the next refused as a bad command line.
for bits in "$kPairsMinBits" "$kPairsMaxBits"; do
  run "$finishing_search" --slice "1/$n" --pairs "$out" --pairs-bits "$bits"
  expect_status "$kExitSuccess" "finishing_search --pairs-bits $bits"
done
for bits in $((kPairsMinBits - 1)) $((kPairsMaxBits + 1)); do
  run "$finishing_search" --slice "1/$n" --pairs "$out" --pairs-bits "$bits"
  expect_status "$kExitUsage" "finishing_search --pairs-bits $bits"
done
(cd "$out" && "$collide_pairs" --bucket "0/$kPairBucketsMaxBits" --out result.txt "$(basename -- "$records")") >"$scratch/out" 2>&1 ||
  fail "collide_pairs --bucket 0/$kPairBucketsMaxBits: $(cat "$scratch/out")"
run "$collide_pairs" --bucket "0/$((kPairBucketsMaxBits + 1))" --out "$out/result.txt" "$records"
expect_status "$kExitUsage" "collide_pairs --bucket 0/$((kPairBucketsMaxBits + 1))"

# --- a build whose headers say D is at most 30 and a bad command line is
# 65: the scripts follow, with programs of the real build beside the file.
changed=$scratch/changed
mkdir -p "$changed/bin"
cp -r "$source_dir/lib" "$changed/lib"
sed -i 's/^inline constexpr int kPairsMaxBits = 36;/inline constexpr int kPairsMaxBits = 30;/' "$changed/lib/formats/sample_file_format.h"
sed -i 's/^inline constexpr int kExitUsage = 64;/inline constexpr int kExitUsage = 65;/' "$changed/lib/cli/exit_status.h"
grep -q 'kPairsMaxBits = 30;' "$changed/lib/formats/sample_file_format.h" && grep -q 'kExitUsage = 65;' "$changed/lib/cli/exit_status.h" ||
  fail "the headers' lines to change are not as this test knows them"
"$cxx" -std=c++20 -I "$changed" -o "$changed/slice_constants" "$source_dir/scripts/slice_constants.cpp" ||
  fail "scripts/slice_constants.cpp does not build against the changed headers"
"$changed/slice_constants" "$changed/bin/slice-constants.sh" || fail "the changed build's slice_constants failed"
for program in "$finishing_search" "$collide_pairs" "$COLLIDE128_BIN_DIR/collide_report"; do
  ln -s -- "$program" "$changed/bin/"
done
changed_run() { run env COLLIDE128_BIN_DIR="$changed/bin" "$@"; }
changed_run bash "$scripts/run-slices.sh" --logs "$scratch/changed-logs" --pairs --pairs-bits 31 finishing_search 4
expect_status 65 "run-slices.sh --pairs-bits 31 with D at most 30"
grep -qF -- "--pairs-bits must be a whole number from $kPairsMinBits to 30: 31" "$scratch/out" ||
  fail "run-slices.sh does not give the changed limit: $(cat "$scratch/out")"
changed_run bash "$scripts/run-slices.sh" --help
grep -qF "the sampled bits, $kPairsMinBits to 30 (default" "$scratch/out" || fail "the usage does not give the changed limit: $(cat "$scratch/out")"
changed_run bash "$scripts/slurm/submit.sh" --pairs --pairs-bits 31 finishing_search 4
expect_status 65 "submit.sh --pairs-bits 31 with D at most 30"
changed_run bash "$scripts/slurm/report.sbatch" "$scripts/slice-common.sh" "$collide_pairs" "$scratch" finishing_search 0
expect_status 65 "report.sbatch with N = 0"
[[ ! -e $scratch/changed-logs ]] || fail "a refused command line made the log directory"
echo "slice-constants.sh: every status, the programs' limits, names and lines, and a changed build as expected"
