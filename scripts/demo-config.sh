#!/usr/bin/env bash
# demo-config.sh FILE: turns a copy of the default config.ini into a demo station's: the
# serial number and the Wi-Fi MAC come from Auto ranges, so the first Write on a demo
# device writes and verifies them at once. Never used on a real station's settings.
set -euo pipefail
file=$1

# Each Auto range as stored by the item page: Start = Current, and Values left (SR) =
# range count (ST) = End - Current + 1.
demo_values=(
  DSWR=1 DSAI=1 DSPF=QDX DSSF= DSSS=QDX000001 DSSC=QDX000001 DSSD=QDX009999 DSST=9999 DSSR=9999
  WMWR=1 WMAI=1 WMSS=02DE00000001 WMSC=02DE00000001 WMSD=02DE0000FFFF WMST=65535 WMSR=65535
)
for entry in "${demo_values[@]}"; do
  key=${entry%%=*}
  grep -q "^$key=" "$file" || { echo "demo-config.sh: no key $key in $file" >&2; exit 1; }
  # The file is in code page 936: the keys and values here are ASCII, edited as bytes.
  LC_ALL=C sed -i "s/^$key=.*/$entry/" "$file"
done
