#!/usr/bin/env bash
# run-slices.sh on this machine: a run resumes what an earlier one left (a
# complete slice is not run again, a cut-short one and a missing one are), and
# a run stopped from outside stops its slice, leaves its log cut short, and
# the next run starts that slice again. Then its exit statuses, its slots,
# log directories that cd would misread, N as large as the key count, and a
# second writer beside the orphaned slice of a run killed with kill -9.
#   run_slices_test.sh SCRIPTS_DIR FINISHING_SEARCH REAL_SEARCHER
set -euo pipefail
scripts=$1
finishing_search=$2
real_searcher=$3

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

# --- resume: of 4 slices, 1 is complete, 2 was cut short, 3 ends in "all done"
# without its newline (cut short in the middle of that line), 0 is missing.
logs=$scratch/resume
logs_resume=$logs
mkdir -p "$logs"
log_of() { echo "$logs/finishing_search.slice-$1-of-4.log"; }
"$finishing_search" --slice 1/4 >"$(log_of 1)"
ends_all_done "$(log_of 1)" || fail "finishing_search --slice 1/4 did not finish"
touch -d '2001-02-03 04:05:06' "$(log_of 1)"
complete_before=$(stat -c '%Y %s' "$(log_of 1)")
"$finishing_search" --slice 2/4 >"$scratch/slice-2.log"
head -n 2 "$scratch/slice-2.log" >"$(log_of 2)"
"$finishing_search" --slice 3/4 | head -c -1 >"$(log_of 3)"
[[ $(tail -n 1 -- "$(log_of 3)") == "all done" ]] || fail "the fixture of slice 3 does not end in all done"

status=0
out=$(bash "$scripts/run-slices.sh" --logs "$logs" "$finishing_search" 4 2) || status=$?
echo "$out"
((status == 0)) || fail "run-slices.sh ended with status $status"
grep -qx "finishing_search: 4 slices, 1 already complete, 3 to run, 2 at a time; logs in $logs" <<<"$out" ||
  fail "the plan line does not say 1 complete and 3 to run"
ran=$(sed -n 's|^slice \([0-9]*\)/4 complete (.*|\1|p' <<<"$out" | sort | tr '\n' ' ')
[[ $ran == "0 2 3 " ]] || fail "expected slices 0, 2 and 3 to run, the status lines name: $ran"
[[ $(stat -c '%Y %s' "$(log_of 1)") == "$complete_before" ]] || fail "the complete slice 1 was run again"
for k in 0 1 2 3; do
  ends_all_done "$(log_of "$k")" || fail "slice $k does not end in all done"
