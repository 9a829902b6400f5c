#!/usr/bin/env bash
# Runs the N slices of one search on this machine, PARALLEL at a time, each
# into its own log, and reports them as one search at the end. A slice whose
# log already ends in "all done" is skipped, so running the same command again
# after a stop resumes the search (a slice that was cut short starts again).
# Each slice's searcher holds a lock on its log: a second run beside the first
# (or beside the orphaned slices of one killed with kill -9) leaves those
# logs alone. With --pairs each slice also writes its record file of sampled
# keys beside its log, and collide_pairs reports over them at the end.
# With PARALLEL above 1 the slices of each slot are held to that slot's own
# share of the processors (slice-cpus.sh); --no-pin leaves them free.
set -uo pipefail

here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")
# shellcheck source-path=SCRIPTDIR source=slice-common.sh
source "$here/slice-common.sh" || exit 1
# shellcheck source-path=SCRIPTDIR source=slice-cpus.sh
source "$here/slice-cpus.sh"

# Each slice runs the searcher's eight workers on a 1.5 GiB table: a slice
# counts seven cores, where bench_search's node figure finds that two slices
# take most of a node of 15 and a third adds little
# (docs/measurements/search-tuning.md).
readonly kCoresPerSlice=7
readonly kKibPerSlice=$((16 * 1024 * 1024 / 10)) # 1.6 GiB

usage() {
  printf 'usage: %s [--logs DIR] [--pairs [--pairs-bits D]] [--no-pin] [--key-bytes L] [--max-bits S | --max-keys N]\n' "$kCommandName"
  printf '       %*s SEARCHER N [PARALLEL]\n' "${#kCommandName}" ''
  cat <<EOF
  SEARCHER  a searcher's name (collide_spooky, collide_aes, ... as built or installed), or a path to one
  N         the number of slices to cut the search into
  PARALLEL  slices run at once (default: one per 7 cores and 1.6 GiB of available memory)
  --logs DIR  where the logs SEARCHER.slice-K-of-N.log go (default: SEARCHER.slices-of-N,
              for a plug-in collide_plugin.HASH.slices-of-N, for another family
              SEARCHER.L-bytes-S-bits.slices-of-N)
  --key-bytes L, --max-bits S, --max-keys N
              the family of keys every slice searches, passed to the searcher
              (default: the searcher's own)
  --pairs     each slice also keeps the keys whose hash has D sampled bits zero
              in SEARCHER.slice-K-of-N.pairs beside its log, and collide_pairs
              reports over them after collide_report's report
  --pairs-bits D  the sampled bits, $kPairsMinBits to $kPairsMaxBits (default $kPairsDefaultBits): one key in 2^D kept
  --no-pin    leave the slices free to run on any processor (by default, with
              PARALLEL above 1, each slot's slices are held to their own
              share of the processors the script may use, with taskset)
  -h, --help  print this text
Beside each log, SEARCHER.slice-K-of-N.times keeps when the slice started and
ended; the status page SEARCHER.status.html is rewritten as slices end.
Slices whose log ends in "all done" are skipped: run it again to resume.
Logs of another plug-in's hash (or another build of its library), or of
another family of keys, in DIR refuse the run.
With --pairs a slice is skipped only when its record file is complete too
(of D bits); record files of another D refuse the run.
A slice whose log another searcher is writing (it holds the log's lock) is
left alone, and counts as not complete.
Exit status (from collide_report's verdict over every log there is, and
with --pairs collide_pairs' over every record file):
  $kSlicesComplete    every slice complete, and the verdict like an ideal hash
  $kSlicesFail    far more collisions than an ideal hash (FAIL) in either report,
       complete or not
  $kSlicesIncomplete    not every slice complete (cut short, missing, failed to start or
       left to another writer), and the verdict so far like an ideal hash
  $kSlicesNoVerdict    no verdict: bad or unreadable logs or record files, none at all,
       or no collide_report (with --pairs: no collide_pairs)
  $kSlicesOutputFailure    the report, or a slice's log, could not be written
  $kSlicesUsage   a bad command line
  129, 130, 143  stopped by SIGHUP, SIGINT (Ctrl+C) or SIGTERM
EOF
}

logs=
pairs=0
pairs_bits=
pin=1
family_args=()
positional=()
while (($# > 0)); do
  case $1 in
    --logs | --logs=*)
      if ! take_value "$@" || [[ -z $value ]]; then usage_error "--logs needs a directory"; fi
      logs=$value
      shift "$value_shift"
      ;;
    --pairs)
      pairs=1
      shift
      ;;
    --pairs-bits | --pairs-bits=*)
      take_pairs_bits "$@"
      shift "$value_shift"
      ;;
    --no-pin)
      pin=0
      shift
      ;;
    --key-bytes | --key-bytes=* | --max-bits | --max-bits=* | --max-keys | --max-keys=*)
      take_family_option "$@" || usage_error "${1%%=*} needs a number"
      shift "$value_shift"
      ;;
    -h | --help)
      usage
      exit "$kExitSuccess"
      ;;
    --)
      shift
      positional+=("$@")
      break
      ;;
    -*) usage_error "unknown option: $1" ;;
    *)
      positional+=("$1")
      shift
      ;;
  esac
