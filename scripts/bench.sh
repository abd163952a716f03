#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks glossmith-cli export, import and merge at 10,000, 100,000 and
# 1,000,000 entries against the machine's floor, and convert, check and stats
# against the export, then the inner loops with
# Google Benchmark. Prints the tables; writes them with a PNG plot into
# build-bench/bench-results/. Not part of the test run.
#
#   scripts/bench.sh                      everything (about ten minutes)
#   scripts/bench.sh --sizes 10000,100000 --runs 5
#   scripts/bench.sh --sizes 10000,100000,1000000,10000000
#                                         with a whole game ten times over: from
#                                         5,000,000 entries on (--large-from) only
#                                         export, import and merge, timed once
#                                         (--large-runs); minutes and ~5 GB of disk
#   GLOSSMITH_BENCH_MICRO=0 scripts/bench.sh   without the inner loops
#   GLOSSMITH_BUILD_GUI=OFF scripts/bench.sh    without the window
#   GLOSSMITH_BENCH_WINDOWS=1 scripts/bench.sh  also glossmith-cli.exe under Wine
#                                               (export and import at 100,000 entries)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libpugixml-dev libcli11-dev libbenchmark-dev gnuplot-nox python3 time)
if [ "${GLOSSMITH_BUILD_GUI:-ON}" = "ON" ]; then
  packages+=(qt6-base-dev)
fi
scripts/install-packages.sh "${packages[@]}"

build="${GLOSSMITH_BENCH_BUILD:-build-bench}"
out="$build/bench-results"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLOSSMITH_BUILD_BENCH=ON \
  -DGLOSSMITH_BUILD_GUI="${GLOSSMITH_BUILD_GUI:-ON}" >/dev/null
targets=(glossmith-cli glossmith-gen glossmith-benchtool bench_core)
if [ "${GLOSSMITH_BUILD_GUI:-ON}" = "ON" ]; then
  targets+=(glossmith-bench-window)
fi
cmake --build "$build" -j 2 --target "${targets[@]}"

windows=()
if [ "${GLOSSMITH_BENCH_WINDOWS:-0}" = "1" ]; then
  scripts/test-windows.sh --build
  export WINEPREFIX=${WINEPREFIX:-$PWD/build-mingw/wine} WINEDEBUG=-all
  unset DISPLAY
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  windows=(--windows-cli build-mingw/cli/glossmith-cli.exe)
fi

/usr/bin/python3 bench/run_bench.py --build "$build" --out "$out" "${windows[@]}" "$@"

if [ "${GLOSSMITH_BENCH_MICRO:-1}" != "0" ]; then
  echo
  echo "Inner loops (Google Benchmark):"
  "$build/bench/bench_core" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    | tee "$out/inner-loops.txt"
fi
echo
echo "Results in $out: table.md, results.csv, plot.png"
