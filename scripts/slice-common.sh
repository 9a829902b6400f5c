# shellcheck shell=bash
# Sourced by the slice scripts: finds one of the project's programs and asks a
# searcher for its slice plan.
#
# find_program NAME_OR_PATH SCRIPTS_DIR
#   prints the program's absolute path, or fails with a message on stderr.
# A path (anything with a slash) is taken as it is. A bare name is looked for
# next to the scripts (SCRIPTS_DIR itself, then the bin/ of an installed tree,
# where the scripts live in PREFIX/share/collide128/), then in the repository's
# release build tree, then on PATH.

find_program() {
  local name=$1 scripts_dir=$2 candidate
  if [[ $name == */* ]]; then
    if [[ -f $name && -x $name ]]; then
      realpath -- "$name"
      return 0
    fi
    echo "not an executable program: $name" >&2
    return 1
  fi
  if [[ ! $name =~ ^[A-Za-z0-9_][A-Za-z0-9_.+-]*$ ]]; then
    echo "not a program name: $name" >&2
    return 1
  fi
  for candidate in "$scripts_dir/$name" \
                   "$scripts_dir/../../bin/$name" \
                   "$scripts_dir/../build/linux-release/core/$name" \
                   "$scripts_dir/../build/linux-release/report/$name"; do
    if [[ -f $candidate && -x $candidate ]]; then
      realpath -- "$candidate"
      return 0
    fi
  done
  if candidate=$(command -v -- "$name") && [[ -f $candidate && -x $candidate ]]; then
    realpath -- "$candidate"
    return 0
  fi
  echo "cannot find $name: not next to $scripts_dir, not in its build tree (build/linux-release), not on PATH" >&2
  return 1
}

# plan_name PROGRAM N
#   checks N against the searcher with its --slices plan (which allocates
#   nothing) and prints the searcher's own name from the plan's first line.
plan_name() {
  local program=$1 n=$2 first status
  first=$("$program" --slices "$n" | awk 'NR == 1')
  status=${PIPESTATUS[0]}
  if ((status != 0)); then
    echo "$program --slices $n failed (status $status)" >&2
    return 1
  fi
  if [[ ! $first =~ ^slice\ 0/$n\ of\ ([A-Za-z0-9_.+-]+):\ keys\ [0-9]+\ to\ [0-9]+\ of\ [0-9]+\ \([0-9]+\ keys\)$ ]]; then
    echo "$program does not plan slices (its --slices $n printed: $first)" >&2
    return 1
  fi
  printf '%s\n' "${BASH_REMATCH[1]}"
}

# take_value "$@": the value of the option in front, given as "--NAME VALUE"
# or "--NAME=VALUE"; sets value, and value_shift to the arguments it took.
# shellcheck disable=SC2034 # both are read by the caller
take_value() {
  if [[ $1 == *=* ]]; then
    value=${1#*=}
    value_shift=1
  elif (($# >= 2)); then
    value=$2
    value_shift=2
  else
    return 1
  fi
}
