#!/usr/bin/env bash
# Makes the Debian package into a temporary folder and checks its control fields, maintainer
# scripts and files. Usage: check-deb.sh <cpack> <build dir>. Exit 77: dpkg-deb is missing.
set -euo pipefail
cpack=$1
build=$2
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is not installed"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && "$cpack" -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/kvt-client_*.deb)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(dpkg-deb -f "$deb" Package)" = kvt-client ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in ppp pptp-linux xl2tpd libqt6core6 libqt6network6 libqt6widgets6 libqt6gui6 \
              libopencc1.1 libsystemd0 init-system-helpers; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/kvt-client ./usr/sbin/kvt-helperd \
            ./usr/lib/systemd/system/kvt-helperd.socket \
            ./usr/lib/systemd/system/kvt-helperd.service ./etc/kvt/helperd.conf \
            ./usr/share/applications/kvt-client.desktop \
            ./usr/share/metainfo/net.kvt.client.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/kvt-client.svg \
            ./usr/share/icons/hicolor/48x48/apps/kvt-client.png \
            ./usr/share/icons/hicolor/256x256/apps/kvt-client.png \
            ./usr/share/doc/kvt-client/copyright ./usr/share/doc/kvt-client/THIRD-PARTY-NOTICES; do
  grep -qx "$path" <<<"$files" || fail "missing $path"
done
# The user's package holds the client and its service, nothing of the tests or the backend.
if grep -Eq 'kvt-server|tst_|bench_' <<<"$files"; then fail "test or backend files packed"; fi

dpkg-deb -e "$deb" "$out/control"
grep -qx /etc/kvt/helperd.conf "$out/control/conffiles" || fail "helperd.conf is not a conffile"
grep -q 'deb-systemd-helper enable kvt-helperd.socket' "$out/control/postinst" ||
  fail "postinst does not enable the socket"
grep -q 'deb-systemd-invoke stop kvt-helperd.socket' "$out/control/prerm" ||
  fail "prerm does not stop the socket"
grep -q 'deb-systemd-helper purge kvt-helperd.socket' "$out/control/postrm" ||
  fail "postrm does not purge the socket's state"
for script in postinst prerm postrm; do
  sh -n "$out/control/$script" || fail "$script is not valid sh"
done

dpkg-deb -x "$deb" "$out/root"
grep -qx 'ExecStart=/usr/sbin/kvt-helperd' "$out/root/usr/lib/systemd/system/kvt-helperd.service" ||
  fail "the service does not start the installed helper"
socket=$out/root/usr/lib/systemd/system/kvt-helperd.socket
for line in ListenStream=/run/kvt/helper.sock SocketGroup=netdev SocketMode=0660; do
  grep -qx "$line" "$socket" || fail "socket unit lacks $line"
done

[ "$failures" -eq 0 ] || exit 1
echo "debian package: $(basename "$deb") declares its dependencies and holds its files"
