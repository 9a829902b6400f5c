#!/usr/bin/env bash
# A real Slurm cluster of three nodes and a controller on this machine, from
# Debian's packages: each a network namespace of its own (its own address on a
# bridge of the test's own, its own host name in a UTS namespace), each node
# with its own slurmd in a CPU cgroup of its own that gives it the CPUs of its
# node line; one slurmctld, one munged, every file under one scratch directory.
# Nothing listens outside the test's namespaces, and nothing of it is left
# when it ends: daemons stopped by pid, namespaces emptied then deleted, the
# links, the bridge and the cgroups removed.
#
# What it checks, through submit.sh:
# - the small searcher's slices spread over every node and their report is
#   complete;
# - a node lost mid-run (everything in its namespace killed, as a power cut)
#   while slices run on every node: the controller marks it down, its task
#   runs again on another node from its first key over its old log, and the
#   report job runs after every task, over a complete set;
# - submit.sh again after the loss runs only the slices not complete;
# - a real searcher's slice that hits its time limit is reported cut short
#   with how far it got.
#   multi_node_test.sh SCRIPTS_DIR FINISHING_SEARCH REAL_SEARCHER
set -euo pipefail
scripts=$1
finishing_search=$2
real_searcher=$3
# shellcheck source-path=SCRIPTDIR source=slurm_common.sh
source "$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")/slurm_common.sh"

readonly kNodes=3
readonly kNodeCpus=2
# One slice (submit.sh asks 2200M) beside a report job (1G).
readonly kNodeMemoryMb=3400
readonly kSpreadSlices=6
readonly kLossSlices=2
# While the power cut comes, the nodes running the small searcher's slices get
# this share of one CPU: their table's set-up, at least 0.2 s of CPU, then
# takes seconds, so their slices surely still run when the node is cut.
readonly kSlowPercent=3
# Bounds on each wait, well inside the CTest timeout, so that the script
# itself cleans up. Each leaves room for what Slurm takes: to mark a cut
# node down (SlurmdTimeout and its pings), to start the lost task again,
# and to enforce a time limit of one minute after its end (the times seen:
# docs/measurements/search-tuning.md).
readonly kStartSeconds=30
readonly kJobSeconds=90
readonly kTimeLimitSeconds=150
readonly kStaleMark=1000000000
# The whole test, below CTest's TIMEOUT of 300 s.
readonly kTestSeconds=270

require_tools ip nsenter unshare

scratch=$(mktemp -d /tmp/collide-nodes.XXXXXX)
chmod 0711 "$scratch"
# Names of the test's own: namespaces, links and cgroups carry this tag.
tag=$(printf '%04x' $((RANDOM % 65536)))
ctl_ns=c128-$tag-ctl
node_ns=()
node_names=()
node_addrs=()
slurmd_pids=()
made_ns=()
made_links=()
made_cgroups=()
subnet_claim=

# --- cleanup, on every way out.
remove_everything() {
  local status=$? ns i pids link cgroup
  set +e
  stop_jobs_and_daemons "$status"
  # Whatever a daemon started (a job's processes) is the test's own too.
  for ns in "${made_ns[@]}"; do
    for ((i = 0; i < 50; i++)); do
      pids=$(ip netns pids "$ns" 2>/dev/null)
      [[ -z $pids ]] && break
      # shellcheck disable=SC2086 # one pid a word
      kill -KILL $pids 2>/dev/null
      sleep 0.1
    done
    [[ -z $pids ]] || echo "namespace $ns still holds processes $pids" >&2
    ip netns del "$ns" 2>/dev/null
  done
  for link in "${made_links[@]}"; do
    ip link show "$link" >/dev/null 2>&1 && ip link del "$link"
  done
  for cgroup in "${made_cgroups[@]}"; do
    for ((i = 0; i < 50; i++)); do
      rmdir -- "$cgroup" 2>/dev/null && break
      sleep 0.1
    done
    [[ -d $cgroup ]] && echo "could not remove the cgroup $cgroup" >&2
  done
  [[ -n $subnet_claim ]] && rmdir -- "$subnet_claim"
  [[ -n ${KEEP_SCRATCH:-} ]] || rm -rf -- "$scratch"
  exit "$status"
}
trap remove_everything EXIT
trap 'exit 1' INT TERM HUP
start_watchdog "$kTestSeconds"

