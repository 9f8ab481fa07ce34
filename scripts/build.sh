#!/usr/bin/env bash
# build.sh DIR TYPE [cmake options...]: configure when the folder is new or the type and
# options differ from the ones it was configured with, then build incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; type=$2; shift 2
wanted="$type $*"
stamp="$dir/.quendrix-configured-with"
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  printf '%s' "$wanted" > "$stamp"
fi
cmake --build "$dir" -j "$(nproc)"
