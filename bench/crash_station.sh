#!/usr/bin/env bash
# The crash test: an unattended station (quendrix --arm, Auto mode, all five items from Auto
# ranges, headless) on the simulated bus with realistic delays, killed with SIGKILL at random
# moments and started again each time, while devices are attached one after another as a
# line would: the next one once the previous one holds its whole identity and the station
# has seen the bus empty. A device that was complete when the station was killed stays
# attached over the restart, so the restarted station meets it again.
#
# After every kill it checks that production.db opens (quendrix-record stats) and that
# config.ini loads. At the end a last start finishes the device on the bus undisturbed; then
# every device's records are read from the bus and the values found on two devices counted,
# which must be none.
#
#   bench/crash_station.sh [--kills N] [--window MS] [--seed N] [--bin DIR] [--keep]
#
# --kills     how many SIGKILLs (default 200)
# --window    three kills in four land uniformly within this many ms after the start
#             (default 600: on a release build a job of five items reserves its values
#             about 170 ms after the start and has its result about 450 ms after it), the
#             fourth within five times as long, where the station also meets devices that
#             arrive while it runs
# --bin       the build's bin folder (default build/bench/bin)
# --keep      keep the station folder (its run logs and production.db) for a look afterwards
# CRASH_TRACE=1 in the environment prints each kill's moment.
#
# Exit status 0 when no value was issued twice and the record and config.ini always opened.
set -euo pipefail
cd "$(dirname "$0")/.."

kills=200 window=600 seed=$$ bin=build/bench/bin keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --kills) kills=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--kills N] [--window MS] [--seed N] [--bin DIR] [--keep]" >&2; exit 2 ;;
  esac
done
bin=$(cd "$bin" && pwd)
for program in quendrix devsim quendrix-record crash_check libdevaccess.so; do
  [ -e "$bin/$program" ] || { echo "crash_station: $bin/$program is missing (build it first)" >&2; exit 2; }
done
RANDOM=$seed

# The station folder: the program finds config.ini, lang/ and the device library beside its
# real executable, so it is copied, not linked.
station=$(mktemp -d "${TMPDIR:-/tmp}/quendrix-crash-XXXXXX")
cleanup() {
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  if [ "$keep" = 1 ]; then echo "station folder kept: $station"; else rm -rf "$station"; fi
}
trap cleanup EXIT
cp "$bin/quendrix" "$station/"
cp -r "$bin/lang" "$station/lang"
ln -s "$bin/libdevaccess.so" "$station/libdevaccess.so"
export DEVSIM_BUS_DIR=$station/bus QT_QPA_PLATFORM=offscreen
mkdir "$DEVSIM_BUS_DIR"

settings=(
  AUTO=1 READ=0 Reboot=0 LogLevel=1
  DSWR=1 DSAI=1 DSSS=CR000001 DSSC=CR000001 DSSD=CR099999 DSST=99999 DSSR=99999
  WMWR=1 WMAI=1 WMSS=02C000000000 WMSC=02C000000000 WMSD=02C00000FFFF WMST=65536 WMSR=65536
  BMWR=1 BMAI=1 BMSS=02C100000000 BMSC=02C100000000 BMSD=02C10000FFFF BMST=65536 BMSR=65536
  LMWR=1 LMAI=1 LMSS=02C200000000 LMSC=02C200000000 LMSD=02C20000FFFF LMST=65536 LMSR=65536
  IMWR=1 IMAI=1 IMSS=49015420320000 IMSC=49015420320000 IMSD=49015420399999 IMST=80000 IMSR=80000
)
cp "$bin/config.ini.default" "$station/config.ini"
for pair in "${settings[@]}"; do
  sed -i "s/^${pair%%=*}=[^\r]*/$pair/" "$station/config.ini"
done

devsim() { "$bin/devsim" "$@"; }
devsim latency --profile realistic >/dev/null

now_ms() { date +%s%3N; }
random_ms() { echo $(( (RANDOM * 32768 + RANDOM) % ($1 + 1) )); }

