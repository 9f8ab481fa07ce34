#!/usr/bin/env bash
# Builds the core, the simulated bus and their tests without Qt (QUENDRIX_GUI=OFF) and
# runs them, so that nothing below the window can start leaning on widgets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/core Debug -DQUENDRIX_GUI=OFF -DQUENDRIX_BENCH=OFF -DQUENDRIX_WERROR=ON
ctest --test-dir build/core --output-on-failure -j "$(nproc)"
