#!/usr/bin/env bash
# The bash completion the build makes (completions/collide128), as bash runs
# it for a user: for every command it completes the options its manual page
# lists (which the manual pages' test holds to the command's --help), each
# value by its kind, the searchers where a command takes one, and it is
# registered for every command the build installs.
#   bash_completion_test.sh SOURCE_DIR BUILD_DIR PROGRAM...
set -euo pipefail
source_dir=$1 build_dir=$2
shift 2
programs=("$@")
source "$source_dir/tests/docs/manual_test_lib.sh"

# The commands on PATH as installed: the programs, and the two scripts by
# their command names.
mkdir -p "$scratch/bin"
ln -s "$source_dir/scripts/run-slices.sh" "$scratch/bin/collide_slices"
ln -s "$source_dir/scripts/slurm/submit.sh" "$scratch/bin/collide_slurm"
export PATH=$scratch/bin:$build_dir/bin:$PATH COLLIDE128_BIN_DIR=$build_dir/bin
# shellcheck source=/dev/null
source "$build_dir/completions/collide128"

# complete WORD...: COMPREPLY for the last word, as bash asks it.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _collide128 "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}
replies() { printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort; }
expect_replies() {  # label, expected (one a line), then the words
  local label=$1 expected=$2
  shift 2
  complete_words "$@"
  [ "$(replies)" = "$(sort <<<"$expected" | sed '/^$/d')" ] ||
    fail "$label: '$*' completes to [$(replies | tr '\n' ' ')], not [$(tr '\n' ' ' <<<"$expected")]"
}

mapfile -t searchers < <(sed -n 's/^\([a-z][a-z0-9_]*\).*/collide_\1/p' "$source_dir/lib/hashes/hashes.txt")
hashes=$(sed -n 's/^\([a-z][a-z0-9_]*\).*/\1/p' "$source_dir/lib/hashes/hashes.txt")

# Registered for every installed command.
for c in "${programs[@]}" collide_slices collide_slurm; do
  [ "$(complete -p "$c" 2>/dev/null)" = "complete -F _collide128 $c" ] || fail "no completion registered for $c"
done

# Every command's options, as its manual page lists them.
for c in "${programs[@]}" collide_slices collide_slurm; do
  page=$source_dir/docs/man/$c.1
  for s in "${searchers[@]}"; do [ "$c" = "$s" ] && page=$source_dir/docs/man/collide_spooky.1; done
  [ "$c" = timer ] && continue
  expect_replies "$c's options" "$(page_options "$page")" "$c" --
done

# Values by their kind, and options given once.
touch "$scratch/plot.svg" "$scratch/pairs-file"
mkdir "$scratch/pairs-dir"
expect_replies "a hash name" "$hashes" hash128 --hash ""
expect_replies "a hash name after =" "--hash=spooky
--hash=spooky_xxh3" hash128 --hash=spooky
expect_replies "a file" "$scratch/plot.svg" collide_report --svg "$scratch/pl"
expect_replies "a file after =" "--html=$scratch/plot.svg" collide_report --html="$scratch/pl"
expect_replies "a directory, not a file" "$scratch/pairs-dir" collide_aes --pairs "$scratch/pairs-"
expect_replies "a number: nothing to offer" "" collide_aes --slice ""
expect_replies "an option already given" "--skip-unknown" collide_report --svg x.svg --s
expect_replies "after --, files" "$scratch/plot.svg" collide_report -- "$scratch/pl"
expect_replies "collide_keys' searcher" "$(printf '%s\n' "${searchers[@]}")" collide_keys ""
expect_replies "collide_slices' searcher" "$(printf '%s\n' "${searchers[@]}")" collide_slices collide_
expect_replies "collide_slurm's searcher" "$(printf '%s\n' "${searchers[@]}")" collide_slurm --logs runs ""
expect_replies "timer's command" "hash128" timer hash12

finish "the completion offers every command's options and values"
