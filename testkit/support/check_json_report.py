#!/usr/bin/env python3
"""Checks a JSON report of collide_report or collide_pairs (--json) against
the text report of the same run, as a reader would: the JSON read with
Python's json module (strictly: no control character in a string, nothing
after the object), every count a string of digits, and every figure the
text report prints equal to the JSON's, formatted as the text formats it.

    check_json_report.py TEXT_REPORT JSON_REPORT EXIT_STATUS

Exits 0 when everything agrees, 1 with the disagreements on standard error.
"""
import json
import re
import sys

problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
    return condition


def shown(raw):
    """The text as the reports show it: valid UTF-8 as it is, every control
    character, noncharacter and byte that begins no valid character as \\xNN."""
    out = []
    for ch in raw.decode("utf-8", "surrogateescape"):
        code = ord(ch)
        if 0xDC80 <= code <= 0xDCFF:
            out.append("\\x%02x" % (code - 0xDC00))
        elif code < 0x20 or 0x7F <= code <= 0x9F or 0xFDD0 <= code <= 0xFDEF or code & 0xFFFE == 0xFFFE:
            out.extend("\\x%02x" % b for b in ch.encode("utf-8"))
        else:
            out.append(ch)
    return "".join(out)


def digits(value, what):
    check(isinstance(value, str) and re.fullmatch(r"0|[1-9][0-9]*", value) is not None,
          "%s is not a count as a string of digits: %r" % (what, value))
    return int(value) if isinstance(value, str) and value.isdigit() else -1


def grouped(text):
    return int(text.replace(",", ""))


def g3(value):
    return "%.3g" % value


def fields_of(lines):
    """The report's labelled lines: label -> value, with the column found
    from the verdict's line."""
    verdict = next(line for line in lines if line.startswith("  verdict "))
    column = len(verdict) - len(verdict[len("  verdict"):].lstrip(" "))
    fields = {}
    for line in lines:
        if line.startswith("  ") and len(line) > column and line[column - 1] == " " and line[2] != " ":
            fields[line[2:column].rstrip(" ")] = line[column:]
    return fields


def runs_text(runs):
    parts = []
    for first, last in runs:
        a, b = digits(first, "a run's first slice"), digits(last, "a run's last slice")
        parts.append(str(a) if a == b else "%d-%d" % (a, b))
    one = len(runs) == 1 and runs[0][0] == runs[0][1]
    return ("slice " if one else "slices ") + ", ".join(parts)


def run_count(runs):
    return sum(int(last) - int(first) + 1 for first, last in runs)


def check_bound(value, bound, bits_name, bits):
    if bound["kind"] == "upper":
        want = "at most %s times the ideal rate: %s behave like at least %.2f ideal bits (of %d)" % (
            g3(bound["high_ratio"]), bits_name, bound["fewest_bits"], bits)
    else:
        want = "%s to %s times the ideal rate: %s behave like %.2f to %.2f ideal bits (of %d)" % (
            g3(bound["low_ratio"]), g3(bound["high_ratio"]), bits_name, bound["fewest_bits"], bound["most_bits"], bits)
    check(value.startswith(want), "bound: the text has %r, the JSON gives %r" % (value, want))


def check_verdict(fields, report, status):
    verdict = report["verdict"]
    check(fields.get("verdict") == shown(verdict["text"].encode()),
          "verdict: the text has %r, the JSON %r" % (fields.get("verdict"), verdict["text"]))
    starts = {"like-ideal": "like an ideal hash", "excess": "FAIL", "no-verdict": "no verdict"}
    check(verdict["text"].startswith(starts.get(verdict["outcome"], "?")), "the verdict's outcome and text differ")
    check(verdict["exit_status"] == status, "exit status %d, the JSON says %d" % (status, verdict["exit_status"]))
    check(verdict["too_small"] == ("this run is too small" in verdict["text"]), "too_small and the text differ")
    needed = report["needed"]
    if verdict["too_small"]:
        check(" takes about %s keys " % g3(int(needed["keys"])) in verdict["text"], "the keys needed differ")
        if needed["seconds"] is not None:
            check("(%s keys per second, " % g3(needed["keys_per_second"]) in verdict["text"], "the speed differs")


