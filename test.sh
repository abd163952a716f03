#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets everything up, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# Under the sanitizers every step runs several times slower, and a test that
# stops a command at a counted event may meet the events a slow step lets
# through meanwhile: there a failed test runs once more before it counts.
repeat=()
if [ "${GLOSSMITH_PRESET:-release}" = asan ]; then repeat=(--repeat until-pass:2); fi
ctest --preset "${GLOSSMITH_PRESET:-release}" -j 2 "${repeat[@]}"