done
# The workers' lines interleave differently from run to run: the same lines.
cmp -s <(sort "$(log_of 2)") <(sort "$scratch/slice-2.log") || fail "the cut-short slice 2 was not run again whole"
grep -qx "finishing_search: 4 of 4 slices complete" <<<"$out" || fail "no final count"
# The report at the end is over all four logs, the complete one included.
total=$(sed -n 's/^slice 0\/4 of finishing_search: keys [0-9]* to [0-9]* of \([0-9]*\) .*/\1/p' "$(log_of 0)")
[[ -n $total ]] || fail "slice 0's first line: $(head -n 1 "$(log_of 0)")"
total=$(sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta' <<<"$total")
grep -Eq "^  slices +4 complete, 0 cut short, 0 missing, of 4\$" <<<"$out" || fail "the report does not count 4 complete slices"
grep -Eq "^  keys hashed +$total \(.*\) of $total " <<<"$out" || fail "the report does not sum the slices' keys to $total"

# A run with nothing left runs nothing.
out=$(bash "$scripts/run-slices.sh" --logs "$logs" "$finishing_search" 4 2)
grep -qx "finishing_search: 4 slices, 4 already complete, 0 to run, 2 at a time; logs in $logs" <<<"$out" ||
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

# --- a bad command line: status 64 (2 is a FAIL verdict), its reason, nothing run.
bad_lines=(
  "|expected SEARCHER N [PARALLEL]"
  "$finishing_search|expected SEARCHER N [PARALLEL]"
  "$finishing_search 0|N must be a positive whole number: 0"
  "$finishing_search 04|N must be a positive whole number: 04"
  "$finishing_search 4 0|PARALLEL must be a positive whole number: 0"
  "--frob $finishing_search 4|unknown option: --frob"
  "--logs|--logs needs a directory"
  "--logs= $finishing_search 4|--logs needs a directory"
  "$scratch/no-such-searcher 4|not an executable program: $scratch/no-such-searcher"
  "$finishing_search 760099|N must be at most 760098, the number of keys"
  "/bin/true 4|does not plan slices"
)
for line in "${bad_lines[@]}"; do
  read -ra args <<<"${line%%|*}"
  status=0
  (cd "$scratch" && bash "$scripts/run-slices.sh" "${args[@]}" >"$scratch/out" 2>&1) || status=$?
  expect_status 64 "run-slices.sh ${line%%|*}"
  grep -qF -- "${line#*|}" "$scratch/out" || fail "run-slices.sh ${line%%|*} does not say '${line#*|}': $(cat "$scratch/out")"
done
[[ -z $(find "$scratch" -maxdepth 1 -name '*.slices-of-*') ]] || fail "a bad command line made a log directory"

# A searcher that is finishing_search except for slice FAULT_SLICE: "cut" fails
# after its first lines, "garble" adds a line no searcher prints, "hold" waits
# for the file RELEASE first, "stall" waits for it after its first lines.
fixture=$scratch/faulty_search
{
  echo '#!/usr/bin/env bash'
  printf 'small=%q\n' "$finishing_search"
  cat <<'EOF'
if [[ $# == 2 && $1 == --slice && ${2%%/*} == "${FAULT_SLICE:-none}" ]]; then
  case $FAULT in
    cut) "$small" "$@" 2>/dev/null | head -n 3; exit 1 ;;
    garble) "$small" "$@"; echo "not a line of any searcher"; exit 0 ;;
    hold) while [[ ! -e $RELEASE ]]; do sleep 0.05; done ;;
    stall) "$small" "$@" | head -n 3; while [[ ! -e $RELEASE ]]; do sleep 0.05; done ;;
  esac
fi
exec "$small" "$@"
EOF
} >"$fixture"
chmod +x "$fixture"

# --- the exit rule.
run env FAULT=cut FAULT_SLICE=1 bash "$scripts/run-slices.sh" --logs "$scratch/cut" "$fixture" 4 2
expect_status 4 "a slice cut short, the rest like an ideal hash"
grep -q '^slice 1/4 ended with status 1 before "all done"' "$scratch/out" || fail "no word on the failed slice: $(cat "$scratch/out")"
grep -Eq "^  slices +3 complete, 1 cut short, 0 missing, of 4\$" "$scratch/out" || fail "the report does not show slice 1 cut short"
grep -qx "finishing_search: 3 of 4 slices complete" "$scratch/out" || fail "no count of 3 complete"
# Run again: slice 1 alone runs, and the search is complete.
run_slices --logs "$scratch/cut" "$fixture" 4 2
expect_status 0 "the cut-short slice run again"
grep -qx "finishing_search: 4 slices, 3 already complete, 1 to run, 2 at a time; logs in $scratch/cut" "$scratch/out" ||
  fail "the second run did not take up slice 1 alone: $(cat "$scratch/out")"

# The garbled slice ends first: the page it would be written into is said
# to be refused, with the report's reason, once however many slices end.
run env FAULT=garble FAULT_SLICE=0 bash "$scripts/run-slices.sh" --logs "$scratch/garble" "$fixture" 3 1
expect_status 1 "a log the report refuses (no verdict)"
page_refused="run-slices.sh: the status page $scratch/garble/finishing_search.status.html could not be written: collide_report: "
(($(grep -cF -- "$page_refused" "$scratch/out") == 1)) || fail "the refused page is not said once: $(cat "$scratch/out")"
grep -F -- "$page_refused" "$scratch/out" | grep -qF "finishing_search.slice-0-of-3.log" ||
  fail "the refused page's reason does not name the log: $(cat "$scratch/out")"

