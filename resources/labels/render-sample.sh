#!/usr/bin/env bash
# render-sample.sh [BUILD_DIR]: draws sample-62x29.layout with sample values to
# docs/label-sample.png (300 dpi) through quendrix-label-preview of BUILD_DIR (build/release
# unless given), building it first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
[ -f "$build/build.ninja" ] || bash scripts/build.sh "$build" Release -DQUENDRIX_BENCH=OFF
cmake --build "$build" --target quendrix-label-preview
"$build/bin/quendrix-label-preview" resources/labels/sample-62x29.layout docs/label-sample.png 300
echo "docs/label-sample.png"
