#!/usr/bin/env python3
"""Checks a JSON report of collide_report (--json) against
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
    character and every byte that begins no valid character as \\xNN."""
    out = []
    for ch in raw.decode("utf-8", "surrogateescape"):
        code = ord(ch)
        if 0xDC80 <= code <= 0xDCFF:
            out.append("\\x%02x" % (code - 0xDC00))
        elif code < 0x20 or 0x7F <= code <= 0x9F:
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
        check(line.startswith("cut short: %s %d (%s) " % ("the search" if n == 1 else "slice", k, cut["log"]))
              or line.startswith("cut short: slice %d (%s) " % (k, cut["log"])),
              "cut short: %r is not slice %d of %r" % (line, k, cut["log"]))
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
    if check(report["program"] == "collide_report", "a JSON report of %r" % report["program"]):
        check_collide_report(lines, fields, report, status)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
