#!/usr/bin/env bash
# Renames what does not follow the naming rules of docs/style.md in src/,
# tests/, fuzz/ and bench/ (the rules themselves are in .clang-tidy), then
# formats the changed files. With --check it changes nothing and exits
# non-zero when something does not follow the rules.
#
#   scripts/apply-naming.sh [--check] [--build-dir DIR] [-j N]
#
# It configures its own build folder (clang, fuzz targets on, so that every
# source of the four folders is in compile_commands.json) and runs only the
# code generators (moc, uic) there; nothing is compiled or linked. Running it twice
# changes nothing the second time. Build and run the tests afterwards.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-naming"
jobs=4
mode=fix
while [ $# -gt 0 ]; do
    case "$1" in
    --check) mode=check ;;
    --build-dir) build="$(realpath -m "$2")"; shift ;;
    -j) jobs="$2"; shift ;;
    -j*) jobs="${1#-j}" ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift
done

pick() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            echo "$name"
            return
        fi
    done
    echo "none of $* is installed" >&2
    exit 2
}
tidy="$(pick clang-tidy-14 clang-tidy)"
format="$(pick clang-format-14 clang-format)"
cc="$(pick clang-14 clang)"
cxx="$(pick clang++-14 clang++)"

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DPW_FUZZ=ON -DPW_BUILD_TESTS=ON -DPW_BUILD_BENCH=ON >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 2; }

generate() {
    # Sources that the build writes (the font tables) come first: the
    # compilation database names them and autogen looks for them.
    ninja -C "$build" src/pdf/fonts/FontTables.cpp >"$build/generate.log" 2>&1 ||
        { tail -30 "$build/generate.log" >&2; exit 2; }
    # moc and uic output, which the sources include. The generator is run
    # directly: the _autogen targets would first build every library the
    # target links, and a half-renamed tree need not compile.
    find "$build" -name AutogenInfo.json -path '*/CMakeFiles/*_autogen.dir/*' -print0 |
        xargs -0 -r -P "$jobs" -I{} sh -c 'cd "$(dirname "$(dirname "$(dirname "$1")")")" &&
            cmake -E cmake_autogen "$1" Debug' sh {} >>"$build/generate.log" 2>&1 ||
        { tail -30 "$build/generate.log" >&2; exit 2; }
}

naming() {
    python3 "$root/scripts/naming.py" --source "$root" --build "$build" -j "$jobs" --clang-tidy "$tidy" "$@"
}

generate
if [ "$mode" = check ]; then
    naming --check
    exit
fi

naming
changed="$build/naming/changed-files.txt"
if [ -s "$changed" ]; then
    xargs -a "$changed" -d '\n' "$format" -i --style=file
    echo "renamed and formatted $(wc -l <"$changed") file(s); checking again" >&2
    # The renamed headers change what moc writes.
    generate
    if ! naming --check; then
        echo "the findings above need a hand edit (inside a macro, or clang-tidy would not rename them)" >&2
        exit 1
    fi
else
    echo "nothing to rename" >&2
fi
