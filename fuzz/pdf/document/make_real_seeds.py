#!/usr/bin/env python3
"""Writes larger seed PDFs, as other producers write them, into
<folder>/{fuzz_pdf_document,fuzz_pdf_xref_reader} (by default the seeds folder beside this script).

A plain many-page text document is written here; qpdf rewrites it linearized,
with object streams, in QDF form and encrypted (RC4, AES-128 and AES-256 with
the catalog in an object stream); pdftocairo draws it again with embedded font
subsets; pdfunite joins documents; tiff2pdf wraps a Group 4 fax picture.
Tools that are not installed are skipped.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

rng = random.Random(28)


def text_document(pages):
    """A document of the given pages of text lines, with an outline and information."""
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>"
    font = 4
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    kids = []
    items = []
    number = 5
    words = ["flip", "book", "page", "chapter", "author", "import", "render", "glyph", "stream", "object"]
    for p in range(pages):
        page, content, item = number, number + 1, number + 2
        number += 3
        lines = [b"BT /F1 11 Tf 14 TL 56 760 Td"]
        for _ in range(40):
            line = " ".join(rng.choice(words) for _ in range(9))
            lines.append(b"(" + line.encode() + b") '")
        lines.append(b"ET 0.2 0.4 0.8 RG 2 w 56 60 m 556 60 l S")
        data = b"\n".join(lines)
        objects[content] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                         b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (content, font))
        kids.append(page)
        items.append(item)
    for i, item in enumerate(items):
        links = b""
        if i > 0:
            links += b" /Prev %d 0 R" % items[i - 1]
        if i + 1 < len(items):
            links += b" /Next %d 0 R" % items[i + 1]
        objects[item] = b"<< /Title (Chapter %d) /Parent 3 0 R /Dest [%d 0 R /Fit]%s >>" % (i + 1, kids[i], links)
    objects[3] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (items[0], items[-1], len(items))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    info = number
    objects[info] = b"<< /Title (Seed document) /Author (make_real_seeds.py) /Producer (Pagewright tests) >>"
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (info + 1)
    for n in range(1, info + 1):
        out += b"%010d 00000 n \n" % offsets[n]
    out += (b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
            b"<0123456789ABCDEF0123456789ABCDEF>] >>\nstartxref\n%d\n%%%%EOF\n" % (info + 1, info, xref))
    return bytes(out)


def fax_tiff(w, h):
    """An uncompressed bilevel TIFF of random runs (0 = white)."""
    rows = bytearray()
    for _ in range(h):
        row = bytearray((w + 7) // 8)
        x, black = rng.randrange(3), False
        while x < w:
            run = rng.choice([1, 3, 8, 25, 60, 180])
            if black:
                for i in range(x, min(w, x + run)):
                    row[i // 8] |= 0x80 >> (i % 8)
            x, black = x + run, not black
        rows += row
    entries = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 8 + 2 + 9 * 12 + 4),
               (277, 3, 1), (278, 4, h), (279, 4, len(rows))]
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, typ, val in entries:
        out += struct.pack("<HHI", tag, typ, 1) + (struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val))
    return out + struct.pack("<I", 0) + bytes(rows)


def run(args):
    if shutil.which(args[0]) is None:
        return False
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode in (0, 3)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    document_dir = os.path.join(root, "fuzz_pdf_document")
    xref_dir = os.path.join(root, "fuzz_pdf_xref_reader")
    os.makedirs(document_dir, exist_ok=True)
    os.makedirs(xref_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base.pdf")
        with open(base, "wb") as f:
            f.write(text_document(12))
        made = {"real-plain.pdf": base}

        def qpdf(name, *options):
            out = os.path.join(tmp, name)
            if run(["qpdf", *options, base, out]):
                made[name] = out

        qpdf("real-qpdf-linearized.pdf", "--linearize")
        qpdf("real-qpdf-object-streams.pdf", "--object-streams=generate", "--compress-streams=y")
        qpdf("real-qpdf-qdf.pdf", "--qdf", "--object-streams=disable")
        qpdf("real-qpdf-rc4-128.pdf", "--allow-weak-crypto", "--encrypt", "u", "o", "128", "--use-aes=n", "--")
        qpdf("real-qpdf-aes-128-packed.pdf", "--object-streams=generate", "--encrypt", "", "o", "128",
             "--use-aes=y", "--")
        qpdf("real-qpdf-aes-256-packed.pdf", "--object-streams=generate", "--encrypt", "u", "o", "256", "--")

        cairo = os.path.join(tmp, "real-cairo.pdf")
        if run(["pdftocairo", "-pdf", "-f", "1", "-l", "3", base, cairo]):
            made["real-cairo.pdf"] = cairo

        tiff = os.path.join(tmp, "plain.tif")
        with open(tiff, "wb") as f:
            f.write(fax_tiff(400, 300))
        g4 = os.path.join(tmp, "g4.tif")
        fax = os.path.join(tmp, "real-tiff2pdf-g4.pdf")
        if run(["tiffcp", "-c", "g4", tiff, g4]) and run(["tiff2pdf", "-o", fax, g4]):
            made["real-tiff2pdf-g4.pdf"] = fax
            if "real-cairo.pdf" in made:
                joined = os.path.join(tmp, "real-pdfunite.pdf")
                if run(["pdfunite", made["real-cairo.pdf"], fax, joined]):
                    made["real-pdfunite.pdf"] = joined

        for name, path in sorted(made.items()):
            with open(path, "rb") as f:
                data = f.read()
            with open(os.path.join(document_dir, name), "wb") as f:
                f.write(data)
            # A leading "u" opens protected seeds with the password "u".
            if "rc4" in name or "aes-256" in name:
                with open(os.path.join(document_dir, name[:-4] + "-u.pdf"), "wb") as f:
                    f.write(b"u" + data)
            with open(os.path.join(xref_dir, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
