#!/usr/bin/env bash
# Builds the readers of outside data (the PDF library and the project
# storage) with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/, and runs their tests and fuzz replays once more there.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PW_SANITIZE_BUILD_DIR:-$repo/build-sanitize}"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON \
      -DPW_WERROR="${PW_WERROR:-OFF}" -DPW_BUILD_BENCH=OFF >/dev/null
programs=(tests/pdf/document/test_pdf_document tests/storage/test_storage)
replays=(fuzz/pdf/document/fuzz_pdf_filters fuzz/pdf/document/fuzz_pdf_object_parser
         fuzz/pdf/document/fuzz_pdf_xref_reader fuzz/pdf/document/fuzz_pdf_document fuzz/storage/fuzz_swf_reader fuzz/storage/fuzz_project_opener)
cmake --build "$build" --parallel "$(nproc)" --target $(for p in "${programs[@]}" "${replays[@]}"; do basename "$p"; done)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for program in "${programs[@]}"; do
  echo "== $program (sanitized)"
  "$build/$program" --gtest_brief=1
done
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" -R '^fuzz_replay\.(fuzz_pdf_|fuzz_swf_reader|fuzz_project_opener)'
