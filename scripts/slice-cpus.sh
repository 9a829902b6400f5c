# shellcheck shell=bash
# Sourced by run-slices.sh: the processors each of the slices that run at
# once is held to.
#
# slice_cpu_shares PARALLEL
#   prints PARALLEL lines, line s the processors of slot s as a taskset -c
#   list: contiguous shares of the processors this process may use (its
#   affinity: a cgroup's cpuset, a taskset around the script), in their
#   order, as even as whole processors allow (15 in two: 0-6 and 7-14).
#   Prints nothing, and holds nobody, where that would not help or cannot
#   be done: PARALLEL 1, more slices than processors (each would need one of
#   its own), or an affinity it cannot read (no /proc/self/status).
#
# Why hold them at all: slices left free share every processor at the
# system's will, two searchers' eight workers each on 15 cores moving
# between them; held to their own share, each slice's workers keep their
# processors and caches. bench_search's node figure weighs slices held
# against slices left free (its runs: docs/measurements/search-tuning.md).

# Prints the numbers of a kernel cpu list (0-3,8,10-11), one a line; fails
# on anything else.
expand_cpu_list() {
  local part lo hi c parts
  IFS=, read -ra parts <<<"$1"
  ((${#parts[@]} > 0)) || return 1
  for part in "${parts[@]}"; do
    [[ $part =~ ^([0-9]{1,6})(-([0-9]{1,6}))?$ ]] || return 1
    lo=$((10#${BASH_REMATCH[1]}))
    hi=$((10#${BASH_REMATCH[3]:-$lo}))
    ((lo <= hi)) || return 1
    for ((c = lo; c <= hi; c++)); do echo "$c"; done
  done
}

# The numbers given as arguments (ascending) as a cpu list, runs joined: 0-6.
compact_cpu_list() {
  local list='' first=$1 last=$1 c
  shift
  for c in "$@" ""; do
    if [[ -n $c ]] && ((c == last + 1)); then
      last=$c
      continue
    fi
    ((first == last)) && list+=${list:+,}$first || list+=${list:+,}$first-$last
    first=$c
    last=$c
  done
  echo "$list"
}

slice_cpu_shares() {
  local parallel=$1 allowed numbers cpus count s first end
  allowed=$(awk '$1 == "Cpus_allowed_list:" { print $2 }' /proc/self/status 2>/dev/null) || return 0
  numbers=$(expand_cpu_list "$allowed") || return 0
  mapfile -t cpus <<<"$numbers"
  count=${#cpus[@]}
  ((parallel > 1 && parallel <= count)) || return 0
  for ((s = 0; s < parallel; s++)); do
    first=$((count * s / parallel))
    end=$((count * (s + 1) / parallel))
    compact_cpu_list "${cpus[@]:first:end-first}"
  done
}
