#!/usr/bin/env bash
# Installs the built package on this machine and uses it as a line engineer and two
# operators of the group quendrix would: the station folder's modes, one write each on the
# simulated bus, files that stay writable for the other operator and closed to everyone
# else, a record whole in its .db after each station ended on SIGTERM, a backup read back
# and restored, and the device library choice kept across a removal and reinstall. It
# purges the package, and deletes the users, group and station folder it made, at the end.
#
# It changes the machine, so it runs only when told to (CI does, on its throwaway machine):
#   bash tests/package/check_install.sh --on-this-machine
# QUENDRIX_DEB=FILE checks that package instead of the one check_package.sh built.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${1:-}" != --on-this-machine ] || [ "$(id -u)" -ne 0 ]; then
  echo "usage (as root, on a machine where installing packages and adding users is welcome):" >&2
  echo "  bash tests/package/check_install.sh --on-this-machine" >&2
  exit 2
fi
if dpkg-query -W -f '${Status}' quendrix 2>/dev/null | grep -q installed || [ -e /var/lib/quendrix ] ||
  getent group quendrix >/dev/null; then
  echo "check_install.sh: quendrix, its group or /var/lib/quendrix is already here; this check needs a machine without them" >&2
  exit 2
fi
deb=${QUENDRIX_DEB:-$(ls "$PWD"/build/package/quendrix_*_amd64.deb 2>/dev/null | tail -n 1)}
[ -n "$deb" ] || deb=$(bash scripts/package.sh | tail -n 1)

station=/var/lib/quendrix
operators=(qx-operator1 qx-operator2)
outsider=qx-outsider
work=$(mktemp -d)
chmod 0755 "$work"
export DEBIAN_FRONTEND=noninteractive

cleanup() {
  pkill -u "${operators[0]}" 2>/dev/null || true
  pkill -u "${operators[1]}" 2>/dev/null || true
  for user in "${operators[@]}" "$outsider"; do
    userdel -r "$user" 2>/dev/null || true
  done
  apt-get purge -y -q quendrix >/dev/null 2>&1 || true
  rm -rf "$station" "$work"
  delgroup --quiet quendrix 2>/dev/null || true
}
trap cleanup EXIT

failures=0
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
says() { "${@:2}" 2>&1 | grep -q -- "$1"; }
mode_owner() { [ "$(stat -c '%a %U:%G' "$1")" = "$2" ]; }
as() { local user=$1; shift; runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="/home/$user" "$@"; }
passed_jobs() { as "${operators[0]}" quendrix-record --json list 2>/dev/null | grep -c '"result":"pass"' || true; }
passed_at_least() { [ "$(passed_jobs)" -ge "$1" ]; }
none_closed_to_group() { [ -z "$(find "$station" -xdev -type f ! -perm -g+rw)" ]; }
wal_is_empty() { [ ! -s "$station/production.db-wal" ]; }

# Waits for a condition the station brings about by itself: a job takes well under a second
# on a bus without delays, and two minutes is room for a slow machine.
wait_for() {  # command...
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    ((tries < 1200)) || return 1
    sleep 0.1
  done
}

echo "== installing $(basename "$deb")"
apt-get install -y -q "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for user in "${operators[@]}"; do
  useradd --create-home --groups quendrix --shell /bin/sh "$user"
done
useradd --create-home --shell /bin/sh "$outsider"

echo "== the station folder"
check "$station: setgid, sticky, closed to others" mode_owner "$station" "3770 root:quendrix"
for name in settings Log devsim-bus; do
  check "$station/$name: setgid, closed to others" mode_owner "$station/$name" "2770 root:quendrix"
done
check "an empty record of root's, group-writable" mode_owner "$station/production.db" "660 root:quendrix"
check "the default settings" cmp -s /usr/share/quendrix/config.ini.default "$station/settings/config.ini"
check "config.ini: root's link to them" sh -c "test -L $station/config.ini && test \"\$(stat -c %U $station/config.ini)\" = root"
check "a user outside the group cannot look in" sh -c "! runuser -u $outsider -- ls $station >/dev/null 2>&1"
check "an operator may ask which library is chosen: none" says "^none" as "${operators[0]}" quendrix-bus
check "an operator may not choose one" sh -c "! runuser -u ${operators[0]} -- quendrix-bus sim >/dev/null 2>&1"
check "quendrix refuses an unknown option without a display (status 2)" \
  sh -c "runuser -u ${operators[0]} -- env -i PATH=/usr/bin:/bin quendrix --bogus >/dev/null 2>&1; test \$? -eq 2"