# The report cannot be written: 3 (the search itself is complete).
status=0
bash "$scripts/run-slices.sh" --logs "$logs_resume" "$finishing_search" 4 2 >/dev/full 2>"$scratch/out" || status=$?
expect_status 3 "run-slices.sh >/dev/full"

# --- a slot is never kept idle: while slice 0 holds one, the other slot runs
# slices 1, 2 and 3 to their end.
release=$scratch/release
FAULT=hold FAULT_SLICE=0 RELEASE=$release bash "$scripts/run-slices.sh" --logs "$scratch/hold" "$fixture" 4 2 \
  >"$scratch/hold.out" 2>&1 &
holder=$!
started_pids+=("$holder")
for ((tries = 0; tries < 300; tries++)); do
  (($(grep -c '^slice [123]/4 complete' "$scratch/hold.out") == 3)) && break
  sleep 0.1
done
(($(grep -c '^slice [123]/4 complete' "$scratch/hold.out") == 3)) ||
  fail "slices 1 to 3 did not all run while slice 0 was held: $(cat "$scratch/hold.out")"
grep -q '^slice 0/4 complete' "$scratch/hold.out" && fail "slice 0 ended while it was held"
touch "$release"
status=0
wait "$holder" || status=$?
((status == 0)) || fail "run-slices.sh with a held slice: status $status: $(cat "$scratch/hold.out")"

# --- a stop writes the page and the report once more, over the logs as the
# stop left them: the page written as slice 1 ended shows slice 0 running,
# the one after the stop shows it cut short, not running, and the three
# complete slices.
stopped=$scratch/stopped
stopped_page=$stopped/finishing_search.status.html
FAULT=stall FAULT_SLICE=0 RELEASE=$scratch/never bash "$scripts/run-slices.sh" --logs "$stopped" "$fixture" 4 2 \
  >"$scratch/stopped.out" 2>&1 &
runner=$!
started_pids+=("$runner")
for ((tries = 0; tries < 300; tries++)); do
  (($(grep -c '^slice [123]/4 complete' "$scratch/stopped.out") == 3)) && break
  sleep 0.1
done
(($(grep -c '^slice [123]/4 complete' "$scratch/stopped.out") == 3)) ||
  fail "slices 1 to 3 did not end beside the stalled slice 0: $(cat "$scratch/stopped.out")"
grep -q 'data-running' "$stopped_page" || fail "the page as slice 1 ended does not show slice 0 running"
kill -TERM "$runner"
status=0
wait "$runner" || status=$?
((status == 143)) || fail "the stopped run ended with status $status, not 143: $(cat "$scratch/stopped.out")"
! grep -q 'data-running' "$stopped_page" || fail "after the stop the page still shows a slice running"
grep -q '<b data-total="complete">3</b>' "$stopped_page" && grep -q '<b data-total="cut">1</b>' "$stopped_page" ||
  fail "after the stop the page does not count 3 slices complete and 1 cut short"
[[ $(cat "$stopped/finishing_search.slice-0-of-4.times") =~ ^start\ [0-9]+$'\n'end\ [0-9]+$ ]] ||
  fail "the stopped slice's times: $(cat "$stopped/finishing_search.slice-0-of-4.times")"
grep -qx 'finishing_search: 3 of 4 slices complete' "$scratch/stopped.out" &&
  grep -q '^Collision search report: finishing_search$' "$scratch/stopped.out" ||
  fail "no report after the stop: $(cat "$scratch/stopped.out")"