# The device the line serves now, and whether it is on the bus or the line waits for the
# station to see the bus empty before attaching the next one.
device=0 away_since=0 devices=0
attach_next() {
  device=$(devsim attach --mode loader --json | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
  devices=$((devices + 1))
  away_since=0
}
# Done as an operator sees it: the device holds all five records and the station showed
# PASS, which it does only once the job's result is in the record. A device taken away
# before (during the last read-back) fails its job, and its values are offered again to
# the next device: the rework rule, which this test is not about.
done_with_device() {
  local records serial
  records=$(devsim records "$device" --json)
  grep -q '"hex":null' <<<"$records" && return 1
  serial=$(sed -n 's/.*{"item":1,[^}]*"text":"\([A-Za-z0-9]*\).*/\1/p' <<<"$records")
  "$bin/quendrix-record" --db "$station/production.db" find "$serial" 2>/dev/null | grep -q ', passed$'
}

# One step of the line while the station runs: a finished device is taken away, and the
# next one comes once two of the station's bus scans have passed.
serve_line() {
  if [ "$away_since" = 0 ]; then
    if done_with_device; then devsim detach "$device" >/dev/null; away_since=$(now_ms); fi
  elif [ $(( $(now_ms) - away_since )) -ge 450 ]; then
    attach_next
  fi
}

record_failures=0 config_failures=0 early_exits=0
attach_next
started=$(now_ms)
for ((kill = 1; kill <= kills; kill++)); do
  "$station/quendrix" --arm >>"$station/quendrix.out" 2>&1 &
  pid=$!
  span=$window
  [ $((RANDOM % 4)) = 0 ] && span=$((window * 5))
  delay=$(random_ms "$span")
  deadline=$(( $(now_ms) + delay ))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    serve_line
    sleep 0.02
  done
  [ -n "${CRASH_TRACE:-}" ] && echo "kill $kill: ${delay} ms after the start, device $device" >&2
  if ! kill -KILL "$pid" 2>/dev/null; then early_exits=$((early_exits + 1)); fi
  wait "$pid" 2>/dev/null || true
  pid=
  "$bin/quendrix-record" --db "$station/production.db" stats >/dev/null 2>&1 || {
    record_failures=$((record_failures + 1)); echo "kill $kill: production.db does not open" >&2; }
  "$bin/crash_check" config "$station" || config_failures=$((config_failures + 1))
  # A device taken away while the station was down is followed by the next one at once:
  # the restarted station's first scan sees it arrive.
  [ "$away_since" = 0 ] || attach_next
done

# One last start, left alone: the device the last kill interrupted is finished, so a partial
# identity at the end is one the station failed to finish, not one the test cut short.
"$station/quendrix" --arm >>"$station/quendrix.out" 2>&1 &
pid=$!
settle_limit=$(( $(now_ms) + 20000 ))
until done_with_device || [ "$(now_ms)" -gt "$settle_limit" ]; do sleep 0.05; done
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
elapsed=$(( $(now_ms) - started ))

echo "crash test: $kills SIGKILLs, most within ${window} ms of a start, seed $seed, $((elapsed / 1000)) s"
report=$("$bin/crash_check" devices "$DEVSIM_BUS_DIR") && clean=1 || clean=0
field() { sed -n "s/^$1 //p" <<<"$report"; }
echo "kills:                                   $kills"
echo "devices attached:                        $devices"
echo "devices with a complete identity:        $(field complete)"
echo "devices with a partial identity:         $(field partial)"
echo "devices with no identity yet:            $(field blank)"
echo "values issued twice across devices:      $(field duplicates)"
echo "kills inside a job (values reserved):    $(cat "$station"/Log/*.txt | grep -c 'was interrupted' || true)"
grep '^  ' <<<"$report" || true
echo "production.db failed to open after kill: $record_failures"
echo "config.ini failed to load after kill:    $config_failures"
echo "station exited by itself before a kill:  $early_exits"
echo "record: $("$bin/quendrix-record" --db "$station/production.db" stats 2>&1 | tr '\n' ' ')"
[ "$clean" = 1 ] && [ "$record_failures" = 0 ] && [ "$config_failures" = 0 ]
