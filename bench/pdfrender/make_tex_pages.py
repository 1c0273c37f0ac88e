#!/usr/bin/env python3
"""Writes PDF files in the habits of TeX's PDF producers, for the page benchmark.

Each file has pages of justified paragraphs, headings, footnotes, display
formulas and ruled tables, set as pdfTeX and dvipdfmx set them: Type 1 fonts
from the URW base 35 (fonts-urw-base35) embedded as subsets that the whole
document shares, each line one short TJ array broken at every kerning pair and
word gap, the fonts changed inside a text object, and rules and fraction bars
drawn as a 1 x 1 image mask under a thin matrix ("345 0 0 -.4 x y cm /Im1 Do").

    make_tex_pages.py FOLDER [--pages N]

writes FOLDER/tex-serif.pdf and FOLDER/tex-sans.pdf, and FOLDER/tex-pdflatex.pdf
when pdflatex is installed.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import zlib

URW = "/usr/share/fonts/type1/urw-base35/"

# Each file's fonts: text roman, bold, italic, typewriter, symbols.
FAMILIES = {
    "tex-serif": ["NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusMonoPS-Regular",
                  "StandardSymbolsPS"],
    "tex-sans": ["NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic", "NimbusMonoPS-Regular",
                 "StandardSymbolsPS"],
}

WORDS = ("the of and a to in is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her she there been one all we their has would when if so no what can out other into more "
         "some could them time these two may then do first any my now such like our over man me even most made "
         "after also did many before must through back years where much your way well down should because each "
         "just those people how too little state good very make world still own see men work long get here "
         "between both life being under never day same another know while last might us great old year off come "
         "since against go came right used take three theorem lemma proof function space measure integral "
         "bounded compact sequence converges uniformly continuous operator algebra module field").split()

SYMBOLS = ["alpha", "beta", "gamma", "delta", "epsilon", "lambda", "mu", "pi", "sigma", "phi", "omega", "summation",
           "integral", "infinity", "lessequal", "greaterequal", "notequal", "element", "partialdiff", "radical",
           "multiply", "plusminus", "arrowright", "equivalence"]


def read_afm(name):
    widths, kerns, bbox, info = {}, {}, [0, 0, 1000, 1000], {}
    with open(URW + name + ".afm", encoding="latin-1") as afm:
        for line in afm:
            if line.startswith("C "):
                fields = dict(part.strip().split(" ", 1) for part in line.split(";") if part.strip())
                widths[fields["N"]] = float(fields["WX"])
            elif line.startswith("KPX "):
                _, left, right, value = line.split()
                kerns[(left, right)] = float(value)
            elif line.startswith("FontBBox"):
                bbox = [int(float(v)) for v in line.split()[1:5]]
            elif line.split(" ", 1)[0] in ("ItalicAngle", "CapHeight", "XHeight", "Ascender", "Descender"):
                key, value = line.split(" ", 1)
                info[key] = float(value)
    return widths, kerns, bbox, info


def eexec(data, decrypt):
    r, out = 55665, bytearray()
    for byte in data:
        if decrypt:
            out.append(byte ^ (r >> 8))
            r = ((byte + r) * 52845 + 22719) & 0xFFFF
        else:
            c = byte ^ (r >> 8)
            out.append(c)
            r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def subset_type1(name, glyphs, tag):
    """The font program with only the charstrings of glyphs (and .notdef), as
    the three parts of a FontFile stream."""
    data = open(URW + name + ".t1", "rb").read()
    start = data.index(b"eexec") + len(b"eexec")
    while data[start:start + 1] in (b"\r", b"\n", b" "):
        start += 1
    end = data.rindex(b"cleartomark")
    while data[end - 1:end] in (b"0", b"\r", b"\n"):
        end -= 1
    clear = data[:start].replace(b"/FontName /" + name.encode(), b"/FontName /" + (tag + "+" + name).encode())
    plain = eexec(data[start:end], True)
    at = plain.index(b"/CharStrings")
    header = re.match(rb"/CharStrings\s+(\d+)", plain[at:])
    body = plain.index(b"begin", at) + len(b"begin")
    kept, pos = [], body
    pattern = re.compile(rb"\s*/([^\s/]+)\s+(\d+)\s+(\S+)\s")
    while True:
        match = pattern.match(plain, pos)
        if not match:
            break
        length = int(match.group(2))
        stop = match.end() + length
        tail = re.match(rb"\s*(\S+)", plain[stop:])
        entry_end = stop + tail.end()
        if match.group(1).decode() in glyphs or match.group(1) == b".notdef":
            kept.append(plain[match.start():entry_end])
        pos = entry_end
    new_plain = (plain[:at] + b"/CharStrings %d" % len(kept) + plain[at + header.end():body] + b"".join(kept) +
                 plain[pos:])
    return clear, eexec(new_plain, False), data[end:]


class Font:
    def __init__(self, resource, name, number):
        self.resource, self.name, self.number = resource, name, number
        self.widths, self.kerns, self.bbox, self.info = read_afm(name)
        self.used = set()

    def width(self, glyph):
        return self.widths.get(glyph, 0)


def glyph_name(char):
    names = {" ": "space", ".": "period", ",": "comma", ":": "colon", ";": "semicolon", "(": "parenleft",
             ")": "parenright", "-": "hyphen", "=": "equal", "+": "plus", "0": "zero", "1": "one", "2": "two",
             "3": "three", "4": "four", "5": "five", "6": "six", "7": "seven", "8": "eight", "9": "nine"}
    return names.get(char, char)


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


class Page:
    """Content in the order pdfTeX writes it."""

    def __init__(self, fonts):
        self.fonts, self.ops = fonts, []

    def line(self, words, size, width, justify):
        """One text line: words are (font, text) pairs; justified to width unless the last of a paragraph.
        Returns the TJ arrays and font changes of the line."""
        natural, gaps = 0.0, max(len(words) - 1, 1)
        for font, text in words:
            natural += sum(font.width(glyph_name(c)) for c in text) * size / 1000
        space = words[0][0].width("space") * size / 1000
        natural += space * (len(words) - 1)
        gap = space + ((width - natural) / gaps if justify and natural < width else 0)
        parts, current, array = [], None, []
        for i, (font, text) in enumerate(words):
            if font is not current:
                if array:
                    parts.append("[" + "".join(array) + "]TJ")
                    array = []
                parts.append("/%s %.4f Tf" % (font.resource, size))
                current = font
            if i > 0:
                array.append("%d" % round(-gap / size * 1000))
            piece, previous = "", None
            for char in text:
                glyph = glyph_name(char)
                font.used.add(glyph)
                kern = font.kerns.get((previous, glyph), 0) if previous else 0
                if kern:
                    array.append(pdf_string(piece))
                    array.append("%d" % round(-kern))
                    piece = ""
                piece += char
                previous = glyph
            array.append(pdf_string(piece))
        parts.append("[" + "".join(array) + "]TJ")
        return " ".join(parts)

    def paragraph(self, rng, x, y, width, size, leading, lines, emphasis=True):
        roman, bold, italic, mono = self.fonts[:4]
        self.ops.append("BT")
        self.ops.append("%.3f %.3f Td" % (x, y))
        for n in range(lines):
            words, length = [], 0.0
            while length < width * 0.92:
                word = rng.choice(WORDS)
                font = roman
                if emphasis:
                    pick = rng.random()
                    font = italic if pick < 0.05 else mono if pick < 0.07 else bold if pick < 0.08 else roman
                if rng.random() < 0.08:
                    word += rng.choice([",", ".", ";", ":"])
                words.append((font, word))
                length += (sum(font.width(glyph_name(c)) for c in word) + 300) * size / 1000
            words.pop()
            self.ops.append(self.line(words, size, width, n < lines - 1))
            self.ops.append("0 %.3f Td" % -leading)
        self.ops.append("ET")
        return y - lines * leading

    def heading(self, x, y, number, title):
        bold = self.fonts[1]
        self.ops.append("BT %.3f %.3f Td %s ET" % (x, y, self.line([(bold, number), (bold, title)], 14.3462, 0,
                                                                    False)))

    def rule(self, x, y, width, height):
        # A 1 x 1 image mask under a thin matrix, turned upside down as dvipdfmx writes it.
        self.ops.append("q %.2f 0 0 %.2f %.3f %.3f cm /Im1 Do Q" % (width, -height, x, y + height))

    def formula(self, rng, x, y):
        """A display formula: symbols with subscripts, each piece placed by a Td from the one before."""
        roman, symbol = self.fonts[0], self.fonts[4]
        roman.used.update(["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "plus",
                           "x"])
        self.ops.append("BT %.3f %.3f Td" % (x, y))
        at = 0.0
        for _ in range(4):
            glyph = rng.choice(SYMBOLS)
            symbol.used.add(glyph)
            digit = "%d" % rng.randrange(10)
            self.ops.append("/%s 9.9626 Tf [<%02x>]TJ" % (symbol.resource, symbol.codes[glyph]))
            step = symbol.width(glyph) * 9.9626 / 1000
            self.ops.append("/%s 6.9738 Tf %.3f -2.5 Td [(%s)]TJ" % (roman.resource, step, digit))
            step2 = roman.width(glyph_name(digit)) * 6.9738 / 1000 + 1.5
            self.ops.append("/%s 9.9626 Tf %.3f 2.5 Td [(+)-222(x)]TJ" % (roman.resource, step2))
            at += step + step2 + (roman.width("plus") + roman.width("x") + 222) * 9.9626 / 1000 + 3
            self.ops.append("%.3f 0 Td" % ((roman.width("plus") + roman.width("x") + 222) * 9.9626 / 1000 + 3))
        self.ops.append("ET")
        # The fraction bar, and its numerator and denominator.
        bar = x + at + 6
        self.rule(bar, y + 2.5, 12, 0.4)
        self.ops.append("BT /%s 9.9626 Tf %.3f %.3f Td [(1)]TJ 0 -12 Td [(2)]TJ ET" % (roman.resource, bar + 3.5,
                                                                                        y + 5))

    def table(self, rng, x, y, width, rows):
        roman = self.fonts[0]
        self.rule(x, y, width, 0.8)
        row_y = y - 12
        for row in range(rows):
            cells = [rng.choice(WORDS) for _ in range(4)]
            self.ops.append("BT %.3f %.3f Td" % (x + 4, row_y + 3))
            for i, cell in enumerate(cells):
                self.ops.append(self.line([(roman, cell)], 9.9626, 0, False))
                self.ops.append("%.3f 0 Td" % (width / 4))
            self.ops.append("ET")
            if row == 0:
                self.rule(x, row_y - 0.5, width, 0.48)
            row_y -= 12
        self.rule(x, row_y + 8.5, width, 0.8)
        for i in range(5):
            self.rule(x + i * width / 4, row_y + 8.5, 0.4, y - row_y - 8.5)
        return row_y


def page_content(rng, fonts, number):
    page = Page(fonts)
    x, width, y = 133.768, 345.0, 707.125
    if number % 3 == 1:
        page.heading(x, y, "%d" % (number // 3 + 1), "Section on spaces")
        y -= 24
    while y > 210:
        kind = rng.random()
        if kind < 0.12:
            page.formula(rng, x + 60, y - 14)
            y -= 34
        elif kind < 0.2:
            y = page.table(rng, x + 20, y - 6, 300, rng.randrange(3, 7)) - 14
        else:
            lines = min(rng.randrange(3, 9), int((y - 168) / 11.955))
            y = page.paragraph(rng, x, y, width, 9.9626, 11.955, lines) - 6
    # The footnote rule as pdfTeX draws it, the footnote and the page number.
    page.ops.append("%.3f %.3f %.3f 0.398 re f" % (x, 150, 138))
    page.paragraph(rng, x, 140, width, 7.9701, 9.4639, 3, emphasis=False)
    page.ops.append("BT /%s 9.9626 Tf 303.133 89.365 Td [(%d)]TJ ET" % (fonts[0].resource, number))
    for char in str(number):
        fonts[0].used.add(glyph_name(char))
    return "\n".join(page.ops)


def write_file(path, family, pages, seed):
    rng = random.Random(seed)
    fonts = []
    for i, name in enumerate(FAMILIES[family]):
        fonts.append(Font("F%d" % (8 + i), name, 10 + 5 * i))
    # The symbol font is set by codes of its own built-in encoding.
    symbol = fonts[4]
    symbol.codes = {glyph: 0x21 + i for i, glyph in enumerate(SYMBOLS)}
    contents = [page_content(rng, fonts, n + 1) for n in range(pages)]

    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    image = 9
    objects[image] = (b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 1 /ImageMask true "
                      b"/Decode [1 0] /Length 1 >>\nstream\n\xff\nendstream")
    resources = []
    ascii_codes = {glyph_name(chr(c)): c for c in range(32, 127)}
    for font in fonts:
        used = sorted(font.used | {"space"})
        table = font.codes if font is symbol else ascii_codes
        codes = {table[g]: g for g in used if g in table}
        first, last = min(codes), max(codes)
        # A subset tag as TeX makes it: six capitals that name the subset.
        crc = zlib.crc32((family + font.name).encode())
        tag = "".join(chr(65 + (crc >> (5 * i)) % 26) for i in range(6))
        clear, encrypted, trailer = subset_type1(font.name, set(codes.values()), tag)
        program = zlib.compress(clear + encrypted + trailer, 9)
        n = font.number
        widths = " ".join("%d" % font.width(codes[c]) if c in codes else "0" for c in range(first, last + 1))
        differences = " ".join("%d /%s" % (c, codes[c]) for c in sorted(codes))
        objects[n] = (("<< /Type /Font /Subtype /Type1 /BaseFont /%s+%s /FirstChar %d /LastChar %d /Widths %d 0 R "
                       "/FontDescriptor %d 0 R /Encoding %d 0 R >>") % (tag, font.name, first, last, n + 1, n + 2,
                                                                        n + 3)).encode()
        objects[n + 1] = ("[%s]" % widths).encode()
        info = font.info
        objects[n + 2] = (("<< /Type /FontDescriptor /FontName /%s+%s /Flags 4 /FontBBox [%s] /Ascent %d /CapHeight %d "
                           "/Descent %d /ItalicAngle %g /StemV 80 /XHeight %d /CharSet (%s) /FontFile %d 0 R >>") % (
            tag, font.name, " ".join(map(str, font.bbox)), info.get("Ascender", 700) or font.bbox[3],
            info.get("CapHeight", 700), info.get("Descender", -200) or font.bbox[1], info.get("ItalicAngle", 0),
            info.get("XHeight", 450), "".join("/" + g for g in sorted(codes.values())), n + 4)).encode()
        objects[n + 3] = ("<< /Type /Encoding /Differences [%s] >>" % differences).encode()
        objects[n + 4] = (b"<< /Length1 %d /Length2 %d /Length3 %d /Length %d /Filter /FlateDecode >>\nstream\n"
                                 % (len(clear), len(encrypted), len(trailer), len(program)) + program + b"\nendstream")
        resources.append("/%s %d 0 R" % (font.resource, n))
    kids, number = [], 100
    for content in contents:
        data = zlib.compress(content.encode("latin-1"), 6)
        objects[number + 1] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"
        objects[number] = (("<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Resources << /Font << %s >> "
                            "/XObject << /Im1 %d 0 R >> /ProcSet [/PDF /Text /ImageB] >> >>")
                           % (number + 1, " ".join(resources), image)).encode()
        kids.append(b"%d 0 R" % number)
        number += 2
    objects[2] = b"<< /Type /Pages /MediaBox [0 0 612 792] /Count %d /Kids [%s] >>" % (len(kids), b" ".join(kids))
    write_objects(path, objects, b"%PDF-1.5\n%\xd0\xd4\xc5\xd8\n")


def write_objects(path, objects, header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"):
    """A file of the numbered objects (their bodies as bytes) with one cross-reference table; 1 is the catalog."""
    out = bytearray(header)
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    highest = max(objects)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (highest + 1)
    for n in range(1, highest + 1):
        out += (b"%010d 00000 n\r\n" % offsets[n]) if n in offsets else b"0000000000 00000 f\r\n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (highest + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def latex_source(rng, sections):
    """An article of sections of paragraphs with emphasis, footnotes, formulas and ruled tables."""
    def paragraph(words):
        out = []
        for _ in range(words):
            word, pick = rng.choice(WORDS), rng.random()
            if pick < 0.04:
                word = "\\emph{%s}" % word
            elif pick < 0.06:
                word = "\\texttt{%s}" % word
            elif pick < 0.07:
                word = "\\textbf{%s}" % word
            elif pick < 0.09:
                word = "$%s_{%d}$" % (rng.choice("xyzabn"), rng.randrange(9))
            out.append(word)
        return " ".join(out) + "."
    lines = ["\\documentclass[10pt]{article}", "\\begin{document}"]
    for _ in range(sections):
        lines.append("\\section{Section on %s}" % rng.choice(WORDS))
        for _ in range(5):
            note = "\\footnote{%s}" % paragraph(20) if rng.random() < 0.2 else ""
            lines += [paragraph(rng.randrange(60, 140)) + note, ""]
            pick = rng.random()
            if pick < 0.25:
                lines.append("\\[ \\sum_{i=1}^{n} \\frac{\\alpha_i}{\\beta_i + %d} \\le \\int_0^\\infty f(x)\\,dx \\]"
                             % rng.randrange(9))
            elif pick < 0.4:
                lines.append("\\begin{center}\\begin{tabular}{|l|l|l|}\\hline")
                for _ in range(5):
                    lines.append(" & ".join(rng.choice(WORDS) for _ in range(3)) + "\\\\\\hline")
                lines.append("\\end{tabular}\\end{center}")
    lines.append("\\end{document}")
    return "\n".join(lines)


def make_files(folder, pages=20):
    """The TeX-like files in folder, by name; none when the URW fonts are missing. With pdflatex
    on the PATH (TeX is no package the build installs) also a real pdfTeX file, tex-pdflatex."""
    if not os.path.exists(URW + "NimbusRoman-Regular.t1"):
        return {}
    files = {}
    for seed, family in enumerate(sorted(FAMILIES)):
        files[family] = os.path.join(folder, family + ".pdf")
        write_file(files[family], family, pages, seed + 11)
    if shutil.which("pdflatex"):
        with open(os.path.join(folder, "tex-pdflatex.tex"), "w") as source:
            source.write(latex_source(random.Random(5), max(2, pages * 9 // 10)))
        subprocess.run(["pdflatex", "-interaction=nonstopmode", "tex-pdflatex.tex"], cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(os.path.join(folder, "tex-pdflatex.pdf")):
            files["tex-pdflatex"] = os.path.join(folder, "tex-pdflatex.pdf")
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--pages", type=int, default=20)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    files = make_files(args.folder, args.pages)
    if not files:
        sys.exit("the URW Type 1 fonts (fonts-urw-base35) are not installed")
    for name, path in sorted(files.items()):
        print("%s: %s, %d bytes" % (name, path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