# --- a log folder that cannot be written, at a new N: one error, for the
# first log, and no slice started. Root writes wherever a folder's mode
# forbids it: for root the folder is mounted read-only, in a mount
# namespace of the run's own.
read_only=$scratch/read-only
mkdir -p "$read_only"
if ((EUID == 0)); then
  # shellcheck disable=SC2016 # the inner bash expands them
  run unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' bash \
    "$read_only" bash "$scripts/run-slices.sh" --logs "$read_only" "$finishing_search" 300 2
else
  chmod a-w "$read_only"
  run_slices --logs "$read_only" "$finishing_search" 300 2
  chmod u+w "$read_only"
fi
expect_status 3 "a log folder that cannot be written"
(($(grep -c 'cannot create its log' "$scratch/out") == 1)) &&
  grep -q "^run-slices.sh: slice 0/300: cannot create its log $read_only/finishing_search.slice-0-of-300.log (.*): no more slices are started\$" \
    "$scratch/out" || fail "not one error for the first log: $(cat "$scratch/out")"
! grep -q 'ended with status' "$scratch/out" || fail "slices were started into a folder that cannot be written"

# --- kill -9 leaves the script's temporary folder behind; the next run
# removes it.
tmp=$scratch/tmp
mkdir -p "$tmp"
TMPDIR=$tmp FAULT=hold FAULT_SLICE=0 RELEASE=$scratch/never bash "$scripts/run-slices.sh" --logs "$scratch/killed" \
  "$fixture" 2 1 >"$scratch/killed.out" 2>&1 &
runner=$!
started_pids+=("$runner")
# The held slice: the child of the script that runs the fixture with its
# slice (the script's own forks carry the fixture's path among its arguments).
for ((tries = 0; tries < 300; tries++)); do
  held_slice=$(pgrep -P "$runner" -f -- " $fixture --slice " || true)
  [[ -n $held_slice ]] && break
  sleep 0.1
done
[[ -n $held_slice ]] || fail "the run to be killed started no slice: $(cat "$scratch/killed.out")"
started_pids+=("$held_slice")
kill -KILL "$runner"
wait "$runner" 2>/dev/null || true
kill -TERM "$held_slice"
[[ -n $(ls -A "$tmp") ]] || fail "the killed run left no temporary folder: nothing to remove"
TMPDIR=$tmp run_slices --logs "$scratch/after-kill" "$finishing_search" 2 2
expect_status 0 "the run after a kill -9"
[[ -z $(ls -A "$tmp") ]] || fail "the killed run's temporary folder is still there: $(ls -A "$tmp")"

# --- log directories that a cd or an option would misread: "-" (cd's
# OLDPWD), "-x" (an option), "plain" (a name CDPATH leads elsewhere).
mkdir -p "$scratch/cwd" "$scratch/elsewhere/plain"
for dir in - -x plain; do
  cd "$scratch/cwd"
  run env OLDPWD="$scratch/elsewhere" CDPATH="$scratch/elsewhere" bash "$scripts/run-slices.sh" --logs "$dir" "$finishing_search" 2 2
  cd "$scratch"
  expect_status 0 "--logs $dir"
  [[ -f $scratch/cwd/$dir/finishing_search.slice-1-of-2.log ]] || fail "--logs $dir: no log in $scratch/cwd/$dir"
  grep -Eq "^  slices +2 complete, 0 cut short, 0 missing, of 2\$" "$scratch/out" ||
    fail "--logs $dir: the report is not over the two logs: $(cat "$scratch/out")"
done
[[ -z $(find "$scratch/elsewhere" -name '*.log') ]] || fail "logs went to the directory cd misread"

# --- N as large as the key count: one line checks it, and slice 0 (one key)
# runs at once instead of after a plan of 2.8e15 lines.
big=2791840427095840
logs=$scratch/big
bash "$scripts/run-slices.sh" --logs "$logs" "$real_searcher" "$big" 1 >"$scratch/big.out" 2>&1 &
runner=$!
started_pids+=("$runner")
for ((tries = 0; tries < 600; tries++)); do
  grep -q "^slice 0/$big complete" "$scratch/big.out" && break
  sleep 0.1
