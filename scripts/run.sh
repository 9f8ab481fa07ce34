#!/usr/bin/env bash
# Sets everything up, builds, and starts Quendrix on the simulated device bus with one
# device attached in MASKROM mode and a demo loader file ready to choose.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/release RelWithDebInfo -DQUENDRIX_TESTS=OFF -DQUENDRIX_BENCH=OFF
bin=build/release/bin

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: Quendrix is a desktop window and needs one."
  echo "On a machine without a screen, start it under Xvfb:"
  echo "    xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run.sh"
  exit 1
fi

mkdir -p "$bin/demo"
[ -s "$bin/demo/loader.bin" ] || head -c 65536 /dev/urandom > "$bin/demo/loader.bin"
"$bin/devsim" clear
"$bin/devsim" latency --profile realistic
"$bin/devsim" attach --mode maskrom
echo "Demo loader file: $PWD/$bin/demo/loader.bin"
exec "$bin/quendrix"
