#!/usr/bin/env python3
"""Runs clang-tidy's readability-identifier-naming (rules in .clang-tidy) over
src/, tests/, fuzz/ and bench/, and either reports what does not follow the
rules (--check) or renames it (default). Driven by scripts/apply-naming.sh,
which prepares the compilation database.

clang-tidy alone gets these things wrong for this code base, so the fixes
are exported, corrected and applied here instead of with -fix:
  * "m_Value" would become "FMValue" and "kLimit" "KLimit": every data
    member becomes "F" + the name without "m_" or a trailing "_", first
    letter raised, and a constant loses its "k".
  * Headers that no translation unit includes are never looked at: each
    of them is checked through a one-line unit of its own.
  * A lambda's implicit capture "[&]" would become "[name]", and a new
    name that is taken in its scope would clash: such renames are skipped
    and listed for a hand edit.
  * Comments still name the old members: in each renamed file, comments
    that name a renamed "m_", "_" or "k" name are updated too (plain names
    like "folder" or a parameter "Key" are left: they are often words).
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor

import yaml

FOLDERS = ("src", "tests", "fuzz", "bench")
HEADER_SUFFIXES = (".h", ".hpp")
WARNING_RE = re.compile(r"^(/[^:]+):(\d+):(\d+): warning: (.*) \[readability-identifier-naming\]$")
KIND_MESSAGE_RE = re.compile(r"invalid case style for (.+?) '([^']+)'")


def under_folders(path, source):
    rel = os.path.relpath(path, source)
    return not rel.startswith("..") and rel.split(os.sep)[0] in FOLDERS


def load_units(build, source):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    units = []
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if under_folders(path, source):
            e = dict(e, file=path)
            units.append(e)
    return units


def arguments_of(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def reached_headers(db_dir, jobs):
    """Headers that some unit includes; None when clang-scan-deps is missing."""
    for scan in ("clang-scan-deps-14", "clang-scan-deps"):
        try:
            proc = subprocess.run([scan, "--compilation-database=" + os.path.join(db_dir, "compile_commands.json"),
                                   "-j", str(jobs)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        except FileNotFoundError:
            continue
        if proc.returncode != 0:
            return None
        return {os.path.realpath(t) for t in proc.stdout.replace("\\\n", " ").split() if t.startswith("/")}
    return None


def header_units(units, source, build, reached):
    """One unit per header that no unit includes, with the flags of the
    nearest real unit."""
    out_dir = os.path.join(build, "naming", "headers")
    result = []
    for folder in FOLDERS:
        for root, _dirs, files in os.walk(os.path.join(source, folder)):
            for name in sorted(files):
                if not name.endswith(HEADER_SUFFIXES):
                    continue
                header = os.path.join(root, name)
                if reached is not None and os.path.realpath(header) in reached:
                    continue
                donor = max(units, key=lambda u: len(os.path.commonpath([u["file"], header])))
                stub = os.path.join(out_dir, os.path.relpath(header, source) + ".cpp")
                os.makedirs(os.path.dirname(stub), exist_ok=True)
                text = '#include "%s"\n' % header
                if not os.path.exists(stub) or open(stub).read() != text:
                    with open(stub, "w") as f:
                        f.write(text)
                args = arguments_of(donor)
                fixed = []
                skip = False
                for a in args:
                    if skip:
                        skip = False
                        continue
                    if a in ("-o", "-c"):
                        skip = True
                        continue
                    if a == donor["file"] or os.path.realpath(os.path.join(donor["directory"], a)) == donor["file"]:
                        continue
                    fixed.append(a)
                fixed += ["-fsyntax-only", "-c", stub]
                result.append({"directory": donor["directory"], "file": stub, "arguments": fixed})
    return result


def run_tidy(unit, index, db_dir, fixes_dir, header_filter, tidy):
    fixes = os.path.join(fixes_dir, "%d.yaml" % index)
    if os.path.exists(fixes):
        os.remove(fixes)
    cmd = [tidy, "-p", db_dir, "--quiet", "--header-filter=" + header_filter, "--export-fixes=" + fixes, unit["file"]]
    for _attempt in range(2):
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        errors = [line for line in proc.stdout.splitlines() if ": error: " in line]
        if proc.returncode == 0 or errors:
            break
    if proc.returncode != 0 and not errors:
        # A crash or a kill (memory) leaves no error line of its own.
        errors = ["%s: clang-tidy exited with %d: %s" % (unit["file"], proc.returncode, proc.stderr.strip()[-300:])]
    return proc.stdout, errors, fixes


def member_name(old, suggested):
    """'m_Value' and 'value_' -> 'FValue'; anything else as clang-tidy says."""
    core = old
    if core.startswith("m_"):
        core = core[2:]
    core = core.rstrip("_")
    if core and re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", core):
        return "F" + core[0].upper() + core[1:]
    return suggested


def spans(text):
    """(start, end, is_comment) of every comment and literal in C++ text."""
    result = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            result.append((i, j, True))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            result.append((i, j, True))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                j = text.find(")" + m.group(1) + '"', i)
                j = n if j < 0 else j + len(m.group(1)) + 2
                result.append((i, j, False))
                i = j
            else:
                i += 2
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1  # digit separator
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            result.append((i, j + 1, False))
            i = j + 1
        else:
            i += 1
    return result


def comment_spans(text):
    return [(a, b) for a, b, is_comment in spans(text) if is_comment]


def code_only(text):
    """The text with comments and literals blanked, offsets kept."""
    chars = list(text)
    for a, b, _is_comment in spans(text):
        for k in range(a, min(b, len(chars))):
            if chars[k] != "\n":
                chars[k] = " "
    return "".join(chars)


def scope_end(code, first, last, kind):
    """Where the scope of a parameter (its function body, or its declaration
    when there is none) or of a local (its block) ends."""
    depth, entered = 0, False
    for k in range(first, len(code)):
        ch = code[k]
        if ch == "{":
            depth += 1
            entered = True
        elif ch == "}":
            depth -= 1
            if depth < 0:
                return k
            if kind == "parameter" and depth == 0 and k > last:
                return k
        elif ch == ";" and kind == "parameter" and depth == 0 and not entered:
            return k
    return len(code)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("-j", type=int, default=4)
    ap.add_argument("--clang-tidy", default="clang-tidy-14")
    args = ap.parse_args()
    source = os.path.realpath(args.source)
    build = os.path.realpath(args.build)

    units = load_units(build, source)
    if not units:
        sys.exit("no units of %s in %s/compile_commands.json" % (", ".join(FOLDERS), build))
    db_dir = os.path.join(build, "naming")
    fixes_dir = os.path.join(db_dir, "fixes")
    os.makedirs(fixes_dir, exist_ok=True)
    db = os.path.join(db_dir, "compile_commands.json")
    with open(db, "w") as f:
        json.dump(units, f, indent=1)
    units += header_units(units, source, build, reached_headers(db_dir, args.j))
    with open(db, "w") as f:
        json.dump(units, f, indent=1)
    header_filter = "^" + re.escape(source) + "/(" + "|".join(FOLDERS) + ")/"

    with ThreadPoolExecutor(max_workers=args.j) as pool:
        results = list(
            pool.map(lambda iu: run_tidy(iu[1], iu[0], db_dir, fixes_dir, header_filter, args.clang_tidy),
                     enumerate(units)))

    compile_errors = sorted({e for _out, errs, _f in results for e in errs})
    if compile_errors:
        print("clang-tidy could not compile some units (fix these first):", file=sys.stderr)
        for e in compile_errors[:50]:
            print("  " + e, file=sys.stderr)
        sys.exit(2)

    warnings = set()
    for out, _errs, _f in results:
        for line in out.splitlines():
            m = WARNING_RE.match(line)
            if m and under_folders(m.group(1), source):
                warnings.add((os.path.relpath(m.group(1), source), int(m.group(2)), int(m.group(3)), m.group(4)))

    if args.check:
        for w in sorted(warnings):
            print("%s:%d:%d: %s" % w)
        print("%d naming finding(s)" % len(warnings), file=sys.stderr)
        sys.exit(1 if warnings else 0)

    # One entry per declaration: its kind, old and new name, and its places.
    renames = {}
    texts = {}

    def spelled(path, offset, length):
        if path not in texts:
            with open(path, "rb") as f:
                texts[path] = f.read()
        return texts[path][offset:offset + length].decode("latin-1")

    for _out, _errs, fixes in results:
        if not os.path.exists(fixes):
            continue
        with open(fixes) as f:
            doc = yaml.safe_load(f) or {}
        for diag in doc.get("Diagnostics") or []:
            msg = diag["DiagnosticMessage"]
            m = KIND_MESSAGE_RE.search(msg["Message"])
            places = tuple(sorted((os.path.realpath(r["FilePath"]), r["Offset"], r["Length"], r["ReplacementText"])
                                  for r in msg.get("Replacements") or []))
            places = tuple(p for p in places if under_folders(p[0], source))
            if not m or not places:
                continue
            kind, old = m.group(1), m.group(2)
            # clang-tidy 14 also "renames" a lambda's implicit capture, at
            # its "&" or "=": only places that spell the old name are kept.
            places = tuple(p for p in places if spelled(p[0], p[1], p[2]) == old)
            if not places:
                continue
            new = places[0][3]
            if "member" in kind:
                new = member_name(old, new)
            elif re.fullmatch(r"k[A-Z][A-Za-z0-9]*", old) and ("constant" in kind or "constexpr" in kind):
                new = old[1:]
            # Each unit reports the places it sees: a header's name is used
            # in several units, so their places add up.
            key = (kind, old, os.path.realpath(msg["FilePath"]), msg["FileOffset"])
            if key in renames:
                places = tuple(sorted(set(places) | set(renames[key][3])))
            renames[key] = (kind, old, new, places)

    # A name whose new spelling is used already is left for a hand edit: the
    # two would clash or, worse, one would silently stand for the other. For
    # a function, member or constant that is anywhere in its files, for a
    # parameter or local anywhere in its scope (its own uses included: a
    # member or a function of the new name used there).
    originals = {}

    def original(path):
        # latin-1 keeps clang's byte offsets.
        if path not in originals:
            with open(path, encoding="latin-1") as f:
                originals[path] = code_only(f.read())
        return originals[path]

    edits = defaultdict(dict)  # file -> {(offset, length): new}
    renamed = defaultdict(dict)  # file -> {old member or constant name: new}
    skipped, conflicts = [], []
    for kind, old, new, places in sorted(renames.values()):
        if new == old:
            continue
        # After ".", "->" or "::" the name is some class's member: no clash.
        word = re.compile(r"(?<!\.)(?<!->)(?<!::)\b%s\b" % re.escape(new))
        clash = []
        for path in sorted({p[0] for p in places}):
            code = original(path)
            if kind in ("parameter", "local variable"):
                offsets = [p[1] for p in places if p[0] == path]
                code = code[min(offsets):scope_end(code, min(offsets), max(offsets), kind)]
            if word.search(code):
                clash.append(os.path.relpath(path, source))
        if clash:
            skipped.append("%s '%s' -> '%s': '%s' is used already in %s" % (kind, old, new, new, ", ".join(clash)))
            continue
        for path, offset, length, _text in places:
            if edits[path].get((offset, length), new) != new:
                conflicts.append("%s:%d: two new names for '%s'" % (os.path.relpath(path, source), offset, old))
            edits[path][(offset, length)] = new
            # Only names that cannot be plain words ("m_Tail", "size_",
            # "kLimit"); a member called "folder" stays "folder" in prose.
            if old.startswith("m_") or old.endswith("_") or re.fullmatch(r"k[A-Z]\w*", old):
                renamed[path][old] = new

    changed = []
    for path, places in sorted(edits.items()):
        with open(path, "rb") as f:
            data = f.read()
        last = len(data) + 1
        for (offset, length), new in sorted(places.items(), reverse=True):
            if offset + length > last:
                conflicts.append("%s:%d: overlapping renames" % (os.path.relpath(path, source), offset))
                continue
            data = data[:offset] + new.encode() + data[offset + length:]
            last = offset
        with open(path, "wb") as f:
            f.write(data)
        changed.append(path)

    # Comments in the same file that name a renamed member.
    for path, names in renamed.items():
        with open(path, encoding="utf-8") as f:
            text = f.read()
        pattern = re.compile(r"\b(" + "|".join(re.escape(n) for n in sorted(names, key=len, reverse=True)) + r")\b")
        pieces, pos = [], 0
        for start, end in comment_spans(text):
            pieces.append(text[pos:start])
            pieces.append(pattern.sub(lambda m: names[m.group(1)], text[start:end]))
            pos = end
        pieces.append(text[pos:])
        new_text = "".join(pieces)
        if new_text != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new_text)

    for c in skipped:
        print("not renamed, " + c, file=sys.stderr)
    for c in conflicts:
        print("conflict: " + c, file=sys.stderr)
    with open(os.path.join(db_dir, "changed-files.txt"), "w") as f:
        f.write("".join(p + "\n" for p in changed))
    print("%d finding(s), renamed in %d file(s)" % (len(warnings), len(changed)), file=sys.stderr)
    sys.exit(3 if conflicts else 0)


if __name__ == "__main__":
    main()
