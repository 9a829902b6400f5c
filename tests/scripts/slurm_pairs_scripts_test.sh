#!/usr/bin/env bash
# The Slurm scripts of --pairs as a node runs them, without Slurm:
# slice-array.sbatch with PAIRS_BITS (a complete log whose record file is
# missing runs again), the merge array's tasks (pairs-merge.sbatch) and the
# sum job (pairs-sum.sbatch): the sum of the buckets is the report of one
# merge, for two numbers of buckets; a missing bucket, a record file cut
# short and a failed merge task; and what submit.sh refuses of --pairs
# before it submits anything.
#   slurm_pairs_scripts_test.sh SCRIPTS_DIR FINISHING_SEARCH COLLIDE_PAIRS
set -euo pipefail
scripts=$1
finishing_search=$2
collide_pairs=$3
common=$scripts/slice-common.sh

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"
cd "$scratch"

logs=$scratch/logs
mkdir -p "$logs"
log_of() { echo "$logs/finishing_search.slice-$1-of-4.log"; }
records_of() { echo "$logs/finishing_search.slice-$1-of-4.pairs"; }
task() {  # K PAIRS_BITS
  run env SLURM_ARRAY_TASK_ID="$1" SLURM_ARRAY_JOB_ID=41 SLURM_JOB_ID=$((42 + $1)) \
    bash "$scripts/slurm/slice-array.sbatch" "$common" "$finishing_search" 4 0 "$logs" finishing_search "$2" "$collide_pairs"
}

# --- slice-array.sbatch with PAIRS_BITS: the log and the record file.
for k in 0 1 2 3; do
  task "$k" 8
  expect_status 0 "task $k with PAIRS_BITS 8"
  [[ $(sed -n '/^bits /{p;q}' "$(records_of "$k")") == "bits 8" ]] || fail "slice $k has no record file of 8 bits"
done
# A complete log whose record file is missing runs again; one whose record
# file is complete does not.
readonly kStaleMark=1000000000
touch -d "@$kStaleMark" "$(log_of 1)" "$(log_of 2)"
rm -- "$(records_of 2)"
task 2 8
expect_status 0 "a complete log without its record file"
grep -qF "slice 2/4: its log is complete but its record file $(records_of 2) is missing or cut short: it runs again" "$scratch/out" ||
  fail "no word on the missing record file: $(cat "$scratch/out")"
(($(stat -c %Y -- "$(log_of 2)") > kStaleMark)) && [[ -s $(records_of 2) ]] || fail "slice 2 was not run again"
task 1 8
expect_status 0 "a complete slice with its record file"
grep -q "slice 1/4 is already complete" "$scratch/out" || fail "no word on the complete slice: $(cat "$scratch/out")"
(($(stat -c %Y -- "$(log_of 1)") == kStaleMark)) || fail "the complete slice 1 was run again"
task 1 7
expect_status 64 "PAIRS_BITS 7"

# --- the merge tasks and the sum job.
merge() {  # B P [LOG_DIR]
  run env SLURM_ARRAY_TASK_ID="$1" SLURM_ARRAY_JOB_ID=51 SLURM_JOB_ID=$((52 + $1)) SLURM_MEM_PER_NODE=256 \
    bash "$scripts/slurm/pairs-merge.sbatch" "$common" "$collide_pairs" "${3:-$logs}" finishing_search 4 8 "$2"
}
sum() {  # P
  run bash "$scripts/slurm/pairs-sum.sbatch" "$common" "$collide_pairs" "$logs" finishing_search 4 8 "$1"
}
result_of() { echo "$logs/finishing_search.pairs-of-4.bucket-$1-of-$((1 << $2)).txt"; }
(cd "$logs" && "$collide_pairs" finishing_search.slice-{0,1,2,3}-of-4.pairs) >"$scratch/one-merge" 2>&1 ||
  fail "collide_pairs over the four record files: status $?: $(cat "$scratch/one-merge")"
