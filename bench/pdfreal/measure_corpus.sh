#!/usr/bin/env bash
# Measures every PDF under CORPUS with bench_pdf_real, a few files at a time,
# each file in its own process under a time limit, and writes one table per
# file into RESULTS (a crash or a time-out is recorded there as such).
#
#   bench/pdfreal/measure_corpus.sh CORPUS RESULTS [JOBS] [-- OPTIONS OF bench_pdf_real]
set -euo pipefail
corpus="$(cd "$1" && pwd)"
results="$2"
jobs="${3:-3}"
shift $(($# < 3 ? $# : 3))
[ "${1:-}" = "--" ] && shift
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tool="${PW_BENCH_REAL:-$repo/build/bench/pdfreal/bench_pdf_real}"
limit="${PW_BENCH_REAL_LIMIT:-1800}"
mkdir -p "$results"
export tool limit results corpus
find -L "$corpus" -name '*.pdf' -type f -print0 | sort -z | xargs -0 -P "$jobs" -I{} bash -c '
  file="$1"; shift
  name="$(realpath -s --relative-to="$corpus" "$file" | tr / _)"
  status=0
  timeout "$limit" "$tool" "$@" "$file" > "$results/$name.tsv" 2> "$results/$name.err" || status=$?
  [ "$status" -eq 0 ] || printf "#failed\t%s\texit %s\n" "$file" "$status" >> "$results/$name.tsv"
' _ {} "$@"
