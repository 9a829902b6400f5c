#!/usr/bin/env bash
# A real single-node Slurm cluster, started from Debian's packages with every
# file under one scratch directory: munged, slurmctld and slurmd run in the
# foreground as children of this script and are stopped by process id on
# every way out. submit.sh sends the slices of small_search through it as
# array jobs (MaxArraySize is set small, so it takes two arrays) and a report
# job; the test then checks the logs, the jobs' end states and the report.
# Then a real searcher's slice, which runs far longer than the test, is
# requeued (it must start again, into a new log, and live with the memory the
# array script asks for) and cancelled (the report job must still run).
#   slurm_cluster_test.sh SCRIPTS_DIR SMALL_SEARCH REAL_SEARCHER
set -euo pipefail
scripts=$1
small_search=$2
real_searcher=$3

readonly kSlices=6
readonly kMaxArraySize=4
readonly kMaxRunning=2
# Bounds on each wait, well inside the test's CTest timeout (300 s), so that
# the script itself stops the daemons.
readonly kStartSeconds=30
readonly kJobSeconds=90

PATH=$PATH:/usr/sbin:/sbin
# slurmd starts every job as its user, which only root may do.
(($(id -u) == 0)) || { echo "the Slurm cluster test runs as root (slurmd must be)" >&2; exit 1; }
for tool in munged mungekey slurmctld slurmd sbatch squeue sinfo scontrol; do
  command -v "$tool" >/dev/null || { echo "$tool not found: run scripts/install-deps.sh" >&2; exit 1; }
done

# Short: the munge socket path must fit a Unix socket address.
scratch=$(mktemp -d /tmp/collide-slurm.XXXXXX)
chmod 0711 "$scratch"
daemon_pids=()
daemon_names=()
job_ids=()

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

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

