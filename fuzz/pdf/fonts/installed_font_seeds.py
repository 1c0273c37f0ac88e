#!/usr/bin/env python3
"""Copies installed fonts and CMaps into corpus folders for the font fuzz targets:
<folder>/{fuzz_pdf_truetype,fuzz_pdf_cff,fuzz_pdf_type1,fuzz_pdf_cmap} (by default fuzz-out/installed/ at the top
of the repository, which git ignores).

The files belong to their Debian packages (fonts-dejavu-core, fonts-liberation2, fonts-urw-base35,
poppler-data) and are copied at run time only, never into the repository. Type 1 fonts are written in
the form fuzz_pdf_type1 reads (a first line "Length1 Length2", then the file); the CFF target gets the
OpenType fonts and, bare, their "CFF " tables.
"""
import glob
import os
import shutil
import struct
import sys

MAX_SIZE = 1048576


def cff_table(data):
    if data[:4] != b"OTTO":
        return None
    tables = struct.unpack(">H", data[4:6])[0]
    for i in range(tables):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"CFF ":
            return data[offset:offset + length]
    return None


def type1_input(data):
    """The "Length1 Length2" line and the file, split as an embedded FontFile would be."""
    eexec = data.find(b"eexec")
    mark = data.rfind(b"cleartomark")
    if eexec < 0 or mark < 0:
        return None
    eexec += 5
    while eexec < len(data) and data[eexec] in b"\r\n":
        eexec += 1
    end = mark
    while end > eexec and data[end - 1] in b"0\r\n":
        end -= 1
    return b"%d %d\n" % (eexec, end - eexec) + data


def write(folder, name, data):
    if data and len(data) <= MAX_SIZE:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "fuzz-out", "installed")
    folders = {}
    for target in ("fuzz_pdf_truetype", "fuzz_pdf_cff", "fuzz_pdf_type1", "fuzz_pdf_cmap"):
        folders[target] = os.path.join(root, target)
        os.makedirs(folders[target], exist_ok=True)

    for path in sorted(glob.glob("/usr/share/fonts/truetype/dejavu/*.ttf") +
                       glob.glob("/usr/share/fonts/truetype/liberation2/*.ttf")):
        if os.path.getsize(path) <= MAX_SIZE:
            shutil.copy(path, folders["fuzz_pdf_truetype"])
    for path in sorted(glob.glob("/usr/share/fonts/opentype/urw-base35/*.otf")):
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        write(folders["fuzz_pdf_cff"], name, data)
        write(folders["fuzz_pdf_cff"], name[:-4] + ".cff", cff_table(data))
        # An OpenType font with CFF outlines is also an sfnt the TrueType reader must survive.
        write(folders["fuzz_pdf_truetype"], name, data)
    for path in sorted(glob.glob("/usr/share/fonts/type1/urw-base35/*.t1")):
        with open(path, "rb") as f:
            write(folders["fuzz_pdf_type1"], os.path.basename(path)[:-3] + ".bin", type1_input(f.read()))
    for path in sorted(glob.glob("/usr/share/poppler/cMap/*/*")):
        if os.path.isfile(path) and os.path.getsize(path) <= 65536:
            shutil.copy(path, os.path.join(folders["fuzz_pdf_cmap"],
                                           os.path.basename(os.path.dirname(path)) + "-" + os.path.basename(path)))
    for target, folder in folders.items():
        print(target, len(os.listdir(folder)), "files")


if __name__ == "__main__":
    main()
