#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora (fuzz/<area>/seeds/<target>/) from
# the test fixtures that make them, after building the tests into build/.
# Run it after changing such a fixture and commit what changed.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PW_BUILD_DIR:-$repo/build}"
cmake -S "$repo" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export PW_WRITE_FUZZ_SEEDS="$repo/fuzz" QT_QPA_PLATFORM=offscreen
# Every test program: a fixture that seeds a target writes it wherever it is.
find "$build/tests" -type f -name 'test_*' -perm -u+x | sort | while read -r program; do
  "$program" --gtest_brief=1 >/dev/null
done
# The codec seeds come from the fixture tools (tiffcp, opj_compress) directly.
python3 "$repo/fuzz/pdf/codecs/make_seeds.py"
# Larger PDFs as qpdf, cairo, poppler and libtiff write them.
python3 "$repo/fuzz/pdf/document/make_real_seeds.py"
git -C "$repo" status --short -- fuzz
