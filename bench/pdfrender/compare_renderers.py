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
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

import make_tex_pages


def write_pdf(path, contents, compress=True, resources=b"", shared=None):
    """A file of one page per content (612 x 792), with three standard fonts, more resources entries and the
    objects they name (numbered above the pages' own)."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>",
               5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}
    objects.update(shared or {})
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
                           b"/F2 4 0 R /F3 5 0 R >> %s >> >>" % (number + 1, resources))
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


def colour(rng):
    return "%.3f %.3f %.3f" % (rng.random(), rng.random(), rng.random())


def gradient_file(path, rng, pages):
    """Pages as brochures and slides draw them: a radial background over the page, 30 axial and radial bars in
    clips, shapes and thick lines filled and stroked with shading patterns under turning matrices, text in a
    gradient, and two tiling patterns (a coloured one and an uncoloured one in two colours)."""
    shared = {}
    number = 10 + 2 * pages
    shadings = []
    for i in range(24):
        c0, c1, c2 = colour(rng), colour(rng), colour(rng)
        ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % (c0, c1)
        if i % 3 == 1:
            # Three colours: a stitched function of two ramps.
            ramp = ("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [%s "
                    "<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>] >>" % (ramp, c1, c2))
        if i % 3 == 2:
            x, y = rng.uniform(100, 500), rng.uniform(100, 700)
            body = ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [%.1f %.1f %.1f %.1f %.1f %.1f] "
                    "/Extend [true true] /Function %s >>" % (x, y, rng.uniform(0, 20), x + rng.uniform(-30, 30),
                                                             y + rng.uniform(-30, 30), rng.uniform(150, 400), ramp))
        else:
            body = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [%.1f %.1f %.1f %.1f] /Extend [true true] "
                    "/Function %s >>" % (rng.uniform(0, 200), rng.uniform(0, 300), rng.uniform(400, 612),
                                         rng.uniform(500, 792), ramp))
        shared[number] = body.encode()
        shadings.append(number)
        number += 1
    patterns = []
    for i in range(8):
        angle = rng.uniform(0, 6.28)
        shared[number] = (b"<< /PatternType 2 /Matrix [%.3f %.3f %.3f %.3f %.1f %.1f] /Shading %d 0 R >>" % (
            math.cos(angle), math.sin(angle), -math.sin(angle), math.cos(angle), rng.uniform(0, 300),
            rng.uniform(0, 300), shadings[i]))
        patterns.append(number)
        number += 1
    cell = b"1 0.8 0.3 rg 0 0 12 12 re f 0.2 0.4 0.8 rg 6 6 m 12 6 l 9 12 l f 0.8 0 0 RG 1 w 0 0 m 12 12 l S"
    shared[number] = (b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 14 /YStep 14 "
                      b"/Resources << >> /Length %d >>\nstream\n" % len(cell)) + cell + b"\nendstream"
    hatch = b"0 0 m 8 8 l S 2 w 0 8 m 8 0 l S"
    shared[number + 1] = (b"<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
                          b"/Resources << >> /Length %d >>\nstream\n" % len(hatch)) + hatch + b"\nendstream"
    resources = (b"/Shading << %s >> /Pattern << %s /T1 %d 0 R /T2 %d 0 R >> /ColorSpace << /U [/Pattern /DeviceRGB] >>"
                 % (b" ".join(b"/S%d %d 0 R" % (i, n) for i, n in enumerate(shadings)),
                    b" ".join(b"/P%d %d 0 R" % (i, n) for i, n in enumerate(patterns)), number, number + 1))
    contents = []
    for _ in range(pages):
        ops = ["q 0 0 612 792 re W n /S2 sh Q"]
        for _ in range(30):
            ops.append("q %.1f %.1f %.1f %.1f re W n /S%d sh Q" % (rng.uniform(0, 500), rng.uniform(0, 700),
                                                                    rng.uniform(40, 300), rng.uniform(10, 80),
                                                                    rng.randrange(24)))
        for _ in range(10):
            x, y, r = rng.uniform(50, 560), rng.uniform(50, 740), rng.uniform(20, 80)
            ops.append("/Pattern cs /P%d scn %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c %.1f %.1f %.1f %.1f "
                       "%.1f %.1f c f" % (rng.randrange(8), x - r, y, x - r, y + r, x + r, y + r, x + r, y,
                                          x + r, y - r, x - r, y - r, x - r, y))
        for _ in range(5):
            ops.append("/Pattern CS /P%d SCN %.1f w %.1f %.1f m %.1f %.1f l S" % (
                rng.randrange(8), rng.uniform(4, 16), rng.uniform(0, 612), rng.uniform(0, 792),
                rng.uniform(0, 612), rng.uniform(0, 792)))
        ops.append("/Pattern cs /P%d scn BT /F2 40 Tf 60 60 Td (Gradient brochure) Tj ET" % rng.randrange(8))
        ops.append("/Pattern cs /T1 scn %.1f %.1f 150 120 re f" % (rng.uniform(0, 400), rng.uniform(0, 600)))
        ops.append("/U cs %s /T2 scn %.1f %.1f 150 120 re f %s /T2 scn %.1f %.1f 120 80 re f" % (
            colour(rng), rng.uniform(0, 400), rng.uniform(0, 600), colour(rng), rng.uniform(0, 400),
            rng.uniform(0, 600)))
        contents.append("\n".join(ops))
    write_pdf(path, contents, resources=resources, shared=shared)


CAIRO_SLIDES = r"""import sys, cairo, math, random
rng = random.Random(5)
s = cairo.PDFSurface(sys.argv[1], 720, 540)
c = cairo.Context(s)
for page in range(5):
    g = cairo.LinearGradient(0, 0, 720, 540)
    g.add_color_stop_rgb(0, rng.random(), rng.random(), rng.random())
    g.add_color_stop_rgb(1, rng.random(), rng.random(), rng.random())
    c.rectangle(0, 0, 720, 540); c.set_source(g); c.fill()
    v = cairo.RadialGradient(360, 270, 50, 360, 270, 450)
    v.add_color_stop_rgba(0, 1, 1, 1, 0); v.add_color_stop_rgba(1, 0, 0, 0, 0.5)
    bar = cairo.LinearGradient(0, 0, 0, 80)
    bar.add_color_stop_rgb(0, 0.1, 0.2, 0.5); bar.add_color_stop_rgb(0.5, 0.3, 0.5, 0.9)
    bar.add_color_stop_rgb(1, 0.1, 0.2, 0.5)
    c.rectangle(0, 0, 720, 80); c.set_source(bar); c.fill()
    for card in range(6):
        x, y = 40 + (card % 3) * 220, 120 + (card // 3) * 200
        r = cairo.RadialGradient(x + 60, y + 40, 5, x + 90, y + 80, 160)
        r.add_color_stop_rgb(0, 1, 1, 1); r.add_color_stop_rgb(1, rng.random(), rng.random(), rng.random())
        c.new_path(); c.arc(x + 180, y + 20, 20, -math.pi / 2, 0); c.arc(x + 180, y + 150, 20, 0, math.pi / 2)
        c.arc(x + 20, y + 150, 20, math.pi / 2, math.pi); c.arc(x + 20, y + 20, 20, math.pi, 3 * math.pi / 2)
        c.close_path(); c.set_source(r); c.fill()
    c.show_page()
s.finish()
"""


def scan_page(rng, width=2550, height=3300):
    """A bilevel page as a 300-dpi scanner gives it, as an uncompressed TIFF:
    lines of word-like marks drawn with strokes one to four samples wide."""
    stride = (width + 7) // 8
    bits = bytearray(stride * height)

    def fill(x0, y0, x1, y1):
        for y in range(max(y0, 0), min(y1, height)):
            row = y * stride
            for x in range(max(x0, 0), min(x1, width)):
                bits[row + (x >> 3)] |= 0x80 >> (x & 7)

    for top in range(180, height - 220, 50):
        x = 150 + rng.randrange(40)
        while x < width - 250:
            for _ in range(rng.randrange(2, 9)):
                stroke = rng.randrange(1, 5)
                shape = rng.randrange(4)
                if shape == 0:
                    fill(x, top, x + stroke, top + 30)
                elif shape == 1:
                    fill(x, top + 12, x + 16, top + 12 + stroke)
                    fill(x, top + 28 - stroke, x + 16, top + 28)
                elif shape == 2:
                    fill(x, top + 8, x + stroke, top + 28)
                    fill(x + 16 - stroke, top + 8, x + 16, top + 28)
                    fill(x, top + 8, x + 16, top + 8 + stroke)
                else:
                    for k in range(20):
                        fill(x + k * 16 // 20, top + 8 + k, x + k * 16 // 20 + stroke, top + 9 + k)
                x += 20
            x += 22
    entries = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
               (277, 3, 1), (278, 4, height), (279, 4, len(bits))]
    header = 8 + 2 + 12 * len(entries) + 4
    out = bytearray(b"II*\0" + (8).to_bytes(4, "little") + len(entries).to_bytes(2, "little"))
    for tag, kind, value in entries:
        if tag == 273:
            value = header
        out += tag.to_bytes(2, "little") + kind.to_bytes(2, "little") + (1).to_bytes(4, "little")
        out += value.to_bytes(2, "little") + b"\0\0" if kind == 3 else value.to_bytes(4, "little")
    out += (0).to_bytes(4, "little") + bits
    return bytes(out)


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
    if shutil.which("tiffcp") and shutil.which("tiff2pdf"):
        scan_rng = random.Random(300)
        pages = []
        for n in range(5):
            raw = os.path.join(folder, "scan-%d-raw.tif" % n)
            with open(raw, "wb") as f:
                f.write(scan_page(scan_rng))
            pages.append(os.path.join(folder, "scan-%d.tif" % n))
            run(["tiffcp", "-c", "g4", raw, pages[-1]])
        joined = os.path.join(folder, "scans.tif")
        run(["tiffcp"] + pages + [joined])
        files["scans"] = os.path.join(folder, "scans.pdf")
        run(["tiff2pdf", "-p", "letter", "-F", "-o", files["scans"], joined])
    files["gradients"] = os.path.join(folder, "gradients.pdf")
    gradient_file(files["gradients"], random.Random(37), 5)
    if os.access("/usr/bin/python3", os.X_OK):
        script = os.path.join(folder, "slides.py")
        with open(script, "w") as f:
            f.write(CAIRO_SLIDES)
        slides = os.path.join(folder, "gradients-cairo.pdf")
        if subprocess.run(["/usr/bin/python3", script, slides], stderr=subprocess.DEVNULL).returncode == 0:
            files["gradients-cairo"] = slides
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
        print("%-15s %9.1f %9.1f %9.1f %11.2f %11.2f" % (name, t_ours, t_ppm, t_mu, t_ours / t_ppm, t_ours / t_mu))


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
        header = "%-15s %9s %9s %9s %11s %11s" % ("file", "ours", "pdftoppm", "mutool", "ours/ppm", "ours/mutool")
        print(header)
        compare(ours, files, ("vector", "vector-qpdf", "text", "text-cairo", "images", "scans", "gradients",
                              "gradients-cairo"), 5, folder, args)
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
