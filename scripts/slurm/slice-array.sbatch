#!/usr/bin/env bash
# One task of a slice array: runs slice SLURM_ARRAY_TASK_ID + OFFSET of N.
# Submitted by submit.sh, which passes every path whole and absolute (Slurm
# runs a copy of this script, away from the scripts directory).
#   slice-array.sbatch SLICE_COMMON PROGRAM N OFFSET LOG_DIR NAME [PAIRS_BITS COLLIDE_PAIRS] [-- ARGUMENT...]
# SLICE_COMMON is the scripts' slice-common.sh. The ARGUMENTs after -- go to
# the searcher before its own (the family of keys). With PAIRS_BITS the searcher
# also writes its record file of sampled keys (--pairs LOG_DIR --pairs-bits
# PAIRS_BITS) beside its log, which COLLIDE_PAIRS --check judges. A slice
# whose log already ends in "all done" (and, with PAIRS_BITS, whose record
# file is complete with those bits) is
# not run again, so the same submission after a stop runs only what is
# missing. A requeued task starts its slice again from the first
# key and overwrites its log. The searcher holds a lock on its log while it
# runs: a task whose log another searcher is writing (a second submission, or
# run-slices.sh on the same logs), or whose complete log is another hash's,
# leaves it alone and fails with status 75.
#SBATCH --job-name=collide-slices
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --mem=2200M
#SBATCH --requeue
set -uo pipefail
usage() {
  echo "usage: slice-array.sbatch SLICE_COMMON PROGRAM N OFFSET LOG_DIR NAME [PAIRS_BITS COLLIDE_PAIRS] [-- ARGUMENT...], as a task of an array (SLURM_ARRAY_TASK_ID)" >&2
}
# The statuses come with SLICE_COMMON: without it, 1.
# shellcheck source-path=SCRIPTDIR source=../slice-common.sh
[[ -f ${1:-} ]] && source "$1" || { usage; exit 1; }
searcher_args=()
for ((i = 1; i <= $#; i++)); do
  if [[ ${!i} == -- ]]; then
    searcher_args=("${@:i+1}")
    set -- "${@:1:i-1}"
    break
  fi
done
if (($# != 6 && $# != 8)) || [[ ! ${SLURM_ARRAY_TASK_ID:-} =~ ^(0|[1-9][0-9]*)$ ]]; then
  usage
  exit "$kSlicesUsage"
fi
program=$2
n=$3
offset=$4
logs=$5
name=$6
k=$((SLURM_ARRAY_TASK_ID + offset))
log=$logs/$(slice_file "$name" "$k" "$n" "$kLogFileSuffix")
records=()
pairs_args=()
if (($# == 8)); then
  pairs_bits_valid "$7" ||
    { echo "slice-array.sbatch: PAIRS_BITS must be from $kPairsMinBits to $kPairsMaxBits: $7" >&2; exit "$kSlicesUsage"; }
  records=("$logs/$(slice_file "$name" "$k" "$n" "$kPairsFileSuffix")" "$7" "$8")
  pairs_args=(--pairs "$logs" --pairs-bits "$7")
fi
# The plan tells this run's hash: a complete log of another is not this
# slice's, and is left as it is.
read_plan "$program" "$n" "${searcher_args[@]}" || exit $?
# already_complete: ends the task when the slice needs no run.
already_complete() {
  slice_is_complete "$log" "${records[@]}" || return 0
  if ! log_is_of_run "$log" "$plan_plugin_prefix" "$plan_family_line"; then
    echo "slice $k/$n: $log is complete, but not of $(plan_hash_text): left alone" >&2
    exit "$kExitSliceLeftAlone"
  fi
  echo "slice $k/$n is already complete: $log"
  exit "$kExitSuccess"
}
already_complete
if ((${#records[@]} > 0)) && log_is_complete "$log"; then
  echo "slice $k/$n: its log is complete but its record file ${records[0]} is missing or cut short: it runs again"
fi
# The log is this task's only under its lock; one that another searcher
# holds, or whose slice became complete meanwhile, is left as it is.
status=0
take_slice_log "$k" "$n" "$log" "${records[@]}" || status=$?
if ((status != 0)); then
  already_complete
  exit "$status"
fi
# The start and end times beside the log, for the status page. The searcher
# runs under this shell to be timed: a cancel, a preemption or the time limit
# signals every process of the job, the searcher among them, and the shell
# notes the end once the searcher is gone. The searcher's standard output is
# the locked descriptor: the lock lasts as long as the searcher.
times=$logs/$(slice_file "$name" "$k" "$n" "$kTimesFileSuffix")
printf 'start %s\n' "$(date +%s)" >"$times"
trap 'printf "end %s\n" "$(date +%s)" >>"$times"; exit 143' TERM
"$program" "${searcher_args[@]}" --slice "$k/$n" "${pairs_args[@]}" >&"$slice_log_fd" {slice_log_fd}>&- || status=$?
printf 'end %s\n' "$(date +%s)" >>"$times"
exit "$status"
