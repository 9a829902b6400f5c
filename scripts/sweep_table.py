#!/usr/bin/env python3
"""The table of a sweep over key lengths (sweep-lengths.sh): one row a length,
from collide_report's JSON report of that length's log, as text (printed and
written), as JSON and as an SVG plot of the bound against the length.

    sweep_table.py --title TEXT --plot-title TEXT --status S --max-keys N [--seconds T]
                   --text FILE --json FILE --svg FILE MANIFEST

MANIFEST has a line a length, tab-separated: the key bytes, the most bits set,
the family's keys, 1 when its log is complete (else 0), collide_report's exit
status, and the path of its JSON report.
"""

import argparse
import json
import math
import os
import sys

# The JSON of the sweep: its own schema, counts as strings of digits as in
# collide_report's (docs/json-schema.md).
SCHEMA = 1

# What each verdict outcome of collide_report is called in the table, and
# its colour in the plot.
OUTCOME_TEXT = {"like-ideal": "like ideal", "excess": "FAIL", "no-verdict": "no verdict"}
OUTCOME_COLOUR = {"like-ideal": "#2e7d32", "excess": "#c62828", "no-verdict": "#757575"}
# A verdict like an ideal hash's from a run too small to rule out twice the
# ideal rate: paler, since it tells less.
TOO_SMALL_COLOUR = "#9ccc65"


def digits(count):
    return f"{int(count):,}"


def read_rows(manifest):
    rows = []
    with open(manifest, encoding="utf-8") as lines:
        for line in lines:
            key_bytes, max_bits, family_keys, complete, status, report_path = line.rstrip("\n").split("\t")
            row = {
                "key_bytes": int(key_bytes),
                "max_bits": int(max_bits),
                "family_keys": family_keys,
                "complete": complete == "1",
                "exit_status": int(status),
                "report_path": report_path,
                "report": None,
            }
            try:
                with open(report_path, encoding="utf-8") as report:
                    row["report"] = json.load(report)
            except (OSError, ValueError):
                pass  # no verdict at this length: said in its row
            if row["report"] is not None and row["report"].get("schema") != 1:
                row["report"] = None
            rows.append(row)
    return rows


def too_small(row):
    report = row["report"]
    return report is not None and outcome(row) == "like-ideal" and report["verdict"]["too_small"]


def outcome(row):
    report = row["report"]
    return report["verdict"]["outcome"] if report is not None else "no-verdict"


def verdict_text(row):
    text = OUTCOME_TEXT[outcome(row)]
    if too_small(row):
        text += ", too few keys to rule out 2x"
    if not row["complete"]:
        text += ", cut short"
    return text


def bound_of(row):
    report = row["report"]
    return report["bound"] if report is not None else None


def text_table(title, rows):
    header = ["bytes", "bits set", "keys hashed", "of the family", "collisions", "expected", "rate at most",
              "ideal bits", "verdict"]
    cells = []
    for row in rows:
        report, bound = row["report"], bound_of(row)
        collisions = report["collisions"] if report is not None else None
        cells.append([
            str(row["key_bytes"]),
            str(row["max_bits"]),
            digits(report["keys"]["hashed"]) if report is not None else "-",
            digits(row["family_keys"]),
            digits(collisions["observed"]) if collisions is not None else "-",
            f"{collisions['expected']:.3g}" if collisions is not None else "-",
            f"{bound['high_ratio']:.3g} x" if bound is not None else "-",
            f"{bound['fewest_bits']:.1f} of {bound['bits']}" if bound is not None else "-",
            verdict_text(row),
        ])
    widths = [max(len(r[i]) for r in cells + [header]) for i in range(len(header))]
    lines = [title, ""]
    for r in [header] + cells:
        # Every column right-aligned but the verdict.
        lines.append("  ".join(c.rjust(w) for c, w in zip(r[:-1], widths)) + "  " + r[-1])
    lines += ["", "rate at most: the collision rate's 99 % upper bound (an interval's top for a FAIL), as a multiple",
              "of an ideal hash's; ideal bits: the fingerprint bits of an ideal hash that collide that often."]
    return "\n".join(lines) + "\n"