# --- the network: a /24 of 10.0.0.0/8 that no address or route of this
# machine's named namespaces covers or holds, claimed by a directory so that
# two runs of the test never take the same one.
subnet_in_use() {
  local net=$1 ns addrs routes
  for ns in "" $(ip netns list | awk '{ print $1 }'); do
    # Read whole before grep: under pipefail, grep -q ending at its first
    # match can leave ip killed by SIGPIPE, and the pipeline then fails;
    # a namespace that goes away meanwhile holds nothing.
    addrs=$(ip ${ns:+-n "$ns"} -4 -o addr show) || addrs=""
    grep -q " inet $net\." <<<"$addrs" && return 0
    routes=$(ip ${ns:+-n "$ns"} -4 route show table all match "$net.0/24") || routes=""
    [[ -n $routes ]] && grep -qv '^default ' <<<"$routes" && return 0
    [[ -n $(ip ${ns:+-n "$ns"} -4 route show table all root "$net.0/24") ]] && return 0
  done
  return 1
}
for ((try = 0; try < 50; try++)); do
  net=10.$((160 + RANDOM % 90)).$((RANDOM % 256))
  subnet_in_use "$net" && continue
  mkdir "/run/collide-cluster-test.$net" 2>/dev/null || continue
  subnet_claim=/run/collide-cluster-test.$net
  break
done
[[ -n $subnet_claim ]] || fail "no free /24 in 10.160.0.0 to 10.249.255.0"
bridge=c128b$tag
ip link show "$bridge" >/dev/null 2>&1 && fail "a link $bridge exists already"
ip link add "$bridge" type bridge
made_links+=("$bridge")
ip link set "$bridge" up

# add_host NS ADDRESS INDEX: a namespace with one link to the bridge.
add_host() {
  local ns=$1 address=$2 veth=c128v$tag$3
  [[ -e /run/netns/$ns ]] && fail "a namespace $ns exists already"
  ip link show "$veth" >/dev/null 2>&1 && fail "a link $veth exists already"
  ip netns add "$ns"
  made_ns+=("$ns")
  ip link add "$veth" type veth peer name eth0 netns "$ns"
  made_links+=("$veth")
  ip link set "$veth" master "$bridge" up
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$address/24" dev eth0
  ip -n "$ns" link set eth0 up
}
ctl_host=c128ctl
ctl_addr=$net.10
add_host "$ctl_ns" "$ctl_addr" c
for ((i = 1; i <= kNodes; i++)); do
  node_ns+=("c128-$tag-n$i")
  node_names+=("cn$i")
  node_addrs+=("$net.$((10 + i))")
  add_host "${node_ns[i - 1]}" "${node_addrs[i - 1]}" "$i"
done
client=(nsenter "--net=/run/netns/$ctl_ns")

# --- a CPU cgroup for each node (cgroup v2, or v1's cpu controller).
if [[ -f /sys/fs/cgroup/cgroup.controllers ]]; then
  grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control ||
    fail "cgroup v2 without the cpu controller enabled at its root: the nodes' CPUs cannot be set"
  cgroup_root=/sys/fs/cgroup
elif [[ -f /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]]; then
  cgroup_root=/sys/fs/cgroup/cpu
else
  fail "no cpu cgroup controller found at /sys/fs/cgroup: the nodes' CPUs cannot be set"
fi
# set_node_cpu INDEX PERCENT: node INDEX (0-based) gets PERCENT of one CPU.
set_node_cpu() {
  local cgroup=${made_cgroups[$1]} quota=$(($2 * 1000))
  if [[ $cgroup_root == /sys/fs/cgroup ]]; then
    echo "$quota 100000" >"$cgroup/cpu.max"
  else
    echo 100000 >"$cgroup/cpu.cfs_period_us"
    echo "$quota" >"$cgroup/cpu.cfs_quota_us"
  fi
}
for ((i = 0; i < kNodes; i++)); do
  cgroup=$cgroup_root/c128-$tag-n$((i + 1))
  [[ -e $cgroup ]] && fail "a cgroup $cgroup exists already"
  mkdir "$cgroup"
  made_cgroups+=("$cgroup")
  set_node_cpu "$i" $((kNodeCpus * 100))
done

start_munge

