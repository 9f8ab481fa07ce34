#!/usr/bin/env bash
# Builds the Debian package from a clean tree and checks it without installing it: its
# control fields and dependencies, the files it installs, the desktop entry and icons, the
# programs starting from the unpacked tree, quendrix-bus, and lintian (no errors).
# QUENDRIX_DEB=FILE checks a package built already instead.
set -euo pipefail
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(Quendrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=${QUENDRIX_DEB:-$(bash scripts/package.sh | tail -n 1)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
station=$root/usr/lib/quendrix

failures=0
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
field() { dpkg-deb -f "$deb" "$1"; }
depends_on() { field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"; }
link_to() { [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ]; }
# grep reads to the end: one that quit at its first match could end the program with SIGPIPE
# while its output is still being written, which pipefail reports as a failure.
says() { "${@:2}" 2>&1 | grep -- "$1" >/dev/null; }
exits() { local expected=$1 status=0; shift; "$@" >/dev/null 2>&1 || status=$?; [ "$status" -eq "$expected" ]; }
# The package a shared library file comes from; dpkg may know it under /lib or /usr/lib.
owner_of() {
  local real
  real=$(readlink -f "$1")
  for candidate in "$1" "$real" "${real#/usr}" "/usr${real}"; do
    dpkg -S "$candidate" 2>/dev/null | awk 'NR == 1' | cut -d: -f1 | grep . && return
  done
  return 0
}
png_of_size() { [ "$(identify -format '%m %wx%h' "$1" 2>/dev/null)" = "PNG $2x$2" ]; }

echo "== control fields of $(basename "$deb")"
check "file name quendrix_${version}_amd64.deb" test "$(basename "$deb")" = "quendrix_${version}_amd64.deb"
check "Package quendrix" test "$(field Package)" = quendrix
check "Version $version" test "$(field Version)" = "$version"
check "Architecture amd64" test "$(field Architecture)" = amd64
for package in qt6-qpa-plugins fonts-wqy-microhei fonts-dejavu-core adduser libqt6widgets6 libqt6gui6 libqt6core6 libc6 \
  libsodium23 libcairo2 libcups2 libzint2.11; do
  check "depends on $package" depends_on "$package"
done
# Every library a program links comes from a package the package depends on.
for binary in "$station"/quendrix "$station"/devsim "$station"/simulated/libdevaccess.so "$station"/quendrix-record \
  "$station"/quendrix-access; do
  [ -e "$binary" ] || continue
  for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')
    owner=$(owner_of "$path")
    check "$(basename "$binary") needs $library: Depends names ${owner:-(no package found)}" depends_on "$owner"
  done
done

echo "== files"
for file in quendrix devsim simulated/libdevaccess.so lang/Chinese.ini lang/English.ini; do
  check "/usr/lib/quendrix/$file" test -s "$station/$file"
done
for name in config.ini Log production.db devsim-bus; do
  check "/usr/lib/quendrix/$name links into /var/lib/quendrix" link_to "$station/$name" "/var/lib/quendrix/$name"
done
check "no device library chosen by the package" test ! -e "$station/libdevaccess.so" -a ! -L "$station/libdevaccess.so"
check "default settings as config/config.ini" cmp -s config/config.ini "$root/usr/share/quendrix/config.ini.default"
for sample in sample-50x30.zpl sample-62x29.layout; do
  check "the sample label template $sample" cmp -s "resources/labels/$sample" "$root/usr/share/quendrix/labels/$sample"
done
for name in quendrix devsim; do
  check "/usr/bin/$name starts /usr/lib/quendrix/$name" grep -qx "exec /usr/lib/quendrix/$name \"\$@\"" "$root/usr/bin/$name"
  check "/usr/bin/$name is executable" test -x "$root/usr/bin/$name"
done
check "/usr/bin/quendrix-bus is executable" test -x "$root/usr/bin/quendrix-bus"
man_pages=(man1/quendrix.1 man1/devsim.1 man8/quendrix-bus.8)
if [ -e "$station/quendrix-record" ]; then
  check "/usr/bin/quendrix-record links to the station's" link_to "$root/usr/bin/quendrix-record" ../lib/quendrix/quendrix-record
  man_pages+=(man1/quendrix-record.1)
fi
check "/usr/bin/quendrix-access links to the station's" link_to "$root/usr/bin/quendrix-access" ../lib/quendrix/quendrix-access
man_pages+=(man8/quendrix-access.8)
for page in "${man_pages[@]}"; do
  check "man page $page" sh -c "gzip -dc '$root/usr/share/man/$page.gz' | groff -man -Tutf8 -ww -z 2>&1 | grep -q . && exit 1 || exit 0"
done
check "copyright and changelog" test -s "$root/usr/share/doc/quendrix/copyright" -a -s "$root/usr/share/doc/quendrix/changelog.gz"

echo "== desktop entry and icons"
desktop=$root/usr/share/applications/quendrix.desktop
check "desktop-file-validate accepts quendrix.desktop" desktop-file-validate "$desktop"
check "desktop entry starts quendrix with its icon" sh -c "grep -qx 'Exec=quendrix' '$desktop' && grep -qx 'Icon=quendrix' '$desktop'"
for size in 16 24 32 48 64 128 256; do
  check "icon ${size}x${size}" png_of_size "$root/usr/share/icons/hicolor/${size}x${size}/apps/quendrix.png" "$size"
done

echo "== the unpacked programs start"
export QT_QPA_PLATFORM=offscreen
check "quendrix --help" says "usage: quendrix" "$station/quendrix" --help
check "quendrix --version says $version" test "$("$station/quendrix" --version)" = "quendrix $version"
check "quendrix refuses an unknown option (status 2)" exits 2 "$station/quendrix" --no-such-option
check "devsim --help" says "devsim attach" "$station/devsim" --help
if [ -e "$station/quendrix-record" ]; then
  check "quendrix-record --help" says "[Uu]sage" "$station/quendrix-record" --help
fi
check "quendrix-access --help" says "usage: quendrix-access" "$station/quendrix-access" --help
check "quendrix-access check: no engineer file is no lock (status 1)" exits 1 "$station/quendrix-access" --file "$work/engineers" check
for binary in "$station/quendrix" "$station/devsim" "$station/quendrix-access"; do
  check "$(basename "$binary") finds every library" sh -c "! ldd '$binary' | grep -q 'not found'"
done

echo "== quendrix-bus chooses the device library"
bus() { QUENDRIX_BUS_ROOT=$root "$root/usr/bin/quendrix-bus" "$@"; }
vendor=$work/vendor-libdevaccess.so
echo "a hardware library" >"$vendor"
check "status: none at first" says "^none" bus status
check "sim: the link points at the simulated bus" sh -c "QUENDRIX_BUS_ROOT='$root' '$root/usr/bin/quendrix-bus' sim >/dev/null && cmp -s '$station/libdevaccess.so' '$station/simulated/libdevaccess.so'"
check "status: simulated" says "^simulated" bus
check "hardware without a library refuses (status 1)" exits 1 bus hardware
check "it left the simulated bus chosen" says "^simulated" bus status
check "hardware LIBRARY copies it and points at it" sh -c "QUENDRIX_BUS_ROOT='$root' '$root/usr/bin/quendrix-bus' hardware '$vendor' >/dev/null && cmp -s '$station/libdevaccess.so' '$vendor'"
check "status: hardware" says "^hardware: /usr/local/lib/quendrix/libdevaccess.so$" bus status
check "none: no link" sh -c "QUENDRIX_BUS_ROOT='$root' '$root/usr/bin/quendrix-bus' none >/dev/null && test ! -L '$station/libdevaccess.so'"
check "an unknown command (status 2)" exits 2 bus simulate
cp "$vendor" "$station/libdevaccess.so"
check "a library copied in by hand is never replaced (status 1)" exits 1 bus sim
check "it is still there" cmp -s "$station/libdevaccess.so" "$vendor"

echo "== lintian"
# Warnings are allowed (national-encoding: stations keep config.ini and the language files
# in code page 936); an error, or lintian failing to run, fails the check.
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || lintian_status=${PIPESTATUS[0]}
check "lintian reports no errors" test "$lintian_status" -eq 0

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every package check passed"
