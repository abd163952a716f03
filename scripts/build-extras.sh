#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds what the test run leaves out, so that none of it rots unseen: the
# benchmarks (GLOSSMITH_BUILD_BENCH) and the screenshot tool in the release
# build (build/), and the whole project in the debug preset (build-debug/),
# where warnings are errors; and runs the benchmark script once on tiny
# trees, with the runs in turn at a tenth of the entries and the pauses of
# the large sizes, so that the script rots no more than the programs. CI
# calls it after ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh libbenchmark-dev

cmake --preset release -DGLOSSMITH_BUILD_BENCH=ON >/dev/null
targets=(glossmith-benchtool bench_core)
if grep -q '^GLOSSMITH_BUILD_GUI:BOOL=ON' build/CMakeCache.txt; then
  targets+=(glossmith-bench-window glossmith-bench-workbench glossmith-screenshots)
fi
cmake --build --preset release -j 2 --target "${targets[@]}" glossmith-cli glossmith-gen

smoke=$(mktemp -d)
trap 'rm -rf "$smoke"' EXIT
python3 bench/run_bench.py --build build --out "$smoke" --sizes 1000,10000 --large-from 10000 --runs 1 \
  --large-runs 1 --entries-per-file 100 --settle 0.2 --settle-from 1000 >"$smoke/out.txt" 2>&1 ||
  { cat "$smoke/out.txt"; exit 1; }
grep -q 'in turn' "$smoke/table.md" || { echo "bench: no runs in turn at 10,000 entries" >&2; exit 1; }

cmake --preset debug >/dev/null
cmake --build --preset debug -j 2
