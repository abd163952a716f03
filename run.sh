#!/usr/bin/env bash
# Sets everything up, builds, and runs Glossmith on a sample data tree.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec scripts/sample.sh "$@"
