#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (build-fuzz/, clang) and runs each one: first
# over its kept crash inputs (fuzz/regressions/TARGET), then for SECONDS of
# new fuzzing from the seed corpus and the corpus of earlier runs.
#
#   scripts/fuzz.sh                 # CI: 60 seconds per target
#   scripts/fuzz.sh 3600 rebuild    # a long run of one target by hand
#   FUZZ_JOBS=2 scripts/fuzz.sh 7200
#
# In CI (CI=true) each target runs a fixed number of inputs from a fixed
# seed, so that a run gives the same verdict on every machine: CI checks
# what was fuzzed before landing, and new finds come from runs by hand.
# FUZZ_SEED and FUZZ_RUNS set them anywhere (FUZZ_RUNS=0: as many runs as
# SECONDS allow).
#
# A crash leaves its input in build-fuzz/fuzz-artifacts/TARGET/; once fixed,
# copy it into fuzz/regressions/TARGET/ so that every later run checks it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(datafile exchange rebuild translation)

scripts/install-packages.sh clang-14 libclang-rt-14-dev cmake ninja-build libpugixml-dev libcli11-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target fuzz_datafile fuzz_exchange fuzz_rebuild fuzz_translation glossmith-fuzz-seeds

build=build-fuzz
rm -rf "$build/fuzz-seeds"
"$build/fuzz/glossmith-fuzz-seeds" "$build/fuzz-seeds"

# Inputs per target in about a minute on a 2-core machine under load.
declare -A ci_runs=([datafile]=10000 [exchange]=5000 [rebuild]=24000 [translation]=70000)
seed="${FUZZ_SEED:-}"
[ -n "$seed" ] || [ "${CI:-}" != "true" ] || seed=1

status=0
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts" fuzz/regressions/"$t" "$build/fuzz-seeds/$t"
  regressions=(fuzz/regressions/"$t"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $t: ${#regressions[@]} kept crash input(s)"
    "$bin" -rss_limit_mb=2048 "${regressions[@]}" 2>&1 | tail -n 3 || status=1
  fi
  echo "== $t: fuzzing for $seconds s"
  args=(-max_total_time="$seconds" -dict=fuzz/glossmith.dict -max_len=8192 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$artifacts" -print_final_stats=1)
  if [ -n "$seed" ]; then
    runs="${FUZZ_RUNS:-${ci_runs[$t]}}"
    args+=(-seed="$seed")
    if [ "$runs" = 0 ]; then
      echo "   seed $seed"
    else
      args+=(-runs="$runs")
      echo "   seed $seed, at most $runs inputs"
    fi
  fi
  if [ -n "${FUZZ_JOBS:-}" ]; then
    args+=(-fork="$FUZZ_JOBS")
  fi
  if ! "$bin" "${args[@]}" "$corpus" "$build/fuzz-seeds/$t" fuzz/regressions/"$t" >"$build/fuzz-$t.log" 2>&1; then
    echo "fuzz_$t found a failure; input kept in $artifacts" >&2
    tail -n 40 "$build/fuzz-$t.log" >&2
    status=1
  else
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov:" "$build/fuzz-$t.log" | tail -n 3
  fi
done
exit $status
