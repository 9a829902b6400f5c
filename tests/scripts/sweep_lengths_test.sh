#!/usr/bin/env bash
# The sweep over key lengths: a hash whose short path is broken (it reads
# only the first 8 bytes of a key shorter than 32) is flagged at exactly
# the lengths below 32 where bytes go unread, with the collisions that its
# design gives, and not at 8, 32 or 400 bytes; the table, its JSON and its
# plot say the same; a sweep resumes without searching again; a length
# stopped by --seconds is cut short; the default lengths each get the most
# bits set within the budget; and bad families, or another hash's logs in
# the folder, are refused before anything runs.
#   sweep_lengths_test.sh SCRIPTS_DIR SHORT_PREFIX_PLUGIN SPOOKY_PLUGIN COLLIDE_SPOOKY
# (collide_plugin by its name, as a user gives it, from the build's bin/).
set -euo pipefail
scripts=$1
short_prefix=$2
spooky_plugin=$3
spooky=$4

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=../../scripts/slice-common.sh
source "$scripts/slice-common.sh"

sweep() { run bash "$scripts/sweep-lengths.sh" "$@"; }

cd "$scratch"
dir=$scratch/collide_plugin.short_prefix.sweep

# --- the weak hash at lengths on both sides of its short path.
sweep --lengths 8,16,31,32,400 --max-keys 100000 collide_plugin -- --hash "$short_prefix"
expect_status "$kSlicesFail" "the weak hash's sweep"
[[ -d $dir ]] || fail "the default folder is not named by the hash: $(ls "$scratch")"
cp -- "$scratch/out" "$scratch/first.out"
for file in sweep.txt sweep.json sweep.svg collide_plugin.16-bytes-2-bits.log collide_plugin.16-bytes-2-bits.json; do
  [[ -s $dir/$file ]] || fail "the sweep wrote no $file: $(ls "$dir")"
done
# Each length's row from an independent count: below 32 bytes a key's hash
# is its first 8 bytes' (and its length's), so the keys that share their
# first 8 bytes collide, every key after the first of its prefix once; at 8
# bytes and from 32 on every key is read whole, and none collides. The
# table may see a few less: a key meets only the last fingerprint of its
# slot, and two workers that bring a hash to its empty slot at once both
# store it; never more.
python3 - "$dir/sweep.json" "$dir/sweep.txt" "$dir/sweep.svg" <<'EOF'
import json, math, sys

sweep = json.load(open(sys.argv[1]))
text = open(sys.argv[2]).read()
svg = open(sys.argv[3]).read()


def check(ok, what):
    if not ok:
        sys.exit(f"FAIL: {what}")


def family_keys(length, bits):
    return sum(math.comb(8 * length, k) for k in range(1, bits + 1))


def most_bits(length, budget):
    bits = 1
    while bits < 8 * length and family_keys(length, bits + 1) <= budget:
        bits += 1
    return bits


check(sweep["schema"] == 1 and sweep["exit_status"] == 2, f"the sweep's schema and status: {sweep['schema']} {sweep['exit_status']}")
check(sweep["hash"]["plugin"] and sweep["hash"]["name"] == "short_prefix", f"the sweep's hash: {sweep['hash']}")
check(sweep["budget"] == {"max_keys": "100000", "seconds": None}, f"the budget: {sweep['budget']}")
rows = sweep["lengths"]
check([r["key_bytes"] for r in rows] == [8, 16, 31, 32, 400], f"the lengths: {[r['key_bytes'] for r in rows]}")
for r in rows:
    length, bits = r["key_bytes"], r["max_bits"]
    keys = family_keys(length, bits)
    check(bits == most_bits(length, 100000), f"{length} bytes: {bits} bits set, not the most within 100000 keys")
    check(r["keys"] == {"family": str(keys), "hashed": str(keys)} and r["complete"], f"{length} bytes: {r['keys']}")
    if 8 < length < 32:
        # Prefixes of 0 to `bits` bits set among the first 64 bits; the rest
        # of each key has room for a bit, so each prefix is some key's.
        prefixes = sum(math.comb(64, k) for k in range(0, bits + 1))
        expected_collisions, outcome, status = keys - prefixes, "excess", 2
    else:
        expected_collisions, outcome, status = 0, "like-ideal", 0
    observed = int(r["collisions"]["observed"])
    check(0.99 * expected_collisions <= observed <= expected_collisions,
          f"{length} bytes: {observed} collisions, not about {expected_collisions}")
    check(r["verdict"]["outcome"] == outcome and r["exit_status"] == status,
          f"{length} bytes: {r['verdict']['outcome']} (status {r['exit_status']}), not {outcome}")
    check(r["bound"]["bits"] == 48 and (r["bound"]["kind"] == "interval") == (outcome == "excess"),
          f"{length} bytes: the bound {r['bound']}")
    # The text table's row says the same.
    row = f"{length:>5}  {bits:>8}  {keys:>11,}  {keys:>13,}  {observed:>10,}"
    check(any(line.startswith(row) for line in text.splitlines()), f"no row '{row}' in the table:\n{text}")
    verdict = "FAIL" if outcome == "excess" else "like ideal"
    check(any(line.startswith(row) and verdict in line for line in text.splitlines()), f"{length} bytes: not {verdict} in the table")
    # A point in the plot for each length, its verdict in its tooltip.
    check(f"<title>{length} bytes, {bits} bits set: {verdict}" in svg, f"no point of {length} bytes in the plot")