echo "== two operators, one write each"
quendrix-bus sim >/dev/null
bash scripts/demo-config.sh "$station/settings/config.ini"
LC_ALL=C sed -i 's/^AUTO=0/AUTO=1/' "$station/settings/config.ini"
as "${operators[0]}" devsim clear >/dev/null
as "${operators[0]}" devsim latency --profile zero >/dev/null
for index in 0 1; do
  operator=${operators[index]}
  as "$operator" QT_QPA_PLATFORM=offscreen quendrix --arm >"$work/$operator.out" 2>&1 &
  pid=$!
  check "$operator: devsim attaches a device" sh -c "runuser -u $operator -- devsim attach --mode loader >/dev/null"
  check "$operator: the station writes it (PASS)" wait_for passed_at_least $((index + 1))
  passed_at_least $((index + 1)) || cat "$work/$operator.out"
  # The station itself, not runuser, gets the signal, as from a session's end.
  kill -TERM "$(pgrep -u "$operator" -x quendrix)"
  status=0
  wait "$pid" || status=$?
  check "$operator: the station ends on SIGTERM with status 0" test "$status" -eq 0
  check "$operator: its jobs are in production.db itself" wal_is_empty
  as "$operator" devsim detach --all >/dev/null
  check "$operator: every file in the station folder stays group-writable" none_closed_to_group
done
check "two jobs passed, with two serial numbers" \
  test "$(as "${operators[0]}" quendrix-record --json list | grep -o '"sn":"[^"]*"' | sort -u | wc -l)" -eq 2
check "an operator cannot delete the record" \
  sh -c "! runuser -u ${operators[1]} -- rm -f $station/production.db 2>/dev/null && test -s $station/production.db"

echo "== backup and restore"
backups=$work/backups
install -d -o "${operators[0]}" "$backups"
check "backup copies the record" as "${operators[0]}" quendrix-record backup "$backups/line3.db"
check "the copy alone holds both jobs" \
  test "$(as "${operators[0]}" quendrix-record --db "$backups/line3.db" --json list | grep -c '"result":"pass"')" -eq 2
echo "not a record" >"$backups/notes.txt"
check "restore refuses a file that is not a record (status 1)" \
  sh -c "runuser -u ${operators[0]} -- quendrix-record restore $backups/notes.txt >/dev/null 2>&1; test \$? -eq 1"
check "restore puts the copy back" as "${operators[0]}" quendrix-record restore "$backups/line3.db"
check "the restored record holds both jobs" test "$(passed_jobs)" -eq 2

echo "== removal and reinstall"
apt-get remove -y -q quendrix >"$work/remove.log" 2>&1
check "removal says what it kept" grep -q "kept $station" "$work/remove.log"
check "the device library link went with the package" test ! -L /usr/lib/quendrix/libdevaccess.so
apt-get install -y -q "$deb" >"$work/reinstall.log" 2>&1
check "a reinstall chooses the simulated bus again" says "^simulated" quendrix-bus
check "a reinstall keeps the record" test "$(passed_jobs)" -eq 2
apt-get purge -y -q quendrix >"$work/purge.log" 2>&1
check "purge names what it kept" sh -c "grep -q '$station' '$work/purge.log' && grep -q 'group quendrix' '$work/purge.log'"
check "purge keeps the record" test -s "$station/production.db"

echo "== installing over a station an older package left"
# What older packages made: the settings in the station folder itself, and a record its
# first operator owned, read-only for the group, in a folder every user could read.
rm "$station/config.ini"
cp "$station/settings/config.ini" "$station/config.ini"
echo "; the older station's own settings" >>"$station/config.ini"
rm "$station/settings/config.ini"
chown "${operators[0]}" "$station/production.db"
chmod 0644 "$station/production.db"
chmod 2775 "$station"
apt-get install -y -q "$deb" >"$work/upgrade.log" 2>&1
check "the older settings moved into settings/" grep -q "older station's own settings" "$station/settings/config.ini"
check "config.ini became the link" test -L "$station/config.ini"
check "the record is root's and group-writable again" mode_owner "$station/production.db" "664 root:quendrix"
check "the folder is closed to others and sticky" mode_owner "$station" "3770 root:quendrix"
check "the record kept its jobs" test "$(passed_jobs)" -eq 2

if ((failures)); then
  echo "$failures install check(s) failed"
  exit 1
fi
echo "every install check passed"