done
((${#positional[@]} >= 2 && ${#positional[@]} <= 3)) || usage_error "expected SEARCHER N [PARALLEL]"
if [[ -n $pairs_bits ]] && ((!pairs)); then usage_error "--pairs-bits needs --pairs"; fi
[[ -n $pairs_bits ]] || pairs_bits=$kPairsDefaultBits
searcher_arg=${positional[0]}
n=${positional[1]}
parallel=${positional[2]:-}
# Plain decimal, no more digits than bash's arithmetic holds; the searcher
# itself refuses an N above its number of keys.
[[ $n =~ ^[1-9][0-9]{0,17}$ ]] || usage_error "N must be a positive whole number: $n"
if [[ -n $parallel ]]; then
  [[ $parallel =~ ^[1-9][0-9]{0,5}$ ]] || usage_error "PARALLEL must be a positive whole number: $parallel"
else
  cores=$(nproc)
  mem_kib=$(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo)
  [[ $mem_kib =~ ^[0-9]+$ ]] || mem_kib=$kKibPerSlice
  parallel=$((cores / kCoresPerSlice))
  ((mem_kib / kKibPerSlice < parallel)) && parallel=$((mem_kib / kKibPerSlice))
  ((parallel < 1)) && parallel=1
fi

program=$(find_program "$searcher_arg" "$here") || exit "$kSlicesUsage"
report_program=$(find_program collide_report "$here") || report_program=
# Without collide_pairs the record files would wait for a report that never
# comes: said before any slice runs.
if ((pairs)); then
  pairs_program=$(find_program collide_pairs "$here") || {
    echo "$kCommandName: --pairs needs collide_pairs, which is not found: nothing run" >&2
    exit "$kSlicesNoVerdict"
  }
fi

# The plan of slice 0 checks N against the searcher before anything runs,
# and gives the searcher's own name for the logs, and a plug-in's line.
read_plan "$program" "$n" "${family_args[@]}" || exit $?
name=$plan_searcher

[[ -n $logs ]] || logs=$(default_log_dir "$n")
logs=$(log_dir_path "$logs") || exit $?

# The run's temporary folder, run-slices.PID.XXXXXX, is removed as the
# script ends; one whose script was killed (kill -9) is removed by the next
# run, which finds its pid gone.
readonly kWorkPrefix=run-slices.
tmp_root=${TMPDIR:-/tmp}
for stale in "$tmp_root/$kWorkPrefix"*.*; do
  [[ -d $stale && ! -L $stale && -O $stale ]] || continue
  stale_pid=${stale#"$tmp_root/$kWorkPrefix"}
  stale_pid=${stale_pid%%.*}
  [[ $stale_pid =~ ^[1-9][0-9]*$ ]] && ! kill -0 "$stale_pid" 2>/dev/null && rm -rf -- "$stale"
done
work=$(mktemp -d "$tmp_root/$kWorkPrefix$$.XXXXXX") || exit "$kSlicesNoVerdict"
trap 'rm -rf -- "$work"' EXIT
log_base=$name$kSliceFileMiddle
log_end=$kSliceFileOf$n$kLogFileSuffix
times_end=$kSliceFileOf$n$kTimesFileSuffix
record_file_end=$kSliceFileOf$n$kPairsFileSuffix
page=$name.status.html
pairs_svg=$name.pairs-of-$n.svg
# With --pairs, the searcher's own arguments for it and what a slice's
# completeness takes (take_slice_log, slice_is_complete) beside the log.
pairs_args=()
((pairs)) && pairs_args=(--pairs "$logs" --pairs-bits "$pairs_bits")
slice_records() { ((pairs)) && printf '%s\n' "$logs/$log_base$1$record_file_end" "$pairs_bits" "$pairs_program"; }
# After scan_logs and scan_records into $work: the K whose log and record file
# are both complete, in ascending order.
complete_with_records() {
  awk 'FILENAME == ARGV[1] { records[$1]; next } ($1 in records)' "$work/records_complete" "$work/complete"
}

# Logs of another plug-in, or of another family, have the same names: they
# are refused before anything runs.
scan_logs "$logs" "$name" "$n" "$work" "$plan_plugin_prefix" "$plan_family_line" || exit $?
refuse_other_hash "$kCommandName" "$logs" "$work" || exit "$kSlicesUsage"
if ((pairs)); then
  # A slice is complete when its log is and its record file of the same D.
  scan_records "$logs" "$name" "$n" "$pairs_bits" "$work" "$pairs_program" || exit $?
  refuse_other_pairs_bits "$kCommandName" "$logs" "$pairs_bits" "$work" || exit "$kSlicesUsage"
  complete_with_records >"$work/complete.both" || exit "$kSlicesNoVerdict"
  # A complete log whose record file is missing or cut short: its slice runs
  # again (the searcher starts both over). Named up to kNamedReruns.
  readonly kNamedReruns=10
  awk -v limit="$kNamedReruns" -v n="$n" -v base="$log_base" -v end="$record_file_end" '
    FILENAME == ARGV[1] { both[$1]; next }
    !($1 in both) {
      if (++count <= limit) printf "slice %s/%s: its log is complete but its record file %s%s%s is missing or cut short: it runs again\n", $1, n, base, $1, end
    }
    END { if (count > limit) printf "... and %d more slices with a complete log run again for their record files\n", count - limit }' \
    "$work/complete.both" "$work/complete" || exit "$kSlicesNoVerdict"
  mv -- "$work/complete.both" "$work/complete" || exit "$kSlicesNoVerdict"
fi
complete=$(wc -l <"$work/complete")
echo "$name: $n slices, $complete already complete, $((n - complete)) to run, $parallel at a time; logs in $logs"

# slot_cpus[s]: the processors of the slices that run in slot s (empty: free).
slot_cpus=()
if ((pin)); then
  mapfile -t slot_cpus < <(slice_cpu_shares "$parallel")
  if ((${#slot_cpus[@]} > 0)) && ! command -v taskset >/dev/null; then
    echo "$kCommandName: taskset not found: the slices run on any processor" >&2
    slot_cpus=()
  fi
fi
((${#slot_cpus[@]} == 0)) || echo "each slot's slices held to their own processors (taskset -c): ${slot_cpus[*]}"

# The slices to run, in order, made as they are read: every K that is not
# complete (at the largest N there are far too many to list first). K is
# printed with %.0f: a plain print gives 6 digits past 2^31 in mawk, and a
# double holds every K exactly (N is at most 2.8e15 < 2^53).
exec {todo_fd}< <(awk -v n="$n" '
  BEGIN {
    have = (getline done_k < ARGV[1]) > 0
    for (k = 0; k < n; k++) {
      if (have && k == done_k + 0) { have = (getline done_k < ARGV[1]) > 0; continue }
      printf "%.0f\n", k
    }
    exit
  }' "$work/complete")
todo_pid=$!
# Nothing ever arrives on it: a read with a timeout on it waits without a process.
mkfifo -- "$work/idle" && exec {idle_fd}<>"$work/idle" || exit "$kSlicesNoVerdict"
readonly kPollSeconds=0.1

declare -A slice_of_pid=() slot_of_pid=()

# Stopped from outside: the traps only note the signal's status, and the
# loop below stops the slices (background jobs, which ignore Ctrl+C in a
# script) at its next turn, at most kPollSeconds later: the report that
# follows must not run inside a trap, which bash may leave in the middle (a
# read's timeout jumps back to the read). Their logs stay cut short for the
# next run. Once they have ended, and their times say so, the page and the
# report are written over the logs as the stop left them; a second stop ends
# the script at once.
stop_status=
stop_slices() {
  local pid
  trap - INT TERM HUP
  kill -TERM "$todo_pid" 2>/dev/null
  for pid in "${!slice_of_pid[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${!slice_of_pid[@]}"; do
    wait "$pid" 2>/dev/null
    (($? == kExitSliceLeftAlone)) || note_end "${slice_of_pid[$pid]}"
  done
  echo "$kCommandName: stopped; ${#slice_of_pid[@]} running slices were stopped, run the same command again to resume" >&2
  exec {todo_fd}<&-
  report_search
  exit "$1"
}
trap 'stop_status=130' INT
trap 'stop_status=143' TERM
trap 'stop_status=129' HUP

# note_end K: the end of slice K's run beside its log, after the start that
# this run wrote (none where its process ended before writing one).
note_end() {
  local times=$logs/$log_base$1$times_end
  [[ $(cat -- "$times" 2>/dev/null) =~ ^start\ [0-9]+$ ]] && printf 'end %s\n' "$EPOCHSECONDS" >>"$times"
}

# The slice's process takes the log (under its lock; a log left alone ends
# it with kExitSliceLeftAlone), notes the start beside it and becomes the
# searcher (exec, through taskset's own exec where the slot holds it to its
# processors), so the pid kept here is the searcher's; it keeps none of this
# script's own descriptors. It runs in the first free slot.
start_slice() {
  local k=$1 slot=0 held=() taken=" ${slot_of_pid[*]} " log=$logs/$log_base$k$log_end why
  # A log that cannot be made (a folder that is not writable, a full disk)
  # stops the run from starting more slices: the next could not be made
  # either.
  if ! { : >>"$log"; } 2>"$work/log-error"; then
    why=$(head -n 1 -- "$work/log-error")
    echo "$kCommandName: slice $k/$n: cannot create its log $log (${why##*: }): no more slices are started" >&2
    log_failed=1
    return 1
  fi
  while [[ $taken == *" $slot "* ]]; do slot=$((slot + 1)); done
  ((${#slot_cpus[@]} == 0)) || held=(taskset -c "${slot_cpus[slot]}")
  (
    exec {todo_fd}<&- {idle_fd}<&-
    mapfile -t records < <(slice_records "$k")
    take_slice_log "$k" "$n" "$log" "${records[@]}" || exit
    printf 'start %s\n' "$EPOCHSECONDS" >"$logs/$log_base$k$times_end"
    exec "${held[@]}" "$program" "${family_args[@]}" --slice "$k/$n" "${pairs_args[@]}" >&"$slice_log_fd" {slice_log_fd}>&-
  ) &
  slice_of_pid[$!]=$k
  slot_of_pid[$!]=$slot
}

finish_slice() {
  local pid=$1 status k log last records
  wait "$pid"
  status=$?
  k=${slice_of_pid[$pid]}
  # A log left alone is another writer's, and so are its times.
  ((status == kExitSliceLeftAlone)) || note_end "$k"
  unset 'slice_of_pid[$pid]' 'slot_of_pid[$pid]'
  log=$logs/$log_base$k$log_end
  mapfile -t records < <(slice_records "$k")
  if slice_is_complete "$log" "${records[@]}" && log_is_of_run "$log" "$plan_plugin_prefix" "$plan_family_line"; then
    complete=$((complete + 1))
    echo "slice $k/$n complete ($complete of $n complete, ${#slice_of_pid[@]} running)"
  elif log_is_complete "$log" && ((status != kExitSliceLeftAlone)); then
    echo "slice $k/$n ended with status $status, its log complete but its record file $log_base$k$record_file_end not; it starts again on the next run"
  elif ((status == kExitSliceLeftAlone)); then
    echo "slice $k/$n: another searcher is writing its log; left to it, not complete"
  elif ((status == kExitPluginMismatch)); then
    echo "slice $k/$n stopped: its hash library's batch form gave another hash than its single-key form" \
         "(the searcher's message above); no slice of this library can be trusted until that is fixed"
  else
    last=$(tail -n 1 -- "$log" 2>/dev/null)
    echo "slice $k/$n ended with status $status before \"all done\" (last line: ${last:-none}); it starts again on the next run"
  fi
  write_page_now
}


# The status page as slices end, at most once a kPageSeconds: over a million
# logs the report takes a while. A page the report did not write (a log it
# refused, a full disk) is said on standard error with the report's reason,
# once for each reason, and tried again as the next slice ends. The report
# at the end writes it once more.
readonly kPageSeconds=30
readonly kPageReasonLines=3
page_written=0
page_failure=
write_page_now() {
  [[ -n $report_program ]] && ((EPOCHSECONDS - page_written >= kPageSeconds)) || return 0
  local started=$EPOCHSECONDS before after status why scan_complete scan_present scan_other
  mkdir -p -- "$work/page" && scan_logs "$logs" "$name" "$n" "$work/page" "$plan_plugin_prefix" "$plan_family_line" && ((scan_present > 0)) ||
    return 0
  # The report writes the page under another name and renames it: a new
  # page is a new file.
  before=$(stat -c %i -- "$logs/$page" 2>/dev/null)
  (cd -- "$logs" && exec "$report_program" --html "$page" --log-list "$work/page/present") >/dev/null \
    2>"$work/page/report-errors"
  status=$?
  after=$(stat -c %i -- "$logs/$page" 2>/dev/null)
  if [[ -n $after && $after != "$before" ]]; then
    page_written=$started
    page_failure=
    return 0
  fi
  why=$(head -n "$kPageReasonLines" -- "$work/page/report-errors" 2>/dev/null | paste -sd ' ')
  [[ -n $why ]] || why="collide_report ended with status $status and said nothing"
  if [[ $why != "$page_failure" ]]; then
    echo "$kCommandName: the status page $logs/$page could not be written: $why (tried again as slices end)" >&2
    page_failure=$why
  fi
  return 0
}

# Returns once at least one running slice has ended (or a stop is noted),
# having finished every one that has. bash reaps a child as it ends (in its
# SIGCHLD handler): from then on the pid answers no kill -0, and `wait PID`
# still gives its status. So the running pids are polled, kPollSeconds apart. Not `wait -n`: bash
# 5.2's skips a child whose end the shell has already noted (as `jobs` does),
# and then blocks until another slice ends, with the slot idle meanwhile.
finish_some() {
  local pid ended
  while :; do
    ended=0
    for pid in "${!slice_of_pid[@]}"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        finish_slice "$pid"
        ended=1
      fi
    done
    ((ended)) || [[ -n $stop_status ]] && return
    read -r -t "$kPollSeconds" -u "$idle_fd"
  done
}

# The report over the logs as they are now, and with --pairs the sampled
# pairs' over the record files; search_status gets the script's exit status
# by slices_status. A slice that another writer finished meanwhile counts as
# complete, one it is still writing does not.
report_search() {
  local complete report_status pairs_status scan_complete scan_present scan_other
  scan_logs "$logs" "$name" "$n" "$work" "$plan_plugin_prefix" "$plan_family_line" || { search_status=$?; return; }
  echo "$name: $scan_complete of $n slices complete"
  complete=$scan_complete
  if ((pairs)); then
    scan_records "$logs" "$name" "$n" "$pairs_bits" "$work" "$pairs_program" || { search_status=$?; return; }
    complete=$(complete_with_records | wc -l)
    echo "$name: $complete of $n slices complete with their record files ($pairs_bits bits)"
  fi
  if [[ -z $report_program ]]; then
    echo "$kCommandName: collide_report not found, no report" >&2
    search_status=$kSlicesNoVerdict
    return
  fi
  if ((scan_present == 0)); then
    echo "$kCommandName: no slice logs in $logs, no report" >&2
    search_status=$kSlicesNoVerdict
    return
  fi
  # With --pairs, the sample's report over every record file with a whole
  # header (it counts what each one's marks prove covered), by a list as the
  # logs are, comes first, into a file: the status page shows its verdict
  # beside the table's. It is printed after collide_report's.
  local pairs_page=()
  if ((pairs)); then
    pairs_status=$kSlicesNoVerdict
    : >"$work/pairs-report"
    if ((scan_records_readable == 0)); then
      echo "$kCommandName: no record files in $logs, no report of the sampled pairs" >&2
    else
      (cd -- "$logs" && exec "$pairs_program" --svg "$pairs_svg" --list "$work/records_readable") >"$work/pairs-report"
      pairs_status=$?
    fi
    [[ -s $work/pairs-report ]] && pairs_page=(--pairs-report "$work/pairs-report")
  fi
  # The report reads every log there is (it names the cut-short and missing
  # slices itself), and writes the status page beside them. The names go in a
  # list, not on the command line: a million of them are far beyond what one
  # command line holds.
  (cd -- "$logs" && exec "$report_program" --html "$page" "${pairs_page[@]}" --log-list "$work/present")
  report_status=$?
  if ((!pairs)); then
    search_status=$(slices_status "$complete" "$n" "$report_status")
    return
  fi
  if [[ -s $work/pairs-report ]] && ! { echo && cat -- "$work/pairs-report"; }; then
    echo "$kCommandName: cannot write the report of the sampled pairs to standard output" >&2
    pairs_status=$kSlicesOutputFailure
  fi
  search_status=$(slices_status "$complete" "$n" "$report_status" "$pairs_status")
}

log_failed=0
while [[ -z $stop_status ]]; do
  while [[ -z $stop_status ]] && ((!log_failed && ${#slice_of_pid[@]} < parallel)) && read -r -u "$todo_fd" k; do
    start_slice "$k"
  done
  ((${#slice_of_pid[@]} > 0)) || break
  finish_some
done
[[ -z $stop_status ]] || stop_slices "$stop_status"
trap - INT TERM HUP
exec {todo_fd}<&-
report_search
# A log that could not be made is an output failure, unless the verdict is FAIL.
((log_failed && search_status != kSlicesFail)) && search_status=$kSlicesOutputFailure
exit "$search_status"
