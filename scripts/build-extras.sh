#!/usr/bin/env bash
# Builds what the test run leaves out, so that none of it rots unseen: the
# benchmarks (GLOSSMITH_BUILD_BENCH) and the screenshot tool in the release
# build (build/), and the whole project in the debug preset (build-debug/),
# where warnings are errors. Runs nothing; CI calls it after ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh libbenchmark-dev

cmake --preset release -DGLOSSMITH_BUILD_BENCH=ON >/dev/null
targets=(glossmith-benchtool bench_core)
if grep -q '^GLOSSMITH_BUILD_GUI:BOOL=ON' build/CMakeCache.txt; then
  targets+=(glossmith-bench-window glossmith-screenshots)
fi
cmake --build --preset release -j 2 --target "${targets[@]}"

cmake --preset debug >/dev/null
cmake --build --preset debug -j 2
