#!/usr/bin/env python3
"""Sums up the tables that measure_corpus.sh writes: per producer (the folder
that holds a file's table, one folder of RESULTS per producer), the pages, the
mean text agreement, the pages below 90 %, the pages that fail the drawing
rule, failed files, and the time against the readers.

    summarise.py RESULTS [--list]

--list also prints every page below 90 % and every failing drawing.
"""
import collections
import glob
import os
import re
import sys


def main():
    results = sys.argv[1]
    listing = "--list" in sys.argv
    groups = collections.OrderedDict()
    bad_text, bad_draw, failed = [], [], []
    warnings = collections.Counter()
    for path in sorted(glob.glob(os.path.join(results, "**", "*.tsv"), recursive=True)):
        producer = os.path.basename(os.path.dirname(path))
        g = groups.setdefault(producer, collections.Counter())
        g["agree"] += 0
        for line in open(path, encoding="utf-8", errors="replace"):
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "#file":
                if len(fields) >= 9:
                    g["files"] += 1
                    # Ours includes loading the file, as the readers' times do; they load it for
                    # the text and again for the pictures.
                    g["text_ms"] += float(fields[3]) + float(fields[4])
                    g["pdftotext_ms"] += float(fields[5])
                    g["draw_ms"] += float(fields[3]) + float(fields[6])
                    g["pdftoppm_ms"] += float(fields[7])
                    g["mutool_ms"] += float(fields[8])
                else:
                    failed.append(" ".join(fields[1:]))
                continue
            if fields[0] == "#failed":
                g["failed"] += 1
                failed.append(" ".join(fields[1:]))
                continue
            if len(fields) < 11:
                continue
            g["pages"] += 1
            agreement = float(fields[4])
            g["agree"] += agreement
            # The distance is over the longer text: so is the total it is held to.
            g["chars"] += max(int(fields[2]), int(fields[3]))
            g["diff"] += (100 - agreement) / 100 * max(int(fields[2]), int(fields[3]))
            if agreement < 90:
                g["below90"] += 1
                bad_text.append((agreement, fields[0], fields[1]))
            if fields[8] == "FAIL":
                g["drawfail"] += 1
                bad_draw.append((min(float(fields[5]), float(fields[6])), fields[0], fields[1], fields[5], fields[6],
                                 fields[7], fields[11] if len(fields) > 11 else ""))
            if fields[8] in ("ok", "FAIL"):
                g["drawn"] += 1
            if fields[11:] and fields[11]:
                g["errors"] += 1
            if len(fields) > 13 and fields[13]:
                g["warned"] += 1
                for message in fields[13].split(" | "):
                    warnings[re.sub(r"[0-9]+", "N", message)] += 1
    head = "%-14s %6s %6s %8s %8s %7s %7s %6s %7s %7s %9s %9s" % (
        "producer", "files", "pages", "mean %", "chars %", "<90 %", "drawn", "fail", "errors", "warned", "text/ptt",
        "draw/ppm")
    print(head)
    total = collections.Counter()
    for producer, g in groups.items():
        total.update(g)
        print_row(producer, g)
    print_row("all", total)
    if failed:
        print("\nfiles that failed:")
        for f in failed:
            print("  " + f)
    if warnings:
        print("\nwarnings (numbers as N), by the pages that gave them:")
        for message, count in warnings.most_common(40):
            print("  %6d  %s" % (count, message))
    if listing:
        print("\npages below 90 %:")
        for agreement, f, page in sorted(bad_text):
            print("  %6.2f  %s page %s" % (agreement, f, page))
        print("\npages failing the drawing rule (ours/ppm, ours/mutool, ppm/mutool):")
        for _, f, page, a, b, c, error in sorted(bad_draw):
            print("  %5s %5s %5s  %s page %s %s" % (a, b, c, f, page, error))


def print_row(name, g):
    pages = g["pages"] or 1
    print("%-14s %6d %6d %8.2f %8.2f %7d %7d %6d %7d %7d %9.2f %9.2f" % (
        name, g["files"], g["pages"], g["agree"] / pages,
        100 * (1 - g["diff"] / g["chars"]) if g["chars"] else 100, g["below90"], g["drawn"], g["drawfail"],
        g["errors"], g["warned"], g["text_ms"] / g["pdftotext_ms"] if g["pdftotext_ms"] else 0,
        g["draw_ms"] / g["pdftoppm_ms"] if g["pdftoppm_ms"] else 0))


main()
