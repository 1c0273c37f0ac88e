#!/usr/bin/env python3
"""Writes seed inputs for the codec fuzz targets into <folder>/{fuzz_ccitt,fuzz_jpeg2000,fuzz_jbig2}
(by default the seeds folder beside this script).

CCITT seeds are tiffcp strips of a small picture (libtiff-tools), JPEG 2000
seeds come from opj_compress (libopenjp2-tools), and JBIG2 seeds are streams
whose segment structure is valid and whose coded data is random: the
arithmetic decoder accepts any bytes, so every segment type is reached.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

rng = random.Random(1)


def picture(w, h):
    rows = []
    for y in range(h):
        row = bytearray((w + 7) // 8)
        x = rng.randrange(3)
        black = False
        while x < w:
            run = rng.choice([1, 2, 5, 9, 30, 70, 200])
            if black:
                for i in range(x, min(w, x + run)):
                    row[i // 8] |= 0x80 >> (i % 8)
            x += run
            black = not black
        rows.append(bytes(row))
    return b"".join(rows)


def tiff(w, h, bits):
    entries = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 8 + 2 + 9 * 12 + 4),
               (277, 3, 1), (278, 4, h), (279, 4, len(bits))]
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, typ, val in entries:
        out += struct.pack("<HHI", tag, typ, 1) + (struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val))
    return out + struct.pack("<I", 0) + bits


def strip(data):
    ifd = struct.unpack_from("<I", data, 4)[0]
    count = struct.unpack_from("<H", data, ifd)[0]
    off = length = 0
    for i in range(count):
        tag, typ, n, val = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        if typ == 3:
            val &= 0xFFFF
        if tag == 273:
            off = val
        if tag == 279:
            length = val
    return data[off:off + length]


def ccitt_seeds(folder, tmp):
    w, h = 120, 16
    src = os.path.join(tmp, "in.tif")
    open(src, "wb").write(tiff(w, h, picture(w, h)))
    for name, codec, k in [("g3", "g3", 0), ("g3fill", "g3:fill", 0), ("g3_2d", "g3:2d", 1), ("g4", "g4", -1)]:
        out = os.path.join(tmp, name + ".tif")
        subprocess.run(["tiffcp", "-c", codec, "-r", str(h), src, out], check=True)
        header = bytes([(k + 1) | 0x40, (w - 1) >> 4, ((w - 1) & 0xF) << 4, h])
        open(os.path.join(folder, name), "wb").write(header + strip(open(out, "rb").read()))


def jpeg2000_seeds(folder, tmp):
    for name, magic, comps, maxval, ext, extra in [("rgb", b"P6", 3, 255, "jp2", []), ("grey", b"P5", 1, 255, "j2k", []),
                                                    ("grey12", b"P5", 1, 4095, "j2k", []),
                                                    ("sub", b"P6", 3, 255, "j2k", ["-s", "2,2"])]:
        w, h = 17, 13
        body = bytearray()
        for i in range(w * h * comps):
            v = rng.randrange(maxval + 1)
            body += struct.pack(">H", v) if maxval > 255 else bytes([v])
        src = os.path.join(tmp, name + (".ppm" if comps == 3 else ".pgm"))
        open(src, "wb").write(magic + b"\n%d %d\n%d\n" % (w, h, maxval) + bytes(body))
        out = os.path.join(folder, name + "." + ext)
        subprocess.run(["opj_compress", "-i", src, "-o", out, "-n", "3"] + extra, check=True, stdout=subprocess.DEVNULL)


def segment(number, typ, referred, data, page=1):
    out = struct.pack(">IBB", number, typ, len(referred) << 5) + bytes(referred) + bytes([page])
    return out + struct.pack(">I", len(data)) + data


def region(w, h, x=0, y=0, op=0):
    return struct.pack(">IIIIB", w, h, x, y, op)


def noise(n):
    return bytes(rng.randrange(256) for _ in range(n)) + b"\xff\xac"


def page_info(w, h, flags=0, striping=0):
    return struct.pack(">IIIIBH", w, h, 0, 0, flags, striping)


def jbig2_seeds(folder):
    def write(name, body, globals_=b""):
        open(os.path.join(folder, name), "wb").write(struct.pack(">H", len(globals_)) + globals_ + body)

    page = segment(0, 48, [], page_info(64, 48))
    for t in range(4):
        for tp in (0, 8):
            at = bytes([3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE]) if t == 0 else bytes([3 if t == 1 else 2, 0xFF])
            write("generic_t%d_%d" % (t, tp), page + segment(1, 38, [], region(40, 30, 3, 2) + bytes([t << 1 | tp]) + at + noise(80)))
    write("refine", page + segment(1, 36, [], region(20, 20) + bytes([0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE]) + noise(40))
          + segment(2, 42, [1], region(20, 20, 5, 5) + bytes([2, 0xFF, 0xFF, 0xFF, 0xFF]) + noise(40)))
    sd = struct.pack(">H", 0x0002 << 10 >> 10 | 2 << 10) + bytes([2, 0xFF]) + struct.pack(">II", 4, 4) + noise(120)
    sd_agg = struct.pack(">H", 2 | 0x300) + bytes([3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF]) + \
        struct.pack(">II", 3, 3) + noise(120)
    text = region(50, 40) + struct.pack(">H", 1 << 4 | 2) + bytes([0xFF, 0xFF, 0xFF, 0xFF]) + struct.pack(">I", 12) + noise(100)
    write("symbols_text", page + segment(1, 0, [], sd) + segment(2, 6, [1], text))
    write("symbols_aggregate", page + segment(1, 0, [], sd_agg) + segment(2, 0, [1], sd, 1) + segment(3, 6, [1, 2], text))
    write("globals_text", segment(2, 48, [], page_info(64, 48)) + segment(3, 6, [1], text), segment(1, 0, [], sd, 0))
    huff_sd = struct.pack(">H", 1) + struct.pack(">II", 2, 2) + bytes(rng.randrange(256) for _ in range(60))
    huff_text = region(50, 40) + struct.pack(">H", 1 | 1 << 4) + struct.pack(">H", 0) + struct.pack(">I", 5) + \
        bytes(rng.randrange(256) for _ in range(60))
    write("huffman", page + segment(1, 0, [], huff_sd) + segment(2, 6, [1], huff_text))
    pd = bytes([0, 4, 4]) + struct.pack(">I", 3) + noise(40)
    ht = region(40, 32) + bytes([0x08]) + struct.pack(">IIiiHH", 10, 8, -512, 0, 1024, 0) + noise(60)
    write("halftone", page + segment(1, 16, [], pd) + segment(2, 22, [1], ht))
    striped = segment(0, 48, [], page_info(32, 0xFFFFFFFF, 4, 0x8010)) + segment(1, 38, [], region(32, 40, 0, 8, 3) + bytes([4, 2, 0xFF]) + noise(50))
    write("striped", striped)
    header = bytes([0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01]) + struct.pack(">I", 1)
    write("file", header + page + segment(1, 38, [], region(20, 10) + bytes([2, 2, 0xFF]) + noise(30)) + segment(2, 51, [], b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    with tempfile.TemporaryDirectory() as tmp:
        for sub in ("fuzz_ccitt", "fuzz_jpeg2000", "fuzz_jbig2"):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
        ccitt_seeds(os.path.join(folder, "fuzz_ccitt"), tmp)
        jpeg2000_seeds(os.path.join(folder, "fuzz_jpeg2000"), tmp)
        jbig2_seeds(os.path.join(folder, "fuzz_jbig2"))


if __name__ == "__main__":
    main()