done
grep -q "^slice 0/$big complete" "$scratch/big.out" || fail "slice 0 of $big did not complete within 60 s: $(cat "$scratch/big.out")"
grep -qx "$name: $big slices, 0 already complete, $big to run, 1 at a time; logs in $logs" "$scratch/big.out" ||
  fail "no plan line for N = $big: $(cat "$scratch/big.out")"
[[ $(head -n 1 -- "$logs/$name.slice-0-of-$big.log") == "slice 0/$big of $name: keys 1 to 1 of $big (1 keys)" ]] ||
  fail "slice 0 of $big: $(head -n 1 -- "$logs/$name.slice-0-of-$big.log")"
kill -TERM "$runner"
status=0
wait "$runner" || status=$?
((status == 143)) || fail "run-slices.sh at N = $big stopped with status $status"

# --- two writers on one log: run-slices.sh is killed with kill -9, its slice
# runs on (orphaned) and holds its log; a second run-slices.sh and a Slurm task
# of the same slice say so and leave the log alone.
logs=$scratch/orphan
log=$logs/$name.slice-0-of-1.log
bash "$scripts/run-slices.sh" --logs "$logs" "$real_searcher" 1 1 >"$scratch/orphan.out" 2>&1 &
runner=$!
started_pids+=("$runner")
for ((tries = 0; tries < 600; tries++)); do
  [[ -f $log ]] && grep -q '^slice count 2^^0, ' "$log" && break
  sleep 0.1
done
grep -q '^slice count 2^^0, ' "$log" || fail "the real slice printed no progress line in 60 s: $(cat "$scratch/orphan.out")"
orphan=
for pid in $(pgrep -P "$runner"); do
  [[ $(readlink "/proc/$pid/exe") == "$(realpath "$real_searcher")" ]] && orphan=$pid
done
[[ -n $orphan ]] || fail "no searcher among run-slices.sh's children"
started_pids+=("$orphan")
kill -KILL "$runner"
wait "$runner" 2>/dev/null || true
kill -0 "$orphan" 2>/dev/null || fail "the slice did not outlive run-slices.sh"
first=$(head -n 1 -- "$log")
size=$(stat -c %s -- "$log")
times=$(cat -- "$logs/$name.slice-0-of-1.times")
[[ $times =~ ^start\ [0-9]+$ ]] || fail "the running slice's times: $times"

run_slices --logs "$logs" "$real_searcher" 1 1
expect_status 4 "a second run beside an orphaned slice"
grep -q "^slice 0/1: another searcher is writing its log; left to it, not complete" "$scratch/out" ||
  fail "the second run does not say the log is another's: $(cat "$scratch/out")"
grep -q "is being written by another searcher (it holds the lock): left alone" "$scratch/out" ||
  fail "no word on the lock: $(cat "$scratch/out")"
status=0
SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_JOB_ID=1 SLURM_JOB_ID=2 bash "$scripts/slurm/slice-array.sbatch" \
  "$scripts/slice-common.sh" "$real_searcher" 1 0 "$logs" "$name" >"$scratch/out" 2>&1 || status=$?
expect_status 75 "a Slurm task of a slice whose log another searcher holds"
grep -q "is being written by another searcher" "$scratch/out" || fail "the task does not say why: $(cat "$scratch/out")"
if [[ $(head -n 1 -- "$log") != "$first" ]] || (($(stat -c %s -- "$log") < size)); then
  fail "the orphaned slice's log was truncated by a second writer"
fi
[[ $(cat -- "$logs/$name.slice-0-of-1.times") == "$times" ]] || fail "a second writer wrote the running slice's times"
kill -0 "$orphan" 2>/dev/null || fail "the orphaned slice stopped"
kill -TERM "$orphan"
for ((tries = 0; tries < 300; tries++)); do
  kill -0 "$orphan" 2>/dev/null || break
  sleep 0.1
done

