#!/usr/bin/env python3
"""Writes FontTables.cpp: the glyph, encoding, metric and CMap tables of the
PDF font library, from the typed encoding tables beside this script and from
free data files of Debian packages (see README.md). Run by the build."""

import argparse
import os
import re
import sys

LATIN_AFMS = [  # standard fonts 1 to 12
    "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic", "NimbusMonoPS-Italic",
    "NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-BoldItalic", "NimbusSans-Italic",
    "NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic",
]
SYMBOL_AFM = "StandardSymbolsPS"
DINGBATS_AFM = "D050000L"
# The Symbol font's own encoding has the Apple logo at 0xF0; the URW font files it at 0x80.
SYMBOL_CODE_FIXES = {"apple": 0xF0}


def fail(message):
    sys.exit("make_font_tables: " + message)


def read_typed(path, columns):
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.split()
            if len(parts) != columns + 1:
                fail(f"{path}: bad line {line!r}")
            rows.append((parts[0], [-1 if p == "-" else int(p, 8) for p in parts[1:]]))
    return rows


def read_glyph_list(path):
    values = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, codes = line.strip().split(";")
            values.setdefault(name, int(codes.split()[0], 16))
    return values


def read_afm(path):
    """(code, width, name) of every glyph in the metrics section."""
    glyphs = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for item in line.split(";"):
                item = item.strip()
                if item:
                    key, _, value = item.partition(" ")
                    fields[key] = value.strip()
            glyphs.append((int(fields["C"]), int(round(float(fields["WX"]))), fields["N"]))
    if not glyphs:
        fail(f"{path}: no metrics")
    return glyphs


HEX = re.compile(r"<([0-9A-Fa-f]*)>")


def cmap_sections(path, keyword):
    text = open(path, encoding="latin-1").read()
    for body in re.findall(r"begin%s(.*?)end%s" % (keyword, keyword), text, re.S):
        for line in body.splitlines():
            if line.strip():
                yield line