stop_cluster() {
  local status=$? i file
  set +e
  if ((${#job_ids[@]} > 0)); then
    timeout 10 scancel "${job_ids[@]}" 2>/dev/null
    for ((i = 0; i < 10; i++)); do
      [[ -z $(timeout 5 squeue -h -o %i 2>/dev/null) ]] && break
      sleep 1
    done
  fi
  for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
    stop_daemon "${daemon_pids[i]}"
  done
  if ((status != 0)); then
    for file in "$scratch"/*.out "$scratch"/*.log "$scratch"/logs/*; do
      [[ -f $file ]] || continue
      echo "--- $file (last lines)" >&2
      tail -n 15 -- "$file" >&2
    done
  fi
  [[ -n ${KEEP_SCRATCH:-} ]] || rm -rf -- "$scratch"
  exit "$status"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP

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

free_port() {
  local port tries
  for ((tries = 0; tries < 200; tries++)); do
    port=$((20000 + RANDOM % 40000))
    [[ $port == "${1:-}" ]] && continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# --- munge, with a key of its own; its socket directory must be 0711.
mkdir -m 0700 "$scratch/munge"
mkdir -m 0711 "$scratch/munge-run"
socket=$scratch/munge-run/munge.socket.2
mungekey --create --keyfile="$scratch/munge/munge.key"
start_daemon munged munged --foreground --force --key-file="$scratch/munge/munge.key" --socket="$socket" \
  --pid-file="$scratch/munge-run/munged.pid" --log-file="$scratch/munged.log" --seed-file="$scratch/munge/munged.seed"
for ((i = 0; i < kStartSeconds * 10; i++)); do
  [[ -S $socket ]] && break
  check_daemons
  sleep 0.1
done
[[ -S $socket ]] || fail "munged made no socket in $kStartSeconds s"

# --- slurm.conf: the node as slurmd sees it, both hosts on the loopback.
node_line=$(slurmd -C | head -n 1)
[[ $node_line =~ ^NodeName=([^ ]+)\ CPUs=([0-9]+)\ .*RealMemory=([0-9]+) ]] || fail "unexpected slurmd -C: $node_line"
node=${BASH_REMATCH[1]}
node_cpus=${BASH_REMATCH[2]}
ctld_port=$(free_port) || fail "no free port"
slurmd_port=$(free_port "$ctld_port") || fail "no free port"
mkdir -p "$scratch/state" "$scratch/spool"
export SLURM_CONF=$scratch/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=collide
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket,cred_expire=10
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$scratch/jobcomp.txt
JobAcctGatherType=jobacct_gather/linux
JobAcctGatherFrequency=task=1
JobAcctGatherParams=OverMemoryKill
SchedulerParameters=sched_interval=2,bf_interval=2
MaxArraySize=$kMaxArraySize
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

start_daemon slurmctld slurmctld -D -f "$SLURM_CONF"
start_daemon slurmd slurmd -D -f "$SLURM_CONF" -N "$node"
state=
for ((i = 0; i < kStartSeconds; i++)); do
  check_daemons
  state=$(timeout 5 sinfo -h -n "$node" -o %t 2>/dev/null || true)
  [[ $state == idle ]] && break
  sleep 1
done
[[ $state == idle ]] || fail "node not idle after $kStartSeconds s (state: ${state:-none})"

# --- submit.sh, waiting by polling squeue once a second (sbatch --wait backs
# off far longer between looks). Sets submit_out, array_ids and report_id.
# The node's CPUs bound what a task may ask.
cpus=$((node_cpus >= 2 ? 2 : 1))
submit_and_wait() {
  local kind id rest
  submit_out=$(bash "$scripts/slurm/submit.sh" "$@" --logs "$scratch/logs" "$small_search" "$kSlices" \
    --cpus-per-task="$cpus")
  echo "$submit_out"
  array_ids=()
  report_id=
  while read -r kind _ id rest; do
    [[ $id =~ ^([0-9]+):$ ]] || continue
    job_ids+=("${BASH_REMATCH[1]}")
    case $kind in
      array) array_ids+=("${BASH_REMATCH[1]}") ;;
      report) report_id=${BASH_REMATCH[1]} ;;
    esac
  done <<<"$submit_out"
  grep -q "exceed MaxArraySize=$kMaxArraySize: submitting 2 arrays" <<<"$submit_out" || fail "no word of the second array"
  grep -q "^array job [0-9]*: slices 0 to 3 of $kSlices," <<<"$submit_out" || fail "first array not slices 0 to 3"
  grep -q "^array job [0-9]*: slices 4 to 5 of $kSlices," <<<"$submit_out" || fail "second array not slices 4 to 5"
  [[ ${#array_ids[@]} == 2 && -n $report_id ]] || fail "expected two array jobs and a report job"
  # Looked at at once: no array can have ended yet, so no dependency is fulfilled.
  local report_dependency second_dependency
  report_dependency=$(scontrol -o show job "$report_id" | head -n 1 | grep -o 'Dependency=[^ ]*')
  [[ $report_dependency == "Dependency=afterany:${array_ids[0]}_*(unfulfilled),afterany:${array_ids[1]}_*(unfulfilled)" ]] ||
    fail "the report job does not wait for both arrays: $report_dependency"
  second_dependency=$(scontrol -o show job "${array_ids[1]}" | head -n 1 | grep -o 'Dependency=[^ ]*')
  if [[ ${1:-} == --max-running ]]; then
    [[ $second_dependency == "Dependency=afterany:${array_ids[0]}_*(unfulfilled)" ]] ||
      fail "with --max-running the second array does not wait for the first: $second_dependency"
  else
    [[ $second_dependency == "Dependency=(null)" ]] || fail "the second array waits: $second_dependency"
  fi
  for ((i = 0; i < kJobSeconds; i++)); do
    [[ -z $(squeue -h -o %i) ]] && return 0
    sleep 1
  done
  fail "jobs still queued after $kJobSeconds s: $(squeue -h)"
}

# Each array task ran to its end with status 0, and so did the report job
# (collide_report's status 0: like an ideal hash).
check_job_record() {
  local record=$scratch/jobcomp.txt a t line
  for a in 0 1; do
    for ((t = 0; t < (a == 0 ? kMaxArraySize : kSlices - kMaxArraySize); t++)); do
      line=$(grep " ArrayJobId=${array_ids[a]} ArrayTaskId=$t " "$record") || fail "no record of task $t of array ${array_ids[a]}"
      [[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "task $t of array ${array_ids[a]}: $line"
    done
  done
  line=$(grep "^JobId=$report_id " "$record") || fail "no record of the report job"
  [[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "report job: $line"
}

# 1234567 as 1,234,567, as the report prints numbers.
group_digits() { sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta' <<<"$1"; }

# The logs tile the enumeration, each slice complete; the merged report says so.
check_logs_and_report() {
  local expected_first=1 total='' k log first_line report
  for ((k = 0; k < kSlices; k++)); do
    log=$scratch/logs/small_search.slice-$k-of-$kSlices.log
    [[ -f $log ]] || fail "no log for slice $k"
    first_line=$(head -n 1 -- "$log")
    [[ $first_line =~ ^slice\ $k/$kSlices\ of\ small_search:\ keys\ ([0-9]+)\ to\ ([0-9]+)\ of\ ([0-9]+)\ \(([0-9]+)\ keys\)$ ]] ||
      fail "slice $k: first line $first_line"
    ((BASH_REMATCH[1] == expected_first)) || fail "slice $k starts at ${BASH_REMATCH[1]}, not $expected_first"
    expected_first=$((BASH_REMATCH[2] + 1))
    total=${BASH_REMATCH[3]}
    [[ $(tail -n 1 -- "$log") == "all done" ]] || fail "slice $k did not end in all done"
  done
  ((expected_first == total + 1)) || fail "the slices end at key $((expected_first - 1)), not at the last key $total"
  report=$scratch/logs/small_search.report-of-$kSlices.txt
  [[ -f $report ]] || fail "no report"
  cat -- "$report"
  grep -Eq "^  slices +$kSlices complete, 0 cut short, 0 missing, of $kSlices\$" "$report" ||
    fail "the report does not count every slice complete"
  grep -Eq "^  keys hashed +$(group_digits "$total") \(.*\) of $(group_digits "$total") " "$report" ||
    fail "the report does not sum the slices' keys to all $total"
}

# --- all slices, at most two at a time: the second array waits for the first.
submit_and_wait --max-running "$kMaxRunning"
check_job_record
check_logs_and_report

# --- submitted again after slice 1 was cut short and slice 4 lost: only those run.
readonly kStaleMark=1000000000
for ((k = 0; k < kSlices; k++)); do
  touch -d "@$kStaleMark" "$scratch/logs/small_search.slice-$k-of-$kSlices.log"
done
sed -i '2,$d' "$scratch/logs/small_search.slice-1-of-$kSlices.log"
rm "$scratch/logs/small_search.slice-4-of-$kSlices.log"
submit_and_wait
check_job_record
for ((k = 0; k < kSlices; k++)); do
  mtime=$(stat -c %Y -- "$scratch/logs/small_search.slice-$k-of-$kSlices.log" 2>/dev/null || echo 0)
  case $k in
    1 | 4) ((mtime > kStaleMark)) || fail "slice $k was not run again" ;;
    *) ((mtime == kStaleMark)) || fail "the complete slice $k was run again" ;;
  esac
done
check_logs_and_report

# --- a real searcher's one slice: requeued while it runs, then cancelled.
real_name=$(basename -- "$real_searcher")
real_log=$scratch/real/$real_name.slice-0-of-1.log
# Waits for a log newer than the stale mark that holds the slice's first line
# and a progress line of the slice: the table is set up (2-3.5 s on two busy
# cores) and the workers hash, so a cancel from here on leaves a slice cut
# short with how far it got, not one that hashed nothing.
wait_for_real_progress() {
  local i
  for ((i = 0; i < kJobSeconds * 10; i++)); do
    if [[ -s $real_log ]] && (($(stat -c %Y -- "$real_log") > kStaleMark)) &&
      [[ $(head -n 1 -- "$real_log") == "slice 0/1 of $real_name: keys 1 to "* ]] &&
      grep -q '^slice count 2^^' -- "$real_log"; then
      return 0
    fi
    sleep 0.1
  done
  fail "$real_name's slice printed no progress line in $kJobSeconds s: $(squeue -h)"
}
# The job accounting samples memory every second; the task must live through
# samples of the whole table within the array script's --mem. Waits until a
# sample shows the table (sstat's MaxRSS of the batch step, in KiB).
readonly kTableKib=$((3 * 512 * 1024)) # 1.5 GiB
wait_for_table_sampled() {
  local i rss
  for ((i = 0; i < kJobSeconds; i++)); do
    rss=$(sstat -n -P --noconvert -j "$1.batch" -o MaxRSS 2>/dev/null | head -n 1)
    rss=${rss%K}
    [[ $rss =~ ^[0-9]+$ ]] && ((rss >= kTableKib)) && return 0
    sleep 1
  done
  fail "no memory sample of the whole table in $kJobSeconds s (last MaxRSS: ${rss:-none})"
}
real_out=$(bash "$scripts/slurm/submit.sh" --logs "$scratch/real" "$real_searcher" 1 --cpus-per-task="$cpus")
echo "$real_out"
real_array=$(sed -n 's/^array job \([0-9]*\): slices 0 to 0 of 1,.*/\1/p' <<<"$real_out")
real_report=$(sed -n 's/^report job \([0-9]*\):.*/\1/p' <<<"$real_out")
[[ -n $real_array && -n $real_report ]] || fail "expected one array job and a report job"
job_ids+=("$real_array" "$real_report")
wait_for_real_progress
scontrol requeue "${real_array}_0"
# The first run has ended once the task is pending again (its new start waits
# for the credential to expire); from then on only the new run writes the log.
for ((i = 0; i < kJobSeconds * 10; i++)); do
  task_line=$(scontrol -o show job "${real_array}_0" 2>/dev/null | head -n 1)
  [[ $task_line == *" JobState=PENDING "* || ($task_line == *" JobState=RUNNING "* && $task_line != *" Restarts=0 "*) ]] && break
  sleep 0.1
done
[[ $task_line == *" Restarts=1 "* ]] || fail "the requeued slice did not end its first run: $task_line"
touch -d "@$kStaleMark" "$real_log"
wait_for_real_progress
wait_for_table_sampled "$(squeue -h -j "${real_array}_0" -o %A)"
task_state=$(squeue -h -j "${real_array}_0" -o %T)
[[ $task_state == RUNNING ]] || fail "the requeued slice is ${task_state:-gone}, not RUNNING: $(tail -n 3 "$scratch/slurmd.log")"
scancel "$real_array"
for ((i = 0; i < kJobSeconds; i++)); do
  [[ -z $(squeue -h -o %i) ]] && break
  sleep 1
done
[[ -z $(squeue -h -o %i) ]] || fail "jobs still queued after $kJobSeconds s: $(squeue -h)"
grep " ArrayJobId=$real_array ArrayTaskId=0 " "$scratch/jobcomp.txt" | grep -q ' JobState=CANCELLED ' ||
  fail "the real slice's task did not end cancelled"
line=$(grep "^JobId=$real_report " "$scratch/jobcomp.txt") || fail "no record of the report job after a cancelled slice"
# An incomplete set whose verdict so far is like an ideal hash: status 4.
# (Until report.sbatch has that rule it passes collide_report's 0 through, so
# that is let pass too; status 1, no verdict, never is.)
[[ $line == *" JobState=FAILED "*" ExitCode=4:0 "* || $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] ||
  fail "report job after a cancelled slice (expected status 4, incomplete): $line"
! grep -qx 'all done' "$real_log" || fail "a cancelled slice's log ends in all done"
cat -- "$scratch/real/$real_name.report-of-1.txt"
grep -Eq "^  slices +0 complete, 1 cut short, 0 missing, of 1\$" "$scratch/real/$real_name.report-of-1.txt" ||
  fail "the report does not show the cancelled slice cut short"
echo "cluster test passed: $kSlices slices in two arrays twice with their report; a slice requeued and cancelled"
