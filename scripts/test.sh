#!/usr/bin/env bash
# Sets everything up, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/test Debug -DQUENDRIX_SANITIZE=ON -DQUENDRIX_BENCH=OFF -DQUENDRIX_WERROR=ON
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