# --- slurm.conf: nodes by address and host name, nothing to resolve; every
# slurmd on the same port in its own namespace; per-node files by %n.
mkdir -p "$scratch/state"
for node in "${node_names[@]}"; do mkdir -p "$scratch/spool/$node"; done
export SLURM_CONF=$scratch/slurm.conf
{
  cat <<EOF
ClusterName=collide
SlurmctldHost=$ctl_host($ctl_addr)
SlurmctldPort=6817
SlurmdPort=6818
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket,cred_expire=10
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool/%n
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.%n.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.%n.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$scratch/jobcomp.txt
JobAcctGatherType=jobacct_gather/none
SchedulerParameters=sched_interval=2,bf_interval=2
SlurmdTimeout=10
ReturnToService=2
MailProg=/bin/true
KillWait=2
MinJobAge=300
MpiDefault=none
SwitchType=switch/none
EOF
  for ((i = 0; i < kNodes; i++)); do
    echo "NodeName=${node_names[i]} NodeHostname=${node_names[i]} NodeAddr=${node_addrs[i]}" \
      "CPUs=$kNodeCpus RealMemory=$kNodeMemoryMb State=UNKNOWN"
  done
  echo "PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP"
} >"$SLURM_CONF"

# host_command NS HOSTNAME CGROUP_PROCS COMMAND...: sets `command` to run
# COMMAND in the network namespace NS, with a UTS namespace and host name of
# its own, in a cgroup when one is given. The pid of the process started is
# COMMAND's: nsenter and unshare exec, and so does sh. Not `ip netns exec`: it
# remounts /sys, the cgroup mounts vanish and slurmd refuses to start.
host_command() {
  local ns=$1 host=$2 procs=$3
  shift 3
  # shellcheck disable=SC2016 # the inner shell expands them
  command=(nsenter "--net=/run/netns/$ns" unshare --uts --
    sh -c 'hostname "$1" && { [ -z "$2" ] || echo $$ >"$2"; } && shift 2 && exec "$@"' sh "$host" "$procs" "$@")
}
host_command "$ctl_ns" "$ctl_host" "" slurmctld -D -f "$SLURM_CONF"
start_daemon slurmctld "${command[@]}"
for ((i = 0; i < kNodes; i++)); do
  host_command "${node_ns[i]}" "${node_names[i]}" "${made_cgroups[i]}/cgroup.procs" \
    slurmd -D -f "$SLURM_CONF" -N "${node_names[i]}"
  start_daemon "slurmd-${node_names[i]}" "${command[@]}"
  slurmd_pids+=("$!")
done
node_states() { slurm sinfo -h -N -o '%N %t' 2>/dev/null | sort | tr '\n' ' '; }
all_idle() {
  check_daemons
  [[ $(node_states) == "$(printf '%s idle ' "${node_names[@]}")" ]]
}
wait_until "$kStartSeconds" "all $kNodes nodes idle" all_idle
echo "cluster up: ${node_names[*]} on $net.0/24 ($(node_states))"

# The node of each index, for the job records' NodeList.
node_index() {
  local i
  for i in "${!node_names[@]}"; do
    [[ ${node_names[i]} == "$1" ]] && { echo "$i"; return 0; }
  done
  return 1
}