def read_cid_ranges(path):
    """(first, last, byte width, first CID) of each cidrange and cidchar line."""
    ranges = []
    for line in cmap_sections(path, "cidrange"):
        m = re.match(r"\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(\d+)\s*$", line)
        if not m:
            fail(f"{path}: bad cidrange line {line!r}")
        ranges.append((int(m[1], 16), int(m[2], 16), len(m[1]) // 2, int(m[3])))
    for line in cmap_sections(path, "cidchar"):
        m = re.match(r"\s*<([0-9A-Fa-f]+)>\s*(\d+)\s*$", line)
        if not m:
            fail(f"{path}: bad cidchar line {line!r}")
        ranges.append((int(m[1], 16), int(m[1], 16), len(m[1]) // 2, int(m[2])))
    ranges.sort()
    return ranges


def units(hex_digits):
    return [int(hex_digits[i:i + 4], 16) for i in range(0, len(hex_digits) - 3, 4)] or [int(hex_digits, 16)]


def read_to_unicode(path):
    """(first CID, last CID, UTF-16 units of the first) ranges, the last unit
    counting up over the range."""
    ranges = []
    for line in cmap_sections(path, "bfchar"):
        codes = HEX.findall(line)
        if len(codes) != 2:
            fail(f"{path}: bad bfchar line {line!r}")
        cid = int(codes[0], 16)
        ranges.append((cid, cid, units(codes[1])))
    for line in cmap_sections(path, "bfrange"):
        codes = HEX.findall(line)
        if len(codes) != 3 or "[" in line:
            fail(f"{path}: unsupported bfrange line {line!r}")
        ranges.append((int(codes[0], 16), int(codes[1], 16), units(codes[2])))
    ranges.sort()
    merged = []
    for first, last, value in ranges:
        if merged and merged[-1][1] >= first:
            fail(f"{path}: overlapping CIDs at {first}")
        # Single units that run on with the CIDs join the range before them.
        if merged and len(value) == 1 and len(merged[-1][2]) == 1 and merged[-1][1] + 1 == first \
                and merged[-1][2][0] + (first - merged[-1][0]) == value[0]:
            merged[-1] = (merged[-1][0], last, merged[-1][2])
        else:
            merged.append((first, last, value))
    return merged


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def wrap(items, per_line=16, indent="    "):
    return "\n".join(indent + ", ".join(items[i:i + per_line]) + "," for i in range(0, len(items), per_line))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--typed", required=True, help="folder of the typed encoding tables")
    parser.add_argument("--glyph-list", required=True)
    parser.add_argument("--afm", required=True, help="folder of the URW base 35 AFM files")
    parser.add_argument("--cmaps", required=True, help="the Adobe-Japan1 CMap folder")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    standard = read_typed(os.path.join(args.typed, "StandardEncodings.txt"), 4)
    expert = read_typed(os.path.join(args.typed, "MacExpertEncoding.txt"), 1)
    names = [name for name, _ in standard]
    if len(names) != 229 or names != sorted(names, key=lambda n: n.encode()):
        fail("the standard glyph table must hold 229 names in byte order")
    if len(expert) != 93:
        fail("the MacExpert table must hold 93 names")
    agl = read_glyph_list(args.glyph_list)
    missing = [n for n in names if n not in agl]
    if missing:
        fail("glyph list lacks " + " ".join(missing))

    out = []
    w = out.append
    w("// Generated by src/pdf/fonts/gen/make_font_tables.py; do not edit.")
    w("// Glyph list: Adobe Glyph List (aglfn), Copyright Adobe, BSD-3-Clause.")
    w("// CMaps: Adobe-Japan1 CMap resources (poppler-data cMap/Adobe-Japan1), Copyright Adobe, BSD-3-Clause.")
    w("// Metrics: URW base 35 AFM files (fonts-urw-base35).")
    w('#include "pdf/fonts/FontTables.h"')
    w("")
    w("namespace pw::pdf::fonttables {")
    w("")
    w("const TStandardGlyph StandardGlyphs[StandardGlyphCount] = {")
    for name, codes in standard:
        value = 0x2D if name == "minus" else agl[name]
        w(f"    {{{c_string(name)}, {{{', '.join(map(str, codes))}}}, 0x{value:04X}}},")
    w("};")
    w("")
    w("const TExpertGlyph ExpertGlyphs[ExpertGlyphCount] = {")
    for name, codes in expert:
        w(f"    {{{c_string(name)}, {codes[0]}}},")
    w("};")
    w("")

    w("const int16_t LatinWidths[12][StandardGlyphCount] = {")
    for afm in LATIN_AFMS:
        widths = {n: wx for _, wx, n in read_afm(os.path.join(args.afm, afm + ".afm"))}
        lacking = [n for n in names if n not in widths]
        if lacking:
            fail(f"{afm} lacks " + " ".join(lacking))
        w(f"    // {afm}")
        w("    {")
        w(wrap([str(widths[n]) for n in names], 16, "        "))
        w("    },")
    w("};")
    w("")

    def code_widths(glyphs, fixes):
        by_code = {}
        for code, wx, name in glyphs:
            code = fixes.get(name, code)
            if 32 <= code <= 254:
                by_code[code] = wx
        return [str(by_code.get(c, 0)) for c in range(32, 255)]

    symbol = read_afm(os.path.join(args.afm, SYMBOL_AFM + ".afm"))
    symbol_names = sorted({(n, wx) for c, wx, n in symbol if c >= 0}, key=lambda g: g[0].encode())
    w(f"const TSymbolGlyph SymbolGlyphs[{len(symbol_names)}] = {{")
    for name, wx in symbol_names:
        w(f"    {{{c_string(name)}, {wx}}},")
    w("};")
    w(f"const std::size_t SymbolGlyphCount = {len(symbol_names)};")
    w("")
    w("const int16_t SymbolCodeWidths[SymbolicCodeCount] = {")
    w(wrap(code_widths(symbol, SYMBOL_CODE_FIXES)))
    w("};")
    w("const int16_t DingbatsCodeWidths[SymbolicCodeCount] = {")
    w(wrap(code_widths(read_afm(os.path.join(args.afm, DINGBATS_AFM + ".afm")), {})))
    w("};")

    def code_names(glyphs, fixes):
        by_code = {}
        for code, _, name in glyphs:
            code = fixes.get(name, code)
            if 32 <= code <= 254:
                by_code[code] = name
        return [c_string(by_code.get(c, "")) for c in range(32, 255)]

    # The built-in encodings of Symbol and ZapfDingbats, by code.
    w("const char* const SymbolCodeNames[SymbolicCodeCount] = {")
    w(wrap(code_names(symbol, SYMBOL_CODE_FIXES), 8))
    w("};")
    w("const char* const DingbatsCodeNames[SymbolicCodeCount] = {")
    w(wrap(code_names(read_afm(os.path.join(args.afm, DINGBATS_AFM + ".afm")), {}), 8))
    w("};")
    w("")

    # Glyph list: names in byte order, one string of all names, offsets into it.
    entries = sorted(agl.items(), key=lambda item: item[0].encode())
    blob = []
    offset = 0
    rows = []
    for name, value in entries:
        if value > 0xFFFF or len(name) > 255:
            continue
        rows.append(f"{{{offset}, {len(name)}, 0x{value:04X}}}")
        blob.append(name)
        offset += len(name)
    w("const char GlyphListNames[] =")
    text = "".join(blob)
    for i in range(0, len(text), 100):
        w("    " + c_string(text[i:i + 100]))
    w("    ;")
    w(f"const TGlyphListEntry GlyphList[{len(rows)}] = {{")
    w(wrap(rows, 6))
    w("};")
    w(f"const std::size_t GlyphListCount = {len(rows)};")
    w("")

    for symbol_name, cmap in (("RKSJ90ms", "90ms-RKSJ-H"), ("RKSJ90msp", "90msp-RKSJ-H")):
        ranges = read_cid_ranges(os.path.join(args.cmaps, cmap))
        w(f"// {cmap}")
        w(f"const TCodeRange {symbol_name}Ranges[{len(ranges)}] = {{")
        w(wrap([f"{{0x{a:X}, 0x{b:X}, {n}, {cid}}}" for a, b, n, cid in ranges], 4))
        w("};")
        w(f"const std::size_t {symbol_name}RangeCount = {len(ranges)};")
        w("")

    to_unicode = read_to_unicode(os.path.join(args.cmaps, "Adobe-Japan1-UCS2"))
    texts = []
    rows = []
    for first, last, value in to_unicode:
        if len(value) > 8:
            fail("a CID text longer than 8 units")
        rows.append(f"{{{first}, {last}, {len(texts)}, {len(value)}}}")
        texts.extend(value)
    w("// Adobe-Japan1-UCS2")
    w(f"const char16_t Japan1Texts[{len(texts)}] = {{")
    w(wrap([f"0x{u:04X}" for u in texts], 12))
    w("};")
    w(f"const TCIDTextRange Japan1ToUnicode[{len(rows)}] = {{")
    w(wrap(rows, 5))
    w("};")
    w(f"const std::size_t Japan1ToUnicodeCount = {len(rows)};")
    w("")
    w("} // namespace pw::pdf::fonttables")

    new = "\n".join(out) + "\n"
    try:
        with open(args.out, encoding="ascii") as f:
            if f.read() == new:
                return
    except OSError:
        pass
    with open(args.out, "w", encoding="ascii") as f:
        f.write(new)


if __name__ == "__main__":
    main()
