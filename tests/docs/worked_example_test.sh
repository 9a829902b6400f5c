#!/usr/bin/env bash
# The manual's worked example of a plug-in (docs/own-hash.md), as a user runs
# it from what the package ships: the example built weak
# (-DSUM_MIX_SUM_BITS=24) with gcc against the installed header, a search
# stopped once its log shows collisions, collide_report --keys over the log,
# the first collide_keys command it prints, and hash128 on the two keys.
#   worked_example_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
export PATH=$bin_dir:$PATH
scratch=$(mktemp -d)
search=
trap '[ -z "$search" ] || kill "$search" 2>/dev/null || true; rm -rf -- "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$scratch"

gcc -O2 -shared -fPIC -fvisibility=hidden -DSUM_MIX_SUM_BITS=24 -I "$source_dir/lib/hashes/include" \
  "$source_dir/examples/sum_mix_plugin.c" -o sum_mix_weak.so || fail "the weak example does not build"

# The search runs until its log holds two collision lines (the first of them
# whole), then is stopped as the user stops it.
collide_plugin --hash ./sum_mix_weak.so >weak.log 2>weak.err &
search=$!
until [ "$(grep -c '^Keys being hashed' weak.log)" -ge 2 ]; do
  kill -0 "$search" 2>/dev/null || fail "collide_plugin ended before its log showed collisions: $(cat weak.err)"
  sleep 0.1
done
kill "$search"
wait "$search" 2>/dev/null || true
search=
head -n 1 weak.log | grep -q '^plugin hash sum_mix_weak, ' || fail "the log does not begin with the library's line: $(head -n 1 weak.log)"

status=0
collide_report --keys weak.log >report.txt 2>&1 || status=$?
[ $status -eq 2 ] || fail "collide_report --keys ended with $status, not 2 (FAIL): $(cat report.txt)"
grep -q '^  verdict  *FAIL: far more collisions' report.txt || fail "no FAIL verdict: $(cat report.txt)"
command=$(grep -m 1 '^  collide_keys --hash-library ./sum_mix_weak.so [0-9]*$' report.txt) ||
  fail "collide_report --keys printed no collide_keys command: $(cat report.txt)"

# shellcheck disable=SC2086 # the command as printed, word by word
$command >keys.txt 2>keys.err || fail "'$command' ended with status $?: $(cat keys.txt keys.err)"
match=$(grep -m 1 '^match: key ' keys.txt) || fail "'$command' found no match: $(cat keys.txt)"
[[ $match == *"a 128-bit collision"* || $match == *"table bits only"* ]] || fail "no verdict for the pair: $match"
# Both keys of the match, hashed by hand, give the hashes collide_keys printed.
mapfile -t keys < <(grep -A 2 -m 1 '^match: key ' keys.txt | tail -n 2)
[ ${#keys[@]} -eq 2 ] || fail "the match lists no two keys: $(cat keys.txt)"
for line in "${keys[@]}"; do
  bits=${line##*key-bits=}
  printed=$(sed -E 's/^ *key [0-9]+: //' <<<"$line")
  [ "$(hash128 --hash-library ./sum_mix_weak.so --key-bits "$bits")" = "$printed" ] ||
    fail "hash128 of key-bits=$bits is not what collide_keys printed: $printed"
done
echo "the worked example finds collisions, and traces one to two keys: $match"