EOF
says "collide_plugin: sweep of the plug-in hash short_prefix" "the weak hash's sweep"
says "16-byte keys with 1 to 2 bits set (8256 keys): searching" "the weak hash's sweep"
cmp -s <(sed -n '/: the plug-in hash short_prefix (XXH3-128 .*), by key length$/,$p' "$scratch/out") "$dir/sweep.txt" ||
  fail "the table printed is not sweep.txt: $(cat "$scratch/out")"

# --- again: every length complete, nothing searched, the same table.
touch -d '2001-02-03 04:05:06' "$dir"/*.log
before=$(stat -c '%n %Y %s' -- "$dir"/*.log)
sweep --lengths 8,16,31,32,400 --max-keys 100000 collide_plugin -- --hash "$short_prefix"
expect_status "$kSlicesFail" "the sweep again"
[[ $(grep -c ': already complete$' "$scratch/out") == 5 ]] || fail "the sweep again searched: $(cat "$scratch/out")"
[[ $(stat -c '%n %Y %s' -- "$dir"/*.log) == "$before" ]] || fail "the sweep again touched the logs"
cmp -s "$dir/sweep.txt" <(sed -n '/, by key length$/,$p' "$scratch/first.out") || fail "the sweep again gave another table"

# --- another plug-in in that folder: refused, nothing run or written.
sweep --logs "$dir" --lengths 16 --max-keys 100000 collide_plugin -- --hash "$spooky_plugin"
expect_status "$kSlicesUsage" "another hash's sweep in the weak hash's folder"
says "collide_plugin.16-bytes-2-bits.log is complete, but not of the plug-in hash spooky" "another hash's sweep"
[[ $(stat -c '%n %Y %s' -- "$dir"/*.log) == "$before" ]] || fail "a refused sweep touched the logs"

# --- a budget of time: a length whose family the searcher cannot finish
# within it is cut short, and judged on the keys it hashed.
# The searcher's start (its table, the check of its kernels at that length)
# can outlast a second on a sanitizer build of a busy machine, and a length
# stopped before its workers' first lines hashed nothing known: then the
# budget doubles, up to a ceiling. The family is one no budget finishes.
cut_log=$scratch/collide_spooky.sweep/collide_spooky.400-bytes-4-bits.log
for seconds in 1 2 4 8 16 32 64 128; do
  sweep --lengths 400:4 --seconds "$seconds" "$spooky"
  grep -q '(thread [0-7])$' -- "$cut_log" && break
done
expect_status "$kSlicesIncomplete" "a sweep stopped by --seconds"
says "400-byte keys with 1 to 4 bits set: stopped after $seconds seconds" "a sweep stopped by --seconds"
python3 - "$scratch/collide_spooky.sweep/sweep.json" <<'EOF'
import json, sys
row = json.load(open(sys.argv[1]))["lengths"][0]
if row["complete"] or row["verdict"]["outcome"] != "like-ideal" or not 0 < int(row["keys"]["hashed"]) < int(row["keys"]["family"]):
    sys.exit(f"FAIL: the row of a length cut short: {row}")
EOF
grep -q 'cut short$' "$scratch/collide_spooky.sweep/sweep.txt" || fail "the table does not say the length was cut short"

# --- the default lengths, each with the most bits set within the budget.
sweep --max-keys 4000 --logs defaults "$spooky"
expect_status "$kSlicesComplete" "a sweep of the default lengths"
python3 - "$scratch/defaults/sweep.json" "$kSweepLengths" <<'EOF'
import json, math, sys
rows = json.load(open(sys.argv[1]))["lengths"]
lengths = [int(n) for n in sys.argv[2].split()]
if [r["key_bytes"] for r in rows] != lengths or 400 not in lengths or 16 not in lengths:
    sys.exit(f"FAIL: the default lengths {[r['key_bytes'] for r in rows]}, not {lengths}")
for r in rows:
    L, S = r["key_bytes"], r["max_bits"]
    keys = sum(math.comb(8 * L, k) for k in range(1, S + 1))
    more = keys + math.comb(8 * L, S + 1)
    if int(r["keys"]["family"]) != keys or keys > 4000 or more <= 4000:
        sys.exit(f"FAIL: {L} bytes with {S} bits set is not the most within 4000 keys: {r['keys']}")
EOF

# --- families that are none: the searcher's own refusal, before anything runs.
for lengths in 0 401 400:8 16:0 16,x; do
  sweep --logs refused --lengths "$lengths" "$spooky"
  expect_status "$kSlicesUsage" "--lengths $lengths"
  [[ ! -e refused ]] || fail "--lengths $lengths: the sweep made its folder"
done
says "--lengths takes lengths L or L:S, comma-separated: x" "--lengths 16,x"
sweep --lengths 400:8 "$spooky"
says "400-byte keys take at most 6 bits" "--lengths 400:8"
echo "sweep-lengths.sh flags a broken short path at its lengths alone, and resumes, stops and refuses as expected"