for p in 2 1; do
  for ((b = 0; b < 1 << p; b++)); do
    merge "$b" "$p"
    expect_status 0 "merge task $b of P = $p"
    [[ -s $(result_of "$b" "$p") && ! -e $(result_of "$b" "$p").part ]] || fail "merge task $b of P = $p left no result in place"
  done
  sum "$p"
  expect_status 0 "the sum of P = $p"
  [[ $(head -n 1 "$scratch/out") == "finishing_search: 4 of 4 slices' record files complete (8 bits)" ]] ||
    fail "the sum of P = $p does not count the record files complete: $(head -n 1 "$scratch/out")"
  cmp -s <(tail -n +2 "$scratch/out") "$scratch/one-merge" ||
    fail "the sum of P = $p differs from one merge: $(diff "$scratch/one-merge" <(tail -n +2 "$scratch/out"))"
  [[ -s $logs/finishing_search.pairs-of-4.svg ]] || fail "the sum of P = $p wrote no plot"
done

# A bucket's result missing: refused, no verdict.
mv -- "$(result_of 1 2)" "$scratch/bucket-1"
sum 2
expect_status 1 "the sum without bucket 1 of 4"
mv -- "$scratch/bucket-1" "$(result_of 1 2)"

# A merge task that fails leaves no result, not even an earlier one: here
# the log directory it is given holds no record files.
mkdir -p "$scratch/empty"
echo "an earlier result" >"$scratch/empty/finishing_search.pairs-of-4.bucket-0-of-4.txt"
merge 0 2 "$scratch/empty"
expect_status 1 "a merge task without record files"
[[ ! -e $scratch/empty/finishing_search.pairs-of-4.bucket-0-of-4.txt ]] || fail "a failed merge task left an earlier result"

# A record file cut short (slice 3 stopped before its end mark): the sum is
# not complete, its verdict so far like an ideal hash: 4.
truncate -s -24 "$(records_of 3)"
for ((b = 0; b < 4; b++)); do
  merge "$b" 2
  expect_status 0 "merge task $b over a record file cut short"
done
sum 2
expect_status 4 "the sum over a record file cut short"
[[ $(head -n 1 "$scratch/out") == "finishing_search: 3 of 4 slices' record files complete (8 bits)" ]] ||
  fail "the sum over a record file cut short counts: $(head -n 1 "$scratch/out")"

for args in "$common $collide_pairs $logs finishing_search 4 8" "$common $collide_pairs $logs finishing_search 4 8 0" \
  "$common $collide_pairs $logs finishing_search 4 7 2" "$common $collide_pairs $logs finishing_search 4 8 25"; do
  read -ra words <<<"$args"
  run bash "$scripts/slurm/pairs-sum.sbatch" "${words[@]}"
  expect_status 64 "pairs-sum.sbatch $args"
done
merge 4 2
expect_status 64 "merge task 4 of 4 buckets"

# --- submit.sh refuses, before anything is submitted.
for line in "--pairs-bits 8 $finishing_search 4|--pairs-bits and --pair-buckets need --pairs" \
  "--pair-buckets 2 $finishing_search 4|--pairs-bits and --pair-buckets need --pairs" \
  "--pairs --pairs-bits 37 $finishing_search 4|--pairs-bits must be a whole number from 8 to 36: 37" \
  "--pairs --pair-buckets 0 $finishing_search 4|--pair-buckets must be a whole number from 1 to 24: 0" \
  "--pairs --pair-buckets 25 $finishing_search 4|--pair-buckets must be a whole number from 1 to 24: 25" \
  "--pairs --logs $logs $finishing_search 4|give --pairs-bits 8 to go on with them, or another --logs"; do
  read -ra words <<<"${line%%|*}"
  run bash "$scripts/slurm/submit.sh" "${words[@]}"
  expect_status 64 "submit.sh ${line%%|*}"
  grep -qF -- "${line#*|}" "$scratch/out" || fail "submit.sh ${line%%|*} does not say '${line#*|}': $(cat "$scratch/out")"
done
echo "slice-array.sbatch with records, pairs-merge.sbatch, pairs-sum.sbatch and submit.sh --pairs as expected"