def json_table(title, rows, status, max_keys, seconds):
    lengths = []
    for row in rows:
        report = row["report"]
        lengths.append({
            "key_bytes": row["key_bytes"],
            "max_bits": row["max_bits"],
            "keys": {"family": row["family_keys"], "hashed": report["keys"]["hashed"] if report is not None else None},
            "complete": row["complete"],
            "collisions": ({"observed": report["collisions"]["observed"],
                            "expected": report["collisions"]["expected"]} if report is not None else None),
            "bound": bound_of(row),
            "verdict": report["verdict"] if report is not None else None,
            "exit_status": row["exit_status"],
            "report": row["report_path"],
        })
    return {
        "schema": SCHEMA,
        "program": "sweep-lengths.sh",
        "title": title,
        "searcher": next((r["report"]["searcher"] for r in rows if r["report"] is not None), None),
        "hash": next((r["report"]["hash"] for r in rows if r["report"] is not None), None),
        "budget": {"max_keys": max_keys, "seconds": seconds},
        "exit_status": status,
        "lengths": lengths,
    }


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def svg_plot(title, rows):
    """The ideal bits each length's bound shows (0 to the fingerprint's bits)
    against the key length on a log scale, each point coloured by its
    verdict and labelled with its length; a hollow point for a length cut
    short."""
    width, height = 800, 420
    left, right, top, bottom = 70, 210, 50, 60
    plot_w, plot_h = width - left - right, height - top - bottom
    low, high = 1, 512
    most_bits = max((b["bits"] for b in map(bound_of, rows) if b is not None), default=48)

    def x_of(length):
        return left + plot_w * (math.log2(length) - math.log2(low)) / (math.log2(high) - math.log2(low))

    def y_of(bits):
        return top + plot_h * (1 - bits / most_bits)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="#ffffff"/>',
           f'<text x="{width / 2:.0f}" y="24" text-anchor="middle" font-size="15">{escape(title)}</text>',
           f'<rect x="{left}" y="{top}" width="{plot_w}" height="{plot_h}" fill="none" stroke="#9e9e9e"/>']
    length = low
    while length <= high:
        x = x_of(length)
        out.append(f'<line x1="{x:.1f}" y1="{top}" x2="{x:.1f}" y2="{top + plot_h}" stroke="#eeeeee"/>')
        out.append(f'<text x="{x:.1f}" y="{top + plot_h + 16}" text-anchor="middle">{length}</text>')
        length *= 2
    for bits in range(0, most_bits + 1, 8):
        y = y_of(bits)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" stroke="#eeeeee"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{bits}</text>')
    out.append(f'<text x="{left + plot_w / 2:.0f}" y="{height - 18}" text-anchor="middle">key length (bytes)</text>')
    out.append(f'<text transform="translate(20 {top + plot_h / 2:.0f}) rotate(-90)" text-anchor="middle">'
               f'ideal bits the 99 % bound shows</text>')
    labels = []
    for row in rows:
        bound = bound_of(row)
        if bound is None:
            continue
        colour = TOO_SMALL_COLOUR if too_small(row) else OUTCOME_COLOUR[outcome(row)]
        fill = colour if row["complete"] else "#ffffff"
        x, y = x_of(row["key_bytes"]), y_of(bound["fewest_bits"])
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="5" fill="{fill}" stroke="{colour}" stroke-width="2">'
                   f'<title>{row["key_bytes"]} bytes, {row["max_bits"]} bits set: {escape(verdict_text(row))}, '
                   f'{bound["fewest_bits"]:.1f} ideal bits</title></circle>')
        # Lengths close together (15, 16, 17) take turns at two heights.
        label_y = y - 9 if len(labels) % 2 == 0 else y - 21
        labels.append(f'<text x="{x:.1f}" y="{label_y:.1f}" text-anchor="middle" font-size="10">'
                      f'{row["key_bytes"]}</text>')
    out += labels
    legend_x = left + plot_w + 20
    legend = [(OUTCOME_COLOUR["like-ideal"], OUTCOME_TEXT["like-ideal"]),
              (TOO_SMALL_COLOUR, "like ideal, too few keys"),
              (OUTCOME_COLOUR["excess"], OUTCOME_TEXT["excess"]),
              (OUTCOME_COLOUR["no-verdict"], OUTCOME_TEXT["no-verdict"])]
    for i, (colour, text) in enumerate(legend):
        y = top + 10 + 22 * i
        out.append(f'<circle cx="{legend_x}" cy="{y}" r="5" fill="{colour}"/>')
        out.append(f'<text x="{legend_x + 12}" y="{y + 4}">{escape(text)}</text>')
    y = top + 10 + 22 * len(legend)
    out.append(f'<circle cx="{legend_x}" cy="{y}" r="5" fill="#ffffff" stroke="#424242" stroke-width="2"/>')
    out.append(f'<text x="{legend_x + 12}" y="{y + 4}">cut short</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write_whole(path, text):
    """Written under PATH.partial and renamed, so that a reader never sees
    half a file."""
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--title", required=True)
    parser.add_argument("--plot-title", required=True)
    parser.add_argument("--status", type=int, required=True)
    parser.add_argument("--max-keys", required=True)
    parser.add_argument("--seconds", type=int)
    parser.add_argument("--text", required=True)
    parser.add_argument("--json", required=True)
    parser.add_argument("--svg", required=True)
    parser.add_argument("manifest")
    args = parser.parse_args()
    rows = read_rows(args.manifest)
    table = text_table(args.title, rows)
    try:
        sys.stdout.write(table)
        sys.stdout.flush()
        write_whole(args.text, table)
        write_whole(args.json, json.dumps(json_table(args.title, rows, args.status, args.max_keys, args.seconds),
                                          indent=2) + "\n")
        write_whole(args.svg, svg_plot(args.plot_title, rows))
    except OSError as error:
        print(f"sweep_table.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
