#!/usr/bin/env bash
# Builds with ThreadSanitizer in its own folder and runs the suites where threads meet:
# the worker threads' plumbing, the engine (monitor, jobs, preparation), the jobs on the
# simulated bus, the window, the engineer lock, and the label and report senders.
# Any data race TSan reports fails its test; nothing of the project's own code is
# suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/tsan RelWithDebInfo -DQUENDRIX_SANITIZE_THREAD=ON -DQUENDRIX_BENCH=OFF -DQUENDRIX_WERROR=ON
# Set here rather than in the tests' properties: ctest hands the environment on, and the
# suppression file names only the Qt libraries.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1"
# The TSan runtime wants a fixed memory layout; kernels with many random mmap bits break
# it, so the tests run without address space randomisation.
setarch "$(uname -m)" -R ctest --test-dir build/tsan --output-on-failure -j "$(nproc)" -R '^(sys|engine|e2e|app|access|label|report)\.'
