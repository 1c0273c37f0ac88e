#!/usr/bin/env bash
# Builds the readers of outside data (the PDF library, the project storage and
# every fuzz target) with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/, and runs their tests and fuzz replays once more there.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PW_SANITIZE_BUILD_DIR:-$repo/build-sanitize}"
# -O1 with line tables only: the sanitizers' reports keep their file and
# line, and the instrumented build takes a third less time than at -O2 -g.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_SANITIZE=ON \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      -DPW_WERROR="${PW_WERROR:-OFF}" -DPW_BUILD_BENCH=OFF >/dev/null

programs=()
for folder in pdf/document pdf/fonts pdf/render pdf/codecs pdf/leaf storage; do
  [ -f "$repo/tests/$folder/CMakeLists.txt" ] && programs+=("tests/$folder/test_${folder//\//_}")
done
mapfile -t fuzzers < <(cd "$build" && ctest -N | sed -n 's/.*fuzz_replay\.\([A-Za-z0-9_]*\)$/\1/p')
cmake --build "$build" --parallel "$(nproc)" --target $(for p in "${programs[@]}"; do basename "$p"; done) "${fuzzers[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for program in "${programs[@]}"; do
  echo "== $program (sanitized)"
  "$build/$program" --gtest_brief=1
done
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" -R '^fuzz_replay\.'
