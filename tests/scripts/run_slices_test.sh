#!/usr/bin/env bash
# run-slices.sh on this machine: a run resumes what an earlier one left (a
# complete slice is not run again, a cut-short one and a missing one are), and
# a run stopped from outside stops its slice, leaves its log cut short, and
# the next run starts that slice again.
#   run_slices_test.sh SCRIPTS_DIR SMALL_SEARCH REAL_SEARCHER
set -euo pipefail
scripts=$1
small_search=$2
real_searcher=$3

scratch=$(mktemp -d)
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  rm -rf -- "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

ends_all_done() { [[ $(tail -n 1 -- "$1") == "all done" ]]; }

# --- resume: of 4 slices, 1 is complete, 2 was cut short, 0 and 3 are missing.
logs=$scratch/resume
mkdir -p "$logs"
log_of() { echo "$logs/small_search.slice-$1-of-4.log"; }
"$small_search" --slice 1/4 >"$(log_of 1)"
ends_all_done "$(log_of 1)" || fail "small_search --slice 1/4 did not finish"
touch -d '2001-02-03 04:05:06' "$(log_of 1)"
complete_before=$(stat -c '%Y %s' "$(log_of 1)")
"$small_search" --slice 2/4 >"$scratch/slice-2.log"
head -n 2 "$scratch/slice-2.log" >"$(log_of 2)"

status=0
out=$(bash "$scripts/run-slices.sh" --logs "$logs" "$small_search" 4 2) || status=$?
echo "$out"
((status == 0)) || fail "run-slices.sh ended with status $status"
grep -qx "small_search: 4 slices, 1 already complete, 3 to run, 2 at a time; logs in $logs" <<<"$out" ||
  fail "the plan line does not say 1 complete and 3 to run"
ran=$(sed -n 's|^slice \([0-9]*\)/4 complete (.*|\1|p' <<<"$out" | sort | tr '\n' ' ')
[[ $ran == "0 2 3 " ]] || fail "expected slices 0, 2 and 3 to run, the status lines name: $ran"
[[ $(stat -c '%Y %s' "$(log_of 1)") == "$complete_before" ]] || fail "the complete slice 1 was run again"
for k in 0 1 2 3; do
  ends_all_done "$(log_of "$k")" || fail "slice $k does not end in all done"
done
# The workers' lines interleave differently from run to run: the same lines.
cmp -s <(sort "$(log_of 2)") <(sort "$scratch/slice-2.log") || fail "the cut-short slice 2 was not run again whole"
grep -qx "small_search: 4 of 4 slices complete" <<<"$out" || fail "no final count"
# The report at the end is over all four logs, the complete one included.
total=$(sed -n 's/^slice 0\/4 of small_search: keys [0-9]* to [0-9]* of \([0-9]*\) .*/\1/p' "$(log_of 0)")
[[ -n $total ]] || fail "slice 0's first line: $(head -n 1 "$(log_of 0)")"
total=$(sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta' <<<"$total")
grep -Eq "^  slices +4 complete, 0 cut short, 0 missing, of 4\$" <<<"$out" || fail "the report does not count 4 complete slices"
grep -Eq "^  keys hashed +$total \(.*\) of $total " <<<"$out" || fail "the report does not sum the slices' keys to $total"

# A run with nothing left runs nothing.
out=$(bash "$scripts/run-slices.sh" --logs "$logs" "$small_search" 4 2)
grep -qx "small_search: 4 slices, 4 already complete, 0 to run, 2 at a time; logs in $logs" <<<"$out" ||
  fail "a finished search was not seen as complete: $out"
! grep -q '^slice ' <<<"$out" || fail "a finished search ran a slice again"

# --- stop: a real searcher's slice runs far longer than this test.
name=$(basename -- "$real_searcher")
logs=$scratch/stop
stop_log=$logs/$name.slice-0-of-1000.log
readonly kStaleMark=1000000000
run_until_first_line() {
  bash "$scripts/run-slices.sh" --logs "$logs" "$real_searcher" 1000 1 >"$scratch/stop.out" 2>&1 &
  runner=$!
  started_pids+=("$runner")
  local tries
  # A log written by this run: newer than the mark set on the one before.
  for ((tries = 0; tries < 300; tries++)); do
    if [[ -s $stop_log ]] && (($(stat -c %Y -- "$stop_log") > kStaleMark)) &&
      [[ $(head -n 1 -- "$stop_log") == "slice 0/1000 of $name: "* ]]; then
      return 0
    fi
    sleep 0.1
  done
  fail "slice 0 of $name printed no first line in 30 s: $(cat "$scratch/stop.out")"
}
stop_runner() {
  local slice_pids pid status=0
  slice_pids=$(pgrep -P "$runner" || true)
  [[ -n $slice_pids ]] || fail "run-slices.sh runs no slice"
  kill -TERM "$runner"
  wait "$runner" || status=$?
  ((status == 143)) || fail "run-slices.sh stopped with status $status, not 143"
  for pid in $slice_pids; do
    ! kill -0 "$pid" 2>/dev/null || fail "slice process $pid still runs after run-slices.sh stopped"
  done
  ! ends_all_done "$stop_log" || fail "a stopped slice's log ends in all done"
}
run_until_first_line
stop_runner
grep -q "run the same command again to resume" "$scratch/stop.out" || fail "no word on resuming: $(cat "$scratch/stop.out")"
# Started again, the cut-short slice runs again, into a new log.
touch -d "@$kStaleMark" "$stop_log"
run_until_first_line
grep -qx "$name: 1000 slices, 0 already complete, 1000 to run, 1 at a time; logs in $logs" "$scratch/stop.out" ||
  fail "the second run did not take up the cut-short slice: $(cat "$scratch/stop.out")"
stop_runner
echo "run-slices.sh resumed and stopped as expected"
