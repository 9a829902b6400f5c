#!/usr/bin/env bash
# Runs the N slices of one search on this machine, PARALLEL at a time, each
# into its own log, and reports them as one search at the end. A slice whose
# log already ends in "all done" is skipped, so running the same command again
# after a stop resumes the search (a slice that was cut short starts again).
set -uo pipefail

here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")
# shellcheck source-path=SCRIPTDIR source=slice-common.sh
source "$here/slice-common.sh"

# Each slice runs the searcher's eight workers on a 1.5 GiB table. The
# workers wait on the table a share of the time, so two slices on 15 cores
# gave 1.2 to 1.7 times one, a third little more or less (bench_search's node
# figure): a slice counts seven cores.
readonly kCoresPerSlice=7
readonly kKibPerSlice=$((16 * 1024 * 1024 / 10)) # 1.6 GiB

usage() {
  cat <<'EOF'
usage: run-slices.sh [--logs DIR] SEARCHER N [PARALLEL]
  SEARCHER  collide_spooky, collide_spooky_xxh3, collide_aes, or a path to a searcher
  N         the number of slices to cut the search into
  PARALLEL  slices run at once (default: one per 7 cores and 1.6 GiB of available memory)
  --logs DIR  where the logs SEARCHER.slice-K-of-N.log go (default: SEARCHER.slices-of-N)
Beside each log, SEARCHER.slice-K-of-N.times keeps when the slice started and
ended; the status page SEARCHER.status.html is rewritten as slices end.
Slices whose log ends in "all done" are skipped: run it again to resume.
Exit status: 1 when a slice is not complete; else collide_report's status.
EOF
}

usage_error() {
  echo "run-slices.sh: $1" >&2
  usage >&2
  exit 2
}

logs=
positional=()
while (($# > 0)); do
  case $1 in
    --logs | --logs=*)
      take_value "$@" || usage_error "--logs needs a directory"
      logs=$value
      shift "$value_shift"
      ;;
    -h | --help)
      usage
      exit 0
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

program=$(find_program "$searcher_arg" "$here") || exit 2
report_program=$(find_program collide_report "$here") || report_program=

# The plan checks N against the searcher before anything runs, and gives the
# searcher's own name for the logs.
name=$(plan_name "$program" "$n") || exit 2

[[ -n $logs ]] || logs=$name.slices-of-$n
mkdir -p -- "$logs" || exit 1

# Written out in place, not by a function: a subshell per slice would cost
# minutes for a million slices.
log_base=$name.slice-
log_end=-of-$n.log
times_end=-of-$n.times
page=$name.status.html
is_complete() { [[ -f $1 && $(tail -n 1 -- "$1") == "all done" ]]; }

todo=()
for ((k = 0; k < n; k++)); do
  is_complete "$logs/$log_base$k$log_end" || todo+=("$k")
done
complete=$((n - ${#todo[@]}))
echo "$name: $n slices, $complete already complete, ${#todo[@]} to run, $parallel at a time; logs in $logs"

declare -A slice_of_pid=()
failed=0

# shellcheck disable=SC2317 # called from the traps below
# Stopped from outside: the slices (background jobs, which ignore Ctrl+C in a
# script) are stopped too, and their logs stay cut short for the next run.
stop_slices() {
  local pid
  for pid in "${!slice_of_pid[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${!slice_of_pid[@]}"; do
    wait "$pid" 2>/dev/null
    printf 'end %s\n' "$EPOCHSECONDS" >>"$logs/$log_base${slice_of_pid[$pid]}$times_end"
  done
  echo "run-slices.sh: stopped; ${#slice_of_pid[@]} running slices were stopped, run the same command again to resume" >&2
  exit "$1"
}
trap 'stop_slices 130' INT
trap 'stop_slices 143' TERM
trap 'stop_slices 129' HUP

start_slice() {
  local k=$1
  printf 'start %s\n' "$EPOCHSECONDS" >"$logs/$log_base$k$times_end"
  "$program" --slice "$k/$n" >"$logs/$log_base$k$log_end" &
  slice_of_pid[$!]=$k
}

finish_slice() {
  local pid=$1 status k log last
  wait "$pid"
  status=$?
  k=${slice_of_pid[$pid]}
  printf 'end %s\n' "$EPOCHSECONDS" >>"$logs/$log_base$k$times_end"
  unset 'slice_of_pid[$pid]'
  log=$logs/$log_base$k$log_end
  if is_complete "$log"; then
    complete=$((complete + 1))
    echo "slice $k/$n complete ($complete of $n complete, ${#slice_of_pid[@]} running)"
  else
    failed=$((failed + 1))
    last=$(tail -n 1 -- "$log")
    echo "slice $k/$n ended with status $status before \"all done\" (last line: ${last:-none}); it starts again on the next run"
  fi
  write_page_now
}

# The names go in a list, not on the command line: a million of them are far
# beyond what one command line holds.
list_logs() {
  report_logs=()
  for ((k = 0; k < n; k++)); do
    [[ -f $logs/$log_base$k$log_end ]] && report_logs+=("$log_base$k$log_end")
  done
}

# The status page as slices end, at most once a kPageSeconds: over a million
# logs the report takes a while. A page the report did not write (a log it
# refused) is tried again as the next slice ends. The report at the end
# writes it once more.
readonly kPageSeconds=30
page_written=0
write_page_now() {
  [[ -n $report_program ]] && ((EPOCHSECONDS - page_written >= kPageSeconds)) || return 0
  local k report_logs started=$EPOCHSECONDS written
  list_logs
  ((${#report_logs[@]} > 0)) || return 0
  (cd -- "$logs" && exec "$report_program" --html "$page" --log-list <(printf '%s\n' "${report_logs[@]}")) >/dev/null 2>&1
  (($? == 3)) && echo "run-slices.sh: could not write the status page $logs/$page" >&2
  written=$(stat -c %Y -- "$logs/$page" 2>/dev/null) && ((written >= started)) && page_written=$started
  return 0
}

# Returns after at least one running slice has ended. A slice's process that
# is gone no longer answers kill -0; wait -n only blocks while all still run.
finish_some() {
  local pid ended
  while :; do
    ended=()
    for pid in "${!slice_of_pid[@]}"; do
      kill -0 "$pid" 2>/dev/null || ended+=("$pid")
    done
    if ((${#ended[@]} > 0)); then
      for pid in "${ended[@]}"; do
        finish_slice "$pid"
      done
      return
    fi
    wait -n 2>/dev/null
  done
}

next=0
while ((next < ${#todo[@]} || ${#slice_of_pid[@]} > 0)); do
  while ((next < ${#todo[@]} && ${#slice_of_pid[@]} < parallel)); do
    start_slice "${todo[next]}"
    next=$((next + 1))
  done
  finish_some
done
trap - INT TERM HUP

echo "$name: $complete of $n slices complete"
if [[ -z $report_program ]]; then
  echo "run-slices.sh: collide_report not found, no report" >&2
  exit 1
fi
# The report reads every log there is (it names the cut-short and missing
# slices itself), and writes the status page beside them.
list_logs
if ((${#report_logs[@]} == 0)); then
  echo "run-slices.sh: no slice logs in $logs, no report" >&2
  exit 1
fi
(cd -- "$logs" && exec "$report_program" --html "$page" --log-list <(printf '%s\n' "${report_logs[@]}"))
report_status=$?
((complete == n)) || exit 1
exit "$report_status"