# check_tasks_completed ARRAY N: every task's last record is COMPLETED with
# status 0; sets task_nodes (the node of each task's last run).
check_tasks_completed() {
  local array=$1 n=$2 t line
  task_nodes=()
  for ((t = 0; t < n; t++)); do
    line=$(task_records "$array" "$t" | tail -n 1)
    [[ -n $line ]] || fail "no record of task $t of array $array"
    [[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "task $t of array $array: $line"
    task_nodes+=("$(record_field "$line" NodeList)")
  done
}

# --- the small searcher's slices, one task per node at a time: the first
# three start together, one on each node.
submit "$scratch/spread" "$finishing_search" "$kSpreadSlices" --cpus-per-task="$kNodeCpus"
spread_array=${array_ids[0]}
spread_report=$report_id
wait_until "$kJobSeconds" "the report job of the spread slices" has_job_record "$spread_report"
check_tasks_completed "$spread_array" "$kSpreadSlices"
for node in "${node_names[@]}"; do
  [[ " ${task_nodes[*]} " == *" $node "* ]] || fail "no slice ran on $node (slices ran on: ${task_nodes[*]})"
done
line=$(job_records "$spread_report")
[[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "the spread slices' report job: $line"
check_slice_logs "$scratch/spread" finishing_search "$kSpreadSlices"
check_complete_report "$scratch/spread/finishing_search.report-of-$kSpreadSlices.txt" "$kSpreadSlices" "$total_keys"
echo "spread: slices ran on ${task_nodes[*]}"

# --- a real searcher's slice with a time limit of a minute, on one node; it
# runs through the power cut below.
real_name=$(basename -- "$real_searcher")
submit "$scratch/limit" "$real_searcher" 1 --cpus-per-task="$kNodeCpus" --time=1
limit_array=${array_ids[0]}
limit_report=$report_id
limit_log=$scratch/limit/$real_name.slice-0-of-1.log
limit_hashing() { grep -q '^slice count 2^^' -- "$limit_log" 2>/dev/null; }
wait_until "$kJobSeconds" "a progress line of the time-limited slice" limit_hashing
limit_node=$(slurm squeue -h -j "${limit_array}_0" -o %N)
limit_index=$(node_index "$limit_node") || fail "the time-limited slice runs on ${limit_node:-no node}"

# --- the power cut: both other nodes slowed, the small searcher's slices
# started on them, one node's namespace killed while they run.
others=()
for i in "${!node_names[@]}"; do
  ((i == limit_index)) || others+=("$i")
done
for i in "${others[@]}"; do set_node_cpu "$i" "$kSlowPercent"; done
submit "$scratch/loss" "$finishing_search" "$kLossSlices" --cpus-per-task="$kNodeCpus"
loss_array=${array_ids[0]}
loss_report=$report_id
loss_log() { echo "$scratch/loss/finishing_search.slice-$1-of-$kLossSlices.log"; }
# Both slices run (their first line is printed before the table is set up).
loss_running() {
  local t
  for ((t = 0; t < kLossSlices; t++)); do
    [[ $(sed -n 2p -- "$(loss_log "$t")" 2>/dev/null) == "slice $t/$kLossSlices of finishing_search: keys "* ]] || return 1
  done
  [[ $(slurm squeue -h -j "$loss_array" -t RUNNING -o %K | wc -l) == "$kLossSlices" ]]
}
wait_until "$kJobSeconds" "both slices of the loss set running" loss_running
lost_node=$(slurm squeue -h -j "${loss_array}_0" -o %N)
lost_index=$(node_index "$lost_node") || fail "slice 0 of the loss set runs on ${lost_node:-no node}"
((lost_index != limit_index)) || fail "slice 0 of the loss set runs beside the time-limited slice on $lost_node"
# Slices run on every node: each task running, no log at its end.
slurm squeue -h -o '%i %T %N' | sort
[[ $(slurm squeue -h -t RUNNING -o %N | sort -u | wc -l) == "$kNodes" ]] || fail "slices do not run on every node"
for log in "$limit_log" "$(loss_log 0)" "$(loss_log 1)"; do
  [[ $(tail -n 1 -- "$log") != "all done" ]] || fail "$log ended before the power cut"
done
lost_pids=$(ip netns pids "${node_ns[lost_index]}")
# Its slurmd is one of them; this shell is not to report its death.
disown "${slurmd_pids[lost_index]}"
# shellcheck disable=SC2086 # one pid a word
kill -KILL $lost_pids
cut_time=$(date +%s)
# The dead run's log keeps what it wrote; a line no searcher prints marks it.
readonly kDeadRunMark="the run on the lost node wrote up to here"
echo "$kDeadRunMark" >>"$(loss_log 0)"
for i in "${others[@]}"; do set_node_cpu "$i" $((kNodeCpus * 100)); done
echo "power cut: $lost_node (pids $(tr '\n' ' ' <<<"$lost_pids")) while slices ran on every node"
lost_down() { [[ $(slurm sinfo -h -n "$lost_node" -o %t) == down* ]]; }
wait_until "$kJobSeconds" "the controller marking $lost_node down" lost_down
down_seconds=$(($(date +%s) - cut_time))
wait_until "$kJobSeconds" "the report job of the loss set" has_job_record "$loss_report"

# The lost task: NODE_FAIL on the lost node, then run again elsewhere to its
# end, restarted once, over its old log from the slice's first key.
lost_records=$(task_records "$loss_array" 0)
[[ $(head -n 1 <<<"$lost_records") == *" JobState=NODE_FAIL "*" NodeList=$lost_node "* ]] ||
  fail "the lost task's first record is not NODE_FAIL on $lost_node: $lost_records"
check_tasks_completed "$loss_array" "$kLossSlices"
[[ ${task_nodes[0]} != "$lost_node" ]] || fail "the lost task ran again on the lost node $lost_node"
restarts=$(slurm scontrol -o show job "${loss_array}_0" | grep -o ' Restarts=[0-9]*')
[[ $restarts == " Restarts=1" ]] || fail "the lost task was not restarted once:$restarts"
! grep -qxF "$kDeadRunMark" -- "$(loss_log 0)" || fail "the lost task's run again did not overwrite its log"
check_slice_logs "$scratch/loss" finishing_search "$kLossSlices"
# The report job started only after every task's last run had ended.
report_line=$(job_records "$loss_report")
report_start=$(record_field "$report_line" StartTime)
for ((t = 0; t < kLossSlices; t++)); do
  task_end=$(record_field "$(task_records "$loss_array" "$t" | tail -n 1)" EndTime)
  [[ ! $report_start < $task_end ]] || fail "the report job started at $report_start, before task $t ended at $task_end"
done
[[ $report_line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "the loss set's report job: $report_line"
check_complete_report "$scratch/loss/finishing_search.report-of-$kLossSlices.txt" "$kLossSlices" "$total_keys"
rerun_start=$(date -d "$(record_field "$(task_records "$loss_array" 0 | tail -n 1)" StartTime)" +%s)
echo "loss: slice 0 ran on $lost_node, was lost, and ran again on ${task_nodes[0]};" \
  "seen down ${down_seconds} s and run again $((rerun_start - cut_time)) s after the cut"

# --- submit.sh again after the loss, with slice 1 cut short (its first lines,
# the family's and the slice's, and one progress line left): only slice 1
# runs, on a node that is up.
lost_down || fail "$lost_node came back: $(node_states)"
for ((t = 0; t < kLossSlices; t++)); do touch -d "@$kStaleMark" -- "$(loss_log "$t")"; done
sed -i '4,$d' -- "$(loss_log 1)"
touch -d "@$kStaleMark" -- "$(loss_log 1)"
submit "$scratch/loss" "$finishing_search" "$kLossSlices" --cpus-per-task="$kNodeCpus"
again_array=${array_ids[0]}
wait_until "$kJobSeconds" "the report job of the loss set submitted again" has_job_record "$report_id"
check_tasks_completed "$again_array" "$kLossSlices"
[[ $(stat -c %Y -- "$(loss_log 0)") == "$kStaleMark" ]] || fail "the complete slice 0 ran again"
(($(stat -c %Y -- "$(loss_log 1)") > kStaleMark)) || fail "the cut-short slice 1 did not run again"
[[ ${task_nodes[1]} != "$lost_node" ]] || fail "slice 1 ran on the lost node $lost_node"
line=$(job_records "$report_id")
[[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "the report job submitted again: $line"
check_slice_logs "$scratch/loss" finishing_search "$kLossSlices"
check_complete_report "$scratch/loss/finishing_search.report-of-$kLossSlices.txt" "$kLossSlices" "$total_keys"
echo "submitted again: only slice 1 ran, on ${task_nodes[1]}"

# --- the time-limited slice: ended by its limit, cut short with how far it got.
wait_until "$kTimeLimitSeconds" "the report job of the time-limited slice" has_job_record "$limit_report"
line=$(task_records "$limit_array" 0 | tail -n 1)
[[ $line == *" JobState=TIMEOUT "* ]] || fail "the time-limited slice did not end by its limit: $line"
! grep -qx 'all done' -- "$limit_log" || fail "the time-limited slice's log holds all done"
check_incomplete_report_job "$(job_records "$limit_report")"
limit_text=$scratch/limit/$real_name.report-of-1.txt
cat -- "$limit_text"
grep -Eq "^  slices +0 complete, 1 cut short, 0 missing, of 1\$" "$limit_text" ||
  fail "the report does not show the time-limited slice cut short"
grep -Eq "^cut short: slice 0 \(.*\) reached key [0-9,]+ of keys 1 to [0-9,]+: [1-9][0-9,]* of [0-9,]+ keys " "$limit_text" ||
  fail "the report does not say how far the time-limited slice got"

echo "multi-node cluster test passed: slices over ${node_names[*]}; $lost_node lost and its slice run again; submitted again; a time limit"
