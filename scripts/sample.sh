#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a small sample data tree and runs an export and an import on it.
set -euo pipefail
cd "$(dirname "$0")/.."
work=build/sample
rm -rf "$work" && mkdir -p "$work"
build/tools/glossmith-gen "$work/data" --entries 40 --files 5 --seed 7
cd "$work"
echo "== glossmith-cli export data"
../cli/glossmith-cli export data
echo "== glossmith-cli import data"
../cli/glossmith-cli import data