def check_slices(lines, fields, slices):
    if slices is None:
        check("slices" not in fields, "the text has slices, the JSON none")
        return
    complete = run_count(slices["complete"])
    missing = run_count(slices["missing"])
    n = digits(slices["n"], "slices.n")
    want = "%s complete, %s cut short, %s missing, of %s" % tuple(
        "{:,}".format(v) for v in (complete, len(slices["cut_short"]), missing, n))
    check(fields.get("slices") == want, "slices: the text has %r, the JSON gives %r" % (fields.get("slices"), want))
    for key, label in (("complete", "complete: "), ("missing", "missing: ")):
        listed = [line for line in lines if line.startswith(label)]
        if slices[key]:
            check(listed == [label + runs_text(slices[key])], "%s: the text has %r" % (key, listed))
        else:
            check(not listed, "%s: the text lists %r, the JSON none" % (key, listed))
    cut_lines = [line for line in lines if line.startswith("cut short: ")]
    check(len(cut_lines) == len(slices["cut_short"]), "the cut-short slices differ in number")
    failed = set()
    for first, last in slices["failed"]:
        failed.update(range(int(first), int(last) + 1))
    for line, cut in zip(cut_lines, slices["cut_short"]):
        k = digits(cut["slice"], "cut_short.slice")
        source = cut["log"] if "log" in cut else cut["file"]
        check(line.startswith("cut short: slice %d (%s) " % (k, source)),
              "cut short: %r is not slice %d of %r" % (line, k, source))
        if "keys_hashed" in cut:
            hashed = digits(cut["keys_hashed"], "cut_short.keys_hashed")
            if hashed > 0:
                check("reached key {:,} ".format(int(cut["first"]) + hashed - 1) in line, "how far %r got" % line)
            else:
                check("hashed nothing" in line, "%r hashed something" % line)
        if "keys_covered" in cut:
            covered = digits(cut["keys_covered"], "cut_short.keys_covered")
            if not cut["header_cut_short"]:
                check(" covers {:,} of ".format(covered) in line, "how far %r covers" % line)
        if k in failed:
            check("hashed nothing" in line or "covers nothing" in line or "empty" in line,
                  "failed slice %d: %r" % (k, line))


def check_collide_report(lines, fields, report, status):
    keys = report["keys"]
    hashed = digits(keys["hashed"], "keys.hashed")
    digits(keys["total"], "keys.total")
    proven = digits(keys["proven"], "keys.proven")
    check(grouped(fields["keys hashed"].split(" ")[0]) == hashed, "keys hashed differ")
    check(fields["keys hashed"].endswith("prove at least {:,})".format(proven)), "keys proven differ")
    c = report["collisions"]
    observed = digits(c["observed"], "collisions.observed")
    check(grouped(fields["collisions"]) == observed, "collisions differ")
    check(fields["expected (ideal)"].startswith(g3(c["expected"]) + " "), "expected collisions differ")
    check(fields.get("chance of >= {:,}".format(observed)) == c["chance"], "the chance differs")
    bound = report["bound"]
    label = None if bound is None else ("bound" if bound["kind"] == "upper" else "interval") + " (99 %)"
    if check((label in fields) if label else not any(k.startswith(("bound", "interval")) for k in fields),
             "the bound's line and the JSON's bound differ") and label:
        check_bound(fields[label], bound, "the fingerprint bits", bound["bits"])
    check_verdict(fields, report, status)
    check_slices(lines, fields, report["slices"])


def cell(bound, ratio):
    """A curve table's rate or bits column."""
    if bound is None:
        return "-"
    if ratio:
        one, other = g3(bound["high_ratio"]), g3(bound["low_ratio"])
        return one if bound["kind"] == "upper" else "%s to %s" % (other, one)
    one, other = "%.2f" % bound["fewest_bits"], "%.2f" % bound["most_bits"]
    return one if bound["kind"] == "upper" else "%s to %s" % (one, other)


def check_curve_tables(lines, curves):
    titles = {"h2-top": "birthday curve: pairs", "h2-low": "birthday curve of h2's low bits: ",
              "h1-low": "birthday curve of h1's low bits: "}
    for curve in curves:
        start = next((i for i, line in enumerate(lines) if line.startswith(titles[curve["name"]])), None)
        if not check(start is not None, "no table of the curve %s" % curve["name"]):
            continue
        rows = lines[start + 2:start + 2 + len(curve["points"])]
        check(len(curve["points"]) == int(curve["last_b"]) - int(curve["first_b"]) + 1, "the curve's points")
        for row, point in zip(rows, curve["points"]):
            words = re.split(r"  +", row.strip())
            b = point["b"]
            want = [str(b), "{:,}".format(digits(point["observed"], "a point's count")), "%.6g" % point["expected"],
                    point["chance"], cell(point["bound"], True), cell(point["bound"], False)]
            check(words == want, "%s at b = %d: the text has %r, the JSON gives %r" % (curve["name"], b, words, want))


