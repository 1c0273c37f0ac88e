#!/usr/bin/env python3
"""Times our page renderer beside pdftoppm and mutool draw on the same pages.

Makes a set of PDF files (vector drawings and standard-font text written
here, image pages through ImageMagick and tiff2pdf, a qpdf rewrite with
object streams, a pdftocairo rewrite with embedded fonts), renders the first
five pages of each at 96 dpi with each tool, one process per file on one
core (taskset -c 7 unless --core names another), and prints the best time of a few runs and the ratios.
Then the same for the first 20 pages of files in TeX's habits (make_tex_pages.py).
Then renders a 10-page and a 1000-page file page after page and prints our
command's peak memory for each. See README.md.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

import make_tex_pages


def write_pdf(path, contents, compress=True):
    """A file of one page per content (612 x 792), with three standard fonts."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>",
               5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}
    kids = []
    number = 6
    for content in contents:
        data = content.encode("latin-1")
        extra = b""
        if compress:
            data = zlib.compress(data, 6)
            extra = b" /Filter /FlateDecode"
        objects[number + 1] = (b"<< /Length %d%s >>\nstream\n" % (len(data), extra)) + data + b"\nendstream"
        objects[number] = (b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Resources << /Font << /F1 3 0 R "
                           b"/F2 4 0 R /F3 5 0 R >> >> >>" % (number + 1))
        kids.append(b"%d 0 R" % number)
        number += 2
    objects[2] = b"<< /Type /Pages /MediaBox [0 0 612 792] /Count %d /Kids [%s] >>" % (len(kids), b" ".join(kids))
    make_tex_pages.write_objects(path, objects)


def vector_page(rng, shapes):
    """Filled and stroked curves in RGB, CMYK and grey, dashes, joins and nested clips."""
    ops = []
    for i in range(shapes):
        if i % 50 == 0:
            ops.append("q %.1f %.1f %.1f %.1f re W n" % (rng.uniform(0, 300), rng.uniform(0, 400),
                                                         rng.uniform(200, 500), rng.uniform(200, 500)))
        kind = rng.randrange(3)
        if kind == 0:
            ops.append("%.3f %.3f %.3f rg" % (rng.random(), rng.random(), rng.random()))
        elif kind == 1:
            ops.append("%.3f %.3f %.3f %.3f k" % (rng.random(), rng.random(), rng.random(), rng.random() / 3))
        else:
            ops.append("%.3f g" % rng.random())
        x, y = rng.uniform(20, 590), rng.uniform(20, 770)
        path = ["%.1f %.1f m" % (x, y)]
        for _ in range(rng.randrange(2, 6)):
            path.append(" ".join("%.1f" % (v + rng.uniform(-60, 60)) for v in (x, y, x, y, x, y)) + " c")
        ops.append(" ".join(path) + " h")
        paint = rng.randrange(4)
        if paint == 0:
            ops.append("f")
        elif paint == 1:
            ops.append("f*")
        else:
            ops.append("%.1f w %d J %d j [%s] 0 d %.3f %.3f %.3f RG %s" % (
                rng.uniform(0.2, 6), rng.randrange(3), rng.randrange(3),
                "" if paint == 2 else "%d %d" % (rng.randrange(1, 9), rng.randrange(1, 9)),
                rng.random(), rng.random(), rng.random(), "B" if paint == 2 else "S"))
        if i % 50 == 49:
            ops.append("Q")
    if shapes % 50:
        ops.append("Q")
    return "\n".join(ops)


WORDS = ("the page flip book turns every leaf of a document into pictures with text and links "
         "while readers browse chapters sections figures tables notes and an index").split()


