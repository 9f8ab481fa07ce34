#!/usr/bin/env bash
# Builds optimised and runs every benchmark; each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/bench Release -DQUENDRIX_TESTS=OFF
for b in build/bench/bin/bench_*; do
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$b"
done
echo "== crash_station.sh"
bash bench/crash_station.sh --bin build/bench/bin