def check_collide_pairs(lines, fields, report, status):
    keys = report["keys"]
    check(grouped(fields["keys covered"].split(" ")[0]) == digits(keys["covered"], "keys.covered"), "keys covered")
    digits(keys["total"], "keys.total")
    sample = report["sample"]
    check(grouped(fields["records"].split(" ")[0]) == digits(sample["records"], "sample.records"), "records")
    check(fields["expected (ideal)"].split(" ")[0] == "%.6g" % sample["expected"], "the records expected")
    check(fields["chance this far off"] == sample["chance"] + " (either way)", "the records' chance")
    merged = digits(report["records_merged"], "records_merged")
    check(grouped(fields["records merged"].split(" ")[0]) == merged, "records merged")
    full = report["full"]
    observed = digits(full["observed"], "full.observed")
    check(fields["full collisions"].startswith("{:,} (expected (ideal) {} ".format(observed, g3(full["expected"]))),
          "full collisions: %r" % fields["full collisions"])
    check("chance of >= {:,}: {};".format(observed, full["chance"]) in fields["full collisions"], "the full chance")
    c = report["correction"]
    check(c["method"] == "bonferroni" and c["tests"] == c["points"] + 1, "the correction's counts")
    check(fields["correction"].startswith("Bonferroni over the %d tests (%d points" % (c["tests"], c["points"])) and
          " below 1e-06 / %d = %s;" % (c["tests"], g3(c["threshold_each"])) in fields["correction"],
          "correction: %r" % fields["correction"])
    outcome = report["verdict"]["outcome"]
    head = report["headline"]
    if outcome == "like-ideal":
        d, t = head["deepest"], head["tightest"]
        check(fields.get("bound (99 %)", "").startswith(
            "the most bits shown: %s behave like at least %.2f ideal bits" % (d["point"], d["fewest_bits"])),
            "the headline's most bits: %r" % fields.get("bound (99 %)"))
        check(("the tightest rate: %s, at most %s times the ideal rate" % (t["point"], g3(t["high_ratio"])))
              in fields.get("bound (99 %)", ""), "the headline's tightest rate")
    elif outcome == "excess":
        check(fields.get("interval (99 %)", "").startswith("least likely, ") and
              head["worst"]["point"] in fields.get("interval (99 %)", ""), "the least likely point's interval")
    check_verdict(fields, report, status)
    slices = report["slices"]
    if int(slices["n"]) > 1:
        check_slices(lines, fields, slices)
    check_curve_tables(lines, report["curves"])
    listed = [line for line in lines if re.match(r"full collision [0-9,]+: keys ", line)]
    check(len(listed) == digits(full["listed"], "full.listed") == len(full["pairs"]), "the full collisions listed")
    for line, pair in zip(listed, full["pairs"]):
        check(" keys {:,} and {:,} of the enumeration".format(int(pair["first"]), int(pair["second"])) in line,
              "listed pair %r" % line)


def main():
    text_path, json_path, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(text_path, "rb") as f:
        text = shown(f.read().replace(b"\n", b"\x00")).replace("\\x00", "\n")
    with open(json_path, "rb") as f:
        raw = f.read()
    check(raw.endswith(b"}\n"), "the JSON does not end with its object and a line end")
    try:
        report = json.loads(raw.decode("utf-8"), strict=True)
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        print("not valid JSON: %s" % e, file=sys.stderr)
        return 1
    check(report.get("schema") == 1, "schema is not 1")
    lines = text.split("\n")
    heading = {"collide_report": "Collision search report: ", "collide_pairs": "Sampled pairs report: "}
    check(lines[0] == heading.get(report["program"], "?") + report["title"],
          "the title: the text has %r, the JSON %r" % (lines[0], report["title"]))
    fields = fields_of(lines)
    if report["program"] == "collide_report":
        check_collide_report(lines, fields, report, status)
    elif check(report["program"] == "collide_pairs", "a JSON report of %r" % report["program"]):
        check_collide_pairs(lines, fields, report, status)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
