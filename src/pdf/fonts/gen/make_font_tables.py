#!/usr/bin/env python3
"""Writes FontTables.cpp: the glyph, encoding, metric and CMap tables of the
PDF font library, from the typed encoding tables beside this script and from
free data files of Debian packages (see README.md). Run by the build."""

import argparse
import os
import re
import struct
import sys
import zlib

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


def read_sfnt_advances(path):
    """(unitsPerEm, advance of each Unicode code point) of a TrueType font
    file, from its Windows Unicode cmap (format 12, else 4) and hmtx."""
    data = open(path, "rb").read()
    if len(data) < 12:
        fail(f"{path}: no font")
    tables = {}
    for i in range(struct.unpack_from(">H", data, 4)[0]):
        tag, _, offset, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        tables[tag.decode("latin-1")] = offset
    for tag in ("head", "hhea", "hmtx", "cmap"):
        if tag not in tables:
            fail(f"{path}: no {tag} table")
    units_per_em = struct.unpack_from(">H", data, tables["head"] + 18)[0]
    metrics = struct.unpack_from(">H", data, tables["hhea"] + 34)[0]
    advances = [struct.unpack_from(">H", data, tables["hmtx"] + 4 * g)[0] for g in range(metrics)]
    cmap = tables["cmap"]
    subtables = {}
    for i in range(struct.unpack_from(">H", data, cmap + 2)[0]):
        platform, encoding, offset = struct.unpack_from(">HHI", data, cmap + 4 + 8 * i)
        subtables[(platform, encoding)] = cmap + offset
    glyphs = {}
    if (3, 10) in subtables:
        at = subtables[(3, 10)]
        if struct.unpack_from(">H", data, at)[0] != 12:
            fail(f"{path}: the (3,10) cmap is not of format 12")
        for i in range(struct.unpack_from(">I", data, at + 12)[0]):
            first, last, glyph = struct.unpack_from(">III", data, at + 16 + 12 * i)
            for code in range(first, last + 1):
                glyphs[code] = glyph + code - first
    elif (3, 1) in subtables:
        at = subtables[(3, 1)]
        if struct.unpack_from(">H", data, at)[0] != 4:
            fail(f"{path}: the (3,1) cmap is not of format 4")
        segments = struct.unpack_from(">H", data, at + 6)[0] // 2
        ends = at + 14
        starts = ends + 2 * segments + 2
        deltas = starts + 2 * segments
        offsets = deltas + 2 * segments
        for k in range(segments):
            end, start = struct.unpack_from(">H", data, ends + 2 * k)[0], struct.unpack_from(">H", data, starts + 2 * k)[0]
            delta, range_offset = struct.unpack_from(">hH", data, deltas + 2 * k)[0], \
                struct.unpack_from(">H", data, offsets + 2 * k)[0]
            for code in range(start, min(end, 0xFFFE) + 1):
                if range_offset == 0:
                    glyph = (code + delta) & 0xFFFF
                else:
                    glyph = struct.unpack_from(">H", data, offsets + 2 * k + range_offset + 2 * (code - start))[0]
                    glyph = (glyph + delta) & 0xFFFF if glyph else 0
                if glyph:
                    glyphs[code] = glyph
    else:
        fail(f"{path}: no Windows Unicode cmap")
    return units_per_em, {code: advances[min(g, metrics - 1)] for code, g in glyphs.items() if g}


def first_code_point(units):
    if len(units) >= 2 and 0xD800 <= units[0] < 0xDC00 and 0xDC00 <= units[1] < 0xE000:
        return 0x10000 + ((units[0] - 0xD800) << 10) + units[1] - 0xDC00
    return units[0]


# The published layout of Adobe-Japan1: CIDs 1 to 230 are Latin glyphs of
# proportional width, 231 to 632 are half-width and 633 to 7477 (JIS X 0208)
# full-width. The CIDs of the later supplements have no such plain ranges.
JAPAN1_PROPORTIONAL = range(1, 231)
JAPAN1_FIXED = ((231, 632, 500), (633, 7477, 1000))


def packed_cid_widths(to_unicode, fixed_font, proportional_font):
    """The widths of the Adobe-Japan1 CIDs in 1/1000 em: the fixed ranges of
    the layout, the proportional CIDs as their characters are in the
    proportional Gothic face, and every later CID as its character is in the
    fixed-pitch Gothic font that stands in for the font; as 513-byte blocks
    of one high byte and 256 big-endian 16-bit widths (0: none),
    zlib-compressed."""
    faces = [read_sfnt_advances(fixed_font), read_sfnt_advances(proportional_font)]
    widths = {}
    for first, last, width in JAPAN1_FIXED:
        widths.update((cid, width) for cid in range(first, last + 1))
    for first, last, units in to_unicode:
        for cid in range(first, last + 1):
            if cid in widths:
                continue
            code = first_code_point(units[:-1] + [units[-1] + cid - first])
            units_per_em, advances = faces[1 if cid in JAPAN1_PROPORTIONAL else 0]
            if code in advances:
                widths[cid] = int(round(advances[code] * 1000 / units_per_em))
    if not widths or max(widths) > 0xFFFF:
        fail("no Adobe-Japan1 widths, or CIDs beyond 16 bits")
    blocks = bytearray()
    for high in range(max(widths) // 256 + 1):
        row = [widths.get(high * 256 + low, 0) for low in range(256)]
        if any(row):
            blocks += bytes([high]) + struct.pack(">256H", *row)
    return zlib.compress(bytes(blocks), 9)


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
    parser.add_argument("--gothic", required=True, help="the Japanese Gothic font of fixed pitch (IPAGothic)")
    parser.add_argument("--pgothic", required=True, help="its proportional face (IPAPGothic)")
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
    w("// Japanese widths: IPAGothic and IPAPGothic advances (fonts-ipafont-gothic, IPA Font License 1.0).")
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

    packed = packed_cid_widths(to_unicode, args.gothic, args.pgothic)
    w("// Adobe-Japan1 CID widths of the HeiseiKakuGo-W5 stand-in")
    w(f"const unsigned char JapaneseGothicCIDWidths[{len(packed)}] = {{")
    w(wrap([str(b) for b in packed], 24))
    w("};")
    w(f"const std::size_t JapaneseGothicCIDWidthsSize = {len(packed)};")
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
