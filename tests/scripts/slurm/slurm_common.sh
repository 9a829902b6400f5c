# shellcheck shell=bash
# Sourced by the Slurm cluster tests: their daemons, waits and checks of the
# slice logs and reports. The test sets `scratch` (every file it makes) and may
# set `client` to the command prefix that reaches the controller (empty when
# the controller listens where the test runs).
# shellcheck disable=SC2154 # scratch, scripts and collide_pairs are the sourcing test's

PATH=$PATH:/usr/sbin:/sbin
daemon_pids=()
daemon_names=()
job_ids=()
client=()

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Checks what every cluster test needs: root (slurmd starts every job as its
# user, which only root may do) and the daemons' and clients' programs.
require_tools() {
  (($(id -u) == 0)) || { echo "the Slurm cluster tests run as root (slurmd must be)" >&2; exit 1; }
  local tool
  for tool in munged mungekey slurmctld slurmd sbatch squeue sinfo scontrol scancel "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool not found: run scripts/install-deps.sh" >&2; exit 1; }
  done
}

# A Slurm client command, sent to the test's controller; none may hang the test.
slurm() { timeout 60 "${client[@]}" "$@"; }

stop_daemon() {
  local pid=$1 tries
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((tries = 0; tries < 100; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# start_watchdog SECONDS: ends the test (SIGTERM, so that its EXIT trap
# cleans up) once it has run SECONDS, before CTest's timeout would kill it
# with no cleanup at all.
watchdog_pid=
start_watchdog() {
  local main=$$
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$1" &
    nap=$!
    wait "$nap" && { echo "FAIL: the test ran past $1 s" >&2; kill -TERM "$main"; }
  ) &
  watchdog_pid=$!
}

# Cancels the test's jobs and stops its daemons, newest first; on a failure
# shows the last lines of every log the cluster wrote.
stop_jobs_and_daemons() {
  local status=$1 i file
  [[ -n $watchdog_pid ]] && kill -TERM "$watchdog_pid" 2>/dev/null
  if ((${#job_ids[@]} > 0)); then
    timeout 10 "${client[@]}" scancel "${job_ids[@]}" 2>/dev/null
    for ((i = 0; i < 10; i++)); do
      [[ -z $(timeout 5 "${client[@]}" squeue -h -o %i 2>/dev/null) ]] && break
      sleep 1
    done
  fi
  for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
    stop_daemon "${daemon_pids[i]}"
  done
  if ((status != 0)); then
    for file in "$scratch"/*.out "$scratch"/*.log "$scratch"/*/*.log "$scratch"/*/*.txt; do
      [[ -f $file ]] || continue
      echo "--- $file (last lines)" >&2
      tail -n 15 -- "$file" >&2
    done
  fi
}

start_daemon() {
  local name=$1
  shift
  "$@" >"$scratch/$name.out" 2>&1 &
  daemon_pids+=("$!")
  daemon_names+=("$name")
}

# Every daemon started must still run: one that died at start says why in its log.
check_daemons() {
  local i
  for i in "${!daemon_pids[@]}"; do
    kill -0 "${daemon_pids[i]}" 2>/dev/null || fail "${daemon_names[i]} ended at start"
  done
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it
# succeeds; fails with WHAT after SECONDS.
wait_until() {
  local seconds=$1 what=$2 i
  shift 2
  for ((i = 0; i < seconds * 5; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  fail "$what: not after $seconds s"
}

# munged with a key of its own; its socket directory must be 0711. Sets
# munge_socket. Short: the socket path must fit a Unix socket address.
start_munge() {
  mkdir -m 0700 "$scratch/munge"
  mkdir -m 0711 "$scratch/munge-run"
  munge_socket=$scratch/munge-run/munge.socket.2
  mungekey --create --keyfile="$scratch/munge/munge.key"
  start_daemon munged munged --foreground --force --key-file="$scratch/munge/munge.key" --socket="$munge_socket" \
    --pid-file="$scratch/munge-run/munged.pid" --log-file="$scratch/munged.log" --seed-file="$scratch/munge/munged.seed"
  wait_until 30 "munged's socket" munge_socket_ready
}
munge_socket_ready() { check_daemons; [[ -S $munge_socket ]]; }

# submit [SUBMIT OPTIONS...] DIR SEARCHER N [SBATCH OPTIONS...]: submit.sh
# with its own options (--max-running M, --pairs, --pairs-bits D,
# --pair-buckets P) and its logs in DIR, through the test's controller. Sets
# submit_out, array_ids and report_id, and with --pairs merge_id and sum_id.
submit() {
  local own=() logs searcher n kind id rest
  while [[ $1 == --* ]]; do
    case $1 in
      --pairs) own+=("$1"); shift ;;
      *) own+=("$1" "$2"); shift 2 ;;
    esac
  done
  logs=$1 searcher=$2 n=$3
  shift 3
  submit_out=$(slurm bash "$scripts/slurm/submit.sh" "${own[@]}" --logs "$logs" "$searcher" "$n" "$@")
  echo "$submit_out"
  array_ids=()
  report_id=
  merge_id=
  sum_id=
  while read -r kind _ id rest; do
    [[ $id =~ ^([0-9]+):$ ]] || continue
    job_ids+=("${BASH_REMATCH[1]}")
    case $kind in
      array) array_ids+=("${BASH_REMATCH[1]}") ;;
      report) report_id=${BASH_REMATCH[1]} ;;
      merge) merge_id=${BASH_REMATCH[1]} ;;
      sum) sum_id=${BASH_REMATCH[1]} ;;
    esac
  done <<<"$submit_out"
  [[ ${#array_ids[@]} -ge 1 && -n $report_id ]] || fail "submit.sh named no array job and report job"
  if [[ " ${own[*]} " == *" --pairs "* ]]; then
    [[ -n $merge_id && -n $sum_id ]] || fail "submit.sh --pairs named no merge job and sum job"
  fi
}

# check_pairs_sum REPORT DIR NAME N BITS: the sum job's report says every
# slice's record file is complete, and below that is exactly the report of
# one merge, collide_pairs (the test's $collide_pairs) over the same record
# files.
check_pairs_sum() {
  local report=$1 dir=$2 name=$3 n=$4 bits=$5
  [[ -f $report ]] || fail "no report of the sampled pairs $report"
  cat -- "$report"
  [[ $(head -n 1 -- "$report") == "$name: $n of $n slices' record files complete ($bits bits)" ]] ||
    fail "$report does not count every record file complete: $(head -n 1 -- "$report")"
  (cd -- "$dir" && find . -maxdepth 1 -name "$name.slice-*-of-$n.pairs" -printf '%f\n' | sort >"$scratch/pairs.list" &&
    "$collide_pairs" --list "$scratch/pairs.list") >"$scratch/one-merge.txt" ||
    fail "collide_pairs over the record files of $dir: status $?"
  cmp -s <(tail -n +2 -- "$report") "$scratch/one-merge.txt" ||
    fail "the sum of the buckets differs from one merge: $(diff "$scratch/one-merge.txt" <(tail -n +2 -- "$report"))"
}

# The job record (jobcomp/filetxt) of a job, or of an array's task; a
# requeued task has one record for each run.
job_records() { grep "^JobId=$1 " -- "$scratch/jobcomp.txt" 2>/dev/null; }
task_records() { grep " ArrayJobId=$1 ArrayTaskId=$2 " -- "$scratch/jobcomp.txt" 2>/dev/null; }
has_job_record() { [[ -n $(job_records "$1") ]]; }
record_field() { sed -n "s/.* $2=\([^ ]*\) .*/\1/p" <<<"$1"; }

# 1234567 as 1,234,567, as the report prints numbers.
group_digits() { sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta' <<<"$1"; }

# check_slice_logs DIR NAME N: the N logs tile the enumeration, each complete
# with one run's lines (one slice's first line, after the family's where
# there is one, "all done" last). Sets total_keys.
check_slice_logs() {
  local dir=$1 name=$2 n=$3 expected_first=1 k log first_line
  total_keys=
  for ((k = 0; k < n; k++)); do
    log=$dir/$name.slice-$k-of-$n.log
    [[ -f $log ]] || fail "no log for slice $k of $dir"
    first_line=$(head -n 2 -- "$log" | grep -v '^key family: ' | head -n 1)
    [[ $first_line =~ ^slice\ $k/$n\ of\ $name:\ keys\ ([0-9]+)\ to\ ([0-9]+)\ of\ ([0-9]+)\ \(([0-9]+)\ keys\)$ ]] ||
      fail "$log: first line $first_line"
    ((BASH_REMATCH[1] == expected_first)) || fail "slice $k starts at ${BASH_REMATCH[1]}, not $expected_first"
    expected_first=$((BASH_REMATCH[2] + 1))
    total_keys=${BASH_REMATCH[3]}
    [[ $(grep -c "^slice $k/$n of " -- "$log") == 1 ]] || fail "$log holds more than one run's first line"
    [[ $(tail -n 1 -- "$log") == "all done" ]] || fail "slice $k of $dir did not end in all done"
    [[ $(grep -c '^all done$' -- "$log") == 1 ]] || fail "$log holds more than one all done"
  done
  ((expected_first == total_keys + 1)) || fail "the slices end at key $((expected_first - 1)), not at the last key $total_keys"
}

# check_complete_report REPORT N TOTAL: the merged report counts every slice
# complete and sums their keys to all TOTAL.
check_complete_report() {
  local report=$1 n=$2 total=$3
  [[ -f $report ]] || fail "no report $report"
  cat -- "$report"
  grep -Eq "^  slices +$n complete, 0 cut short, 0 missing, of $n\$" "$report" ||
    fail "$report does not count every slice complete"
  grep -Eq "^  keys hashed +$(group_digits "$total") \(.*\) of $(group_digits "$total") " "$report" ||
    fail "$report does not sum the slices' keys to all $total"
}

# check_incomplete_report_job RECORD: the report job of a set with a slice cut
# short, whose verdict so far is like an ideal hash, ends with status 4 (the
# slice scripts' rule: incomplete), which Slurm records as FAILED.
check_incomplete_report_job() {
  [[ $1 == *" JobState=FAILED "*" ExitCode=4:0 "* ]] ||
    fail "report job of an incomplete set (expected status 4, incomplete): $1"
}
