#!/usr/bin/env bash
# Sets everything up, builds, and starts Quendrix as a demo station on the simulated
# device bus: one device attached in LOADER mode, which the first Write provisions from
# the demo ranges, and a demo loader file ready to choose for devices in MASKROM mode.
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

# A fresh build/release/bin becomes a demo station: Auto ranges for the serial number and
# the Wi-Fi MAC. Settings changed since are the developer's own and stay as they are.
if cmp -s "$bin/config.ini" "$bin/config.ini.default"; then
  bash scripts/demo-config.sh "$bin/config.ini"
fi

mkdir -p "$bin/demo"
[ -s "$bin/demo/loader.bin" ] || head -c 65536 /dev/urandom > "$bin/demo/loader.bin"
"$bin/devsim" clear
"$bin/devsim" latency --profile realistic
"$bin/devsim" attach --mode loader
echo "A demo device in LOADER mode is attached: press Write."
echo "More devices: $bin/devsim attach --mode loader (or --mode maskrom, then choose the demo"
echo "loader file $PWD/$bin/demo/loader.bin with the Loader button)"
exec "$bin/quendrix"
