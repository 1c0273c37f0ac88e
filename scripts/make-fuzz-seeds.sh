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
for program in tests/model/test_model tests/storage/test_storage tests/pdf/document/test_pdf_document; do
  "$build/$program" --gtest_brief=1 >/dev/null
done
"$build/tests/pdf/fonts/test_pdf_fonts" --gtest_filter='EmbeddedCMap.*:PackedCMap.*' --gtest_brief=1 >/dev/null
git -C "$repo" status --short -- fuzz