# --- each slot's processors. The first three processors this test may use
# (fewer where it has fewer; the cases that need more are left out).
mapfile -t cpus < <(awk '$1 == "Cpus_allowed_list:" {
  n = split($2, parts, ",")
  for (i = 1; i <= n && count < 3; i++) {
    split(parts[i], range, "-")
    last = range[2] == "" ? range[1] : range[2]
    for (c = range[1] + 0; c <= last + 0 && count < 3; c++) { print c; count++ }
  }
}' /proc/self/status)
# slice_cpu_shares: "ALLOWED PARALLEL|EXPECTED" (its lines joined by spaces),
# over processors a, b and c.
share_cases=()
if ((${#cpus[@]} >= 2)); then
  a=${cpus[0]} b=${cpus[1]}
  share_cases+=("$a,$b 2|$a $b" "$a,$b 1|" "$a,$b 3|")
fi
if ((${#cpus[@]} >= 3)); then
  c=${cpus[2]}
  # Three in two: one for the first slot, two for the second (as a range
  # where they are consecutive); with a gap, each by its number.
  if ((b == a + 1 && c == b + 1)); then
    share_cases+=("$a-$c 2|$a $b-$c" "$a-$c 3|$a $b $c")
  fi
  share_cases+=("$a,$c 2|$a $c")
fi
for case in "${share_cases[@]}"; do
  read -r allowed parallel <<<"${case%%|*}"
  # shellcheck disable=SC2016 # expanded by the inner bash
  got=$(taskset -c "$allowed" bash -c 'source "$1"; slice_cpu_shares "$2"' bash "$scripts/slice-cpus.sh" "$parallel" |
    paste -sd ' ')
  [[ $got == "${case#*|}" ]] || fail "slice_cpu_shares $parallel on $allowed: '$got', not '${case#*|}'"
done

# End to end, on two processors: the slices of each slot run on its one
# processor, both slots used; with --no-pin, and with one slot, on both.
if ((${#cpus[@]} >= 2)); then
  affinity=$scratch/affinity
  recording=$scratch/recording_search
  {
    echo '#!/usr/bin/env bash'
    printf 'small=%q\nrecord=%q\n' "$finishing_search" "$affinity"
    cat <<'EOF'
[[ $1 == --slice && $# == 2 ]] &&
  echo "$2 $(awk '$1 == "Cpus_allowed_list:" { print $2 }' /proc/self/status)" >>"$record"
exec "$small" "$@"
EOF
  } >"$recording"
  chmod +x "$recording"
  ((b == a + 1)) && both=$a-$b || both=$a,$b
  for case in "2|$a $b" "2 --no-pin|$both" "1|$both"; do
    read -r parallel option <<<"${case%%|*}"
    rm -rf -- "$affinity" "$scratch/pinned"
    run taskset -c "$a,$b" bash "$scripts/run-slices.sh" ${option:+"$option"} --logs "$scratch/pinned" "$recording" 4 "$parallel"
    expect_status 0 "run-slices.sh $option on $a,$b, $parallel at a time"
    (($(wc -l <"$affinity") == 4)) || fail "$option $parallel at a time: not 4 slices recorded: $(cat "$affinity")"
    used=$(cut -d ' ' -f 2 "$affinity" | sort -u | paste -sd ' ')
    expected=$(tr ' ' '\n' <<<"${case#*|}" | sort -u | paste -sd ' ')
    [[ $used == "$expected" ]] ||
      fail "run-slices.sh $option on $a,$b, $parallel at a time: slices on '$used', not '$expected': $(cat "$affinity")"
    if [[ $case == "2|"* ]]; then
      grep -qx "each slot's slices held to their own processors (taskset -c): $a $b" "$scratch/out" ||
        fail "no line naming the slots' processors: $(cat "$scratch/out")"
    else
      ! grep -q "held to their own processors" "$scratch/out" || fail "$option $parallel at a time held the slices"
    fi
  done
fi

echo "run-slices.sh: exit statuses, slots, log directories, large N, a second writer and the slots' processors as expected"