def text_page(rng, number):
    ops = ["BT /F2 18 Tf 72 740 Td (Chapter %d) Tj ET" % number, "BT /F1 10 Tf 12 TL 72 710 Td"]
    for _ in range(52):
        ops.append("(%s) '" % " ".join(rng.choice(WORDS) for _ in range(14)))
    ops.append("ET BT /F3 9 Tf 72 60 Td (page %d) Tj ET" % number)
    return "\n".join(ops)


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def make_files(folder, build):
    rng = random.Random(101)
    files = {}
    files["vector"] = os.path.join(folder, "vector.pdf")
    write_pdf(files["vector"], [vector_page(rng, 1500) for _ in range(5)])
    files["text"] = os.path.join(folder, "text.pdf")
    write_pdf(files["text"], [text_page(rng, n) for n in range(1, 6)])
    if shutil.which("qpdf"):
        files["vector-qpdf"] = os.path.join(folder, "vector-qpdf.pdf")
        run(["qpdf", "--object-streams=generate", "--compress-streams=y", "--recompress-flate",
             files["vector"], files["vector-qpdf"]])
    if shutil.which("pdftocairo"):
        files["text-cairo"] = os.path.join(folder, "text-cairo.pdf")
        run(["pdftocairo", "-pdf", files["text"], files["text-cairo"]])
    if shutil.which("convert") and shutil.which("tiff2pdf"):
        pages = []
        for n in range(5):
            page = os.path.join(folder, "photo-%d.tif" % n)
            run(["convert", "-seed", str(n + 1), "-size", "1275x1650", "plasma:fractal", "-blur", "0x2",
                 "-depth", "8", "-density", "150", "-compress", "none", page])
            pages.append(page)
        joined = os.path.join(folder, "photos.tif")
        run(["tiffcp"] + pages + [joined])
        files["images"] = os.path.join(folder, "images.pdf")
        # A letter page filled by the picture: tiff2pdf reads the resolution
        # that convert writes as 72 times too high and would make the page
        # an eighth of an inch wide.
        run(["tiff2pdf", "-j", "-q", "85", "-p", "letter", "-F", "-o", files["images"], joined])
    for name, path in make_tex_pages.make_files(folder, 20).items():
        files[name] = path
    mem_rng = random.Random(7)
    page = vector_page(mem_rng, 100)
    files["memory-10"] = os.path.join(folder, "memory-10.pdf")
    write_pdf(files["memory-10"], [page] * 10)
    files["memory-1000"] = os.path.join(folder, "memory-1000.pdf")
    write_pdf(files["memory-1000"], [page] * 1000)
    return files


def best_time(command, repeat, core):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        run(["taskset", "-c", str(core)] + command)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None or elapsed < best else best
    return best * 1000


def compare(ours, files, names, pages, folder, args):
    for name in names:
        if name not in files:
            continue
        pdf = files[name]
        out = os.path.join(folder, name)
        last = str(pages)
        t_ours = best_time([ours, pdf, "--first", "1", "--last", last, "--dpi", "96", "--quality", "75",
                            "--out", out + "-ours"], args.repeat, args.core)
        t_ppm = best_time(["pdftoppm", "-jpeg", "-jpegopt", "quality=75", "-r", "96", "-f", "1", "-l", last,
                           pdf, out + "-ppm"], args.repeat, args.core)
        t_mu = best_time(["mutool", "draw", "-q", "-r", "96", "-o", out + "-mutool-%d.png", pdf, "1-" + last],
                         args.repeat, args.core)
        print("%-12s %9.1f %9.1f %9.1f %11.2f %11.2f" % (name, t_ours, t_ppm, t_mu, t_ours / t_ppm, t_ours / t_mu))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder holding bench/pdfrender")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--core", type=int, default=7,
                        help="the one core every tool runs on (0 and 1 are left to a timed CI run)")
    parser.add_argument("--keep", help="make the files and pictures in this folder and leave them")
    args = parser.parse_args()
    ours = os.path.join(args.build, "bench", "pdfrender", "bench_pdf_render_pages")
    if not os.access(ours, os.X_OK):
        sys.exit("%s is not built" % ours)
    for tool in ("pdftoppm", "mutool", "taskset"):
        if not shutil.which(tool):
            sys.exit("%s is not installed" % tool)
    folder = args.keep or tempfile.mkdtemp(prefix="pw-rcmp-")
    os.makedirs(folder, exist_ok=True)
    try:
        files = make_files(folder, args.build)
        print("cores: %d (each tool runs on core %d only)" % (os.cpu_count(), args.core))
        print("first 5 pages at 96 dpi, best of %d runs, milliseconds per file (process start included)"
              % args.repeat)
        header = "%-12s %9s %9s %9s %11s %11s" % ("file", "ours", "pdftoppm", "mutool", "ours/ppm", "ours/mutool")
        print(header)
        compare(ours, files, ("vector", "vector-qpdf", "text", "text-cairo", "images"), 5, folder, args)
        print("first 20 pages at 96 dpi of files in TeX's habits, best of %d runs, milliseconds per file"
              % args.repeat)
        print(header)
        compare(ours, files, ("tex-serif", "tex-sans", "tex-pdflatex"), 20, folder, args)
        print("memory: every page rendered one after another (files of one 100-shape page repeated)")
        for name in ("memory-10", "memory-1000"):
            result = run(["taskset", "-c", str(args.core), ours, files[name], "--first", "1", "--last", "100000"])
            print("%-12s %s" % (name, result.stdout.decode().strip()))
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
