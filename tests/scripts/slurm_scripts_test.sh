#!/usr/bin/env bash
# The Slurm scripts as a node runs them, without Slurm: slice-array.sbatch
# with the variables Slurm sets for an array task, report.sbatch and its exit
# status (the rule run-slices.sh follows), and what submit.sh refuses before
# it submits anything.
#   slurm_scripts_test.sh SCRIPTS_DIR FINISHING_SEARCH FAR_FROM_IDEAL_SEARCH COLLIDE_REPORT
set -euo pipefail
scripts=$1
finishing_search=$2
far_from_ideal_search=$3
collide_report=$4
common=$scripts/slice-common.sh

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"
cd "$scratch"  # where submit.sh would make its default log directory

logs=$scratch/logs
mkdir -p "$logs"
log_of() { echo "$logs/finishing_search.slice-$1-of-4.log"; }
task() {  # TASK_ID OFFSET
  run env SLURM_ARRAY_TASK_ID="$1" SLURM_ARRAY_JOB_ID=41 SLURM_JOB_ID=$((42 + $1)) SLURM_ARRAY_TASK_COUNT=2 \
    bash "$scripts/slurm/slice-array.sbatch" "$common" "$finishing_search" 4 "$2" "$logs" finishing_search
}

# --- slice-array.sbatch: task 1 of the array at offset 2 is slice 3.
task 1 2
expect_status 0 "task 1 at offset 2"
# finishing_search's lines begin with its family's, then the slice's first line.
[[ $(sed -n 2p -- "$(log_of 3)") == "slice 3/4 of finishing_search: keys 570074 to 760098 of 760098 (190025 keys)" ]] ||
  fail "task 1 at offset 2 did not run slice 3: $(head -n 2 -- "$(log_of 3)")"
ends_all_done "$(log_of 3)" || fail "slice 3 does not end in all done"
# Complete: not run again.
touch -d '2001-02-03 04:05:06' "$(log_of 3)"
stamp=$(stat -c '%Y %s' -- "$(log_of 3)")
task 1 2
expect_status 0 "a complete slice's task"
grep -q "slice 3/4 is already complete" "$scratch/out" || fail "no word on the complete slice: $(cat "$scratch/out")"
[[ $(stat -c '%Y %s' -- "$(log_of 3)") == "$stamp" ]] || fail "a complete slice was run again"
# "all done" without its newline is cut short: run again, whole.
truncate -s -1 "$(log_of 3)"
task 1 2
expect_status 0 "a slice cut short in its last line"
ends_all_done "$(log_of 3)" || fail "the slice cut short in \"all done\" was not run again"
for t in 0 1 2; do
  task "$t" 0
  expect_status 0 "task $t at offset 0"
done
run env -u SLURM_ARRAY_TASK_ID bash "$scripts/slurm/slice-array.sbatch" "$common" "$finishing_search" 4 0 "$logs" finishing_search
expect_status 64 "slice-array.sbatch outside an array task"

# --- report.sbatch: the exit rule over the logs there are.
report() {  # LOG_DIR [N]
  run bash "$scripts/slurm/report.sbatch" "$common" "$collide_report" "$1" finishing_search "${2:-4}"
}
report_says() {  # PATTERN WHAT
  grep -Eq -- "$1" "$scratch/out" || fail "report.sbatch: $2: $(cat "$scratch/out")"
}
report "$logs"
expect_status 0 "every slice complete"
report_says "^finishing_search: 4 of 4 slices complete\$" "no count of the complete slices"
report_says "^  slices +4 complete, 0 cut short, 0 missing, of 4\$" "the report is not over the four logs"

cp -- "$(log_of 2)" "$scratch/slice-2.log"
truncate -s -1 "$(log_of 2)"
report "$logs"
expect_status 4 "\"all done\" without its newline"
report_says "^finishing_search: 3 of 4 slices complete\$" "slice 2 counted complete"
cp -- "$scratch/slice-2.log" "$(log_of 2)"

mv -- "$(log_of 1)" "$scratch/slice-1.log"
report "$logs"
expect_status 4 "a missing slice"
report_says "^  slices +3 complete, 0 cut short, 1 missing, of 4\$" "the report does not name the missing slice"

echo "not a line of any searcher" >>"$(log_of 0)"
report "$logs"
expect_status 1 "a log the report refuses (no verdict)"

mkdir -p "$scratch/empty"
report "$scratch/empty"
expect_status 1 "no logs at all"
report_says "no slice logs finishing_search.slice-\*-of-4.log in " "no word on the missing logs"

# A FAIL verdict is 2 however few slices ended: one slice of a weak hash.
weak_n=2662506230  # slices of about 2^20 keys
mkdir -p "$scratch/weak"
"$far_from_ideal_search" --slice "0/$weak_n" >"$scratch/weak/far_from_ideal_search.slice-0-of-$weak_n.log"
run bash "$scripts/slurm/report.sbatch" "$common" "$collide_report" "$scratch/weak" far_from_ideal_search "$weak_n"
expect_status 2 "one slice of a weak hash"
report_says "FAIL: far more collisions than an ideal hash" "no FAIL verdict"

# A relative log directory named "-" is the directory "-", not cd's OLDPWD.
mkdir -p "$scratch/cwd/-"
cp -- "$scratch/slice-1.log" "$scratch/cwd/-/finishing_search.slice-1-of-4.log"
cd "$scratch/cwd"
OLDPWD=$logs report -
cd "$scratch"
expect_status 4 "report.sbatch over the log directory -"
report_says "^  slices +1 complete, 0 cut short, 3 missing, of 4\$" "the report is not over the log in -"

for args in "$common $collide_report $logs finishing_search" "$common $collide_report $logs finishing_search 0" \
  "$common $collide_report $logs small/search 4"; do
  read -ra words <<<"$args"
  run bash "$scripts/slurm/report.sbatch" "${words[@]}"
  expect_status 64 "report.sbatch $args"
done
# Without the scripts' slice-common.sh not even the statuses are known: 1.
run bash "$scripts/slurm/report.sbatch"
expect_status 1 "report.sbatch with no arguments"
grep -q '^usage: report.sbatch SLICE_COMMON ' "$scratch/out" || fail "report.sbatch with no arguments: $(cat "$scratch/out")"

# --- submit.sh refuses, before anything is submitted or made, a log directory
# that sbatch --output would read as a pattern, and a bad command line.
for dir in "$scratch/100%" "$scratch/job%j" "$scratch/back\\slash"; do
  run bash "$scripts/slurm/submit.sh" --logs "$dir" "$finishing_search" 4
  expect_status 64 "submit.sh --logs $dir"
  grep -qF "which sbatch --output would read as a file name pattern" "$scratch/out" ||
    fail "submit.sh --logs $dir: no reason given: $(cat "$scratch/out")"
  [[ ! -e $dir ]] || fail "submit.sh --logs $dir made the directory"
done
mkdir -p "$scratch/50%/sub"
cd "$scratch/50%/sub"
run bash "$scripts/slurm/submit.sh" --logs runs "$finishing_search" 4
cd "$scratch"
expect_status 64 "submit.sh --logs runs under a directory with a %"
for args in "$finishing_search" "$finishing_search 0" "--max-running 0 $finishing_search 4" "$finishing_search 760099" \
  "$scratch/no-such-searcher 4" "$finishing_search 4 --array=0-3"; do
  read -ra words <<<"$args"
  run bash "$scripts/slurm/submit.sh" "${words[@]}"
  expect_status 64 "submit.sh $args"
done
echo "slice-array.sbatch, report.sbatch and submit.sh as expected"
