#!/bin/sh
# Runs inside the virtual machine that tests/vm/package-check boots with systemd as PID 1: the
# command of systemd's kernel-command-line.service (the second systemd.run= of the kernel
# command line; the first mounts the payload disk on /payload). It installs the client's
# package as an administrator does, checks the connection service's socket, starts the client
# from its menu entry as a user of the group netdev, greets the service as that user, installs
# the package again (as an upgrade does), stops the units and removes and purges the package.
# One line per case for the host:
# CASE <name> PASS|FAIL <seconds> <detail>; every other line for the host starts with "KVT-VM".
# The unit's end, whatever its status, powers the machine off.
#
#   package-inside.sh                 the cases (root)
#   package-inside.sh desktop-launch  what the user runs under xvfb-run and dbus-run-session
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
P=/payload
SOCK=/run/kvt/helper.sock
DESKTOP_FILE=/usr/share/applications/kvt-client.desktop

# As the user, in the user's X and D-Bus session: start the client as the desktop's menu does
# (gio reads the menu entry and runs its Exec line), then wait until it has ended by itself:
# with KVT_STARTUP_PROBE its login window's first paint prints a line and cancels the login.
if [ "${1:-}" = desktop-launch ]; then
  gio launch "$DESKTOP_FILE" || { echo "gio launch failed"; exit 1; }
  i=0
  while pgrep -u "$(id -u)" -x kvt-client >/dev/null; do
    i=$((i + 1))
    [ $i -gt 1200 ] && { echo "kvt-client still runs after 120 s"; exit 1; }
    sleep 0.1
  done
  exit 0
fi

exec >/dev/console 2>&1 </dev/null
say() { echo "KVT-VM $*"; }
now() { cut -d" " -f1 /proc/uptime; }
failed=0
started=0
begin() { started=$(now); }
# report NAME PASS|FAIL DETAIL
report() {
  secs=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
  echo "CASE $1 $2 $secs $3"
  [ "$2" = PASS ] || failed=$((failed + 1))
}
# show FILE: a file's last lines in the log, for a case that failed.
show() {
  say "--- $1"
  tail -n 40 "$1" 2>/dev/null | sed 's/^/KVT-VM | /'
}
finish() {
  if [ $failed -ne 0 ]; then
    say "--- journal of the connection service"
    journalctl --no-pager -o short-monotonic -u kvt-helperd.socket -u kvt-helperd.service \
      2>/dev/null | tail -n 60 | sed 's/^/KVT-VM | /'
  fi
  say "END rc=$failed"
  sync
  exit "$failed"
}
unit_state() { systemctl is-active "$1" 2>/dev/null; }
socket_facts() { stat -c '%F %U:%G %a' "$SOCK" 2>/dev/null || echo none; }
# greet USER ANSWER ERRORS: as USER, send the client's Hello on the service's socket and keep the
# connection open until the answer is as long as the expected Welcome (at most 30 s).
# (The writer watches the size of the file that socat fills: that read is the point.)
want=$(stat -c %s "$P/welcome.bin")
# shellcheck disable=SC2094
greet() {
  : >"$2"
  {
    cat "$P/hello.bin"
    i=0
    while [ "$(stat -c %s "$2")" -lt "$want" ] && [ $i -lt 300 ]; do
      i=$((i + 1))
      sleep 0.1
    done
  } | runuser -u "$1" -- socat -t 1 STDIO "UNIX-CONNECT:$SOCK" >"$2" 2>"$3"
}
hex() { od -An -tx1 "$1" | tr -s ' \n' ' '; }

say "systemd up at $(now) s: $(systemctl is-system-running 2>/dev/null)"
export DEBIAN_FRONTEND=noninteractive

begin
if [ "$(cat /proc/1/comm)" = systemd ] && [ -d /run/systemd/system ]; then
  report systemd-pid1 PASS "$(systemctl --version | head -1)"
else
  report systemd-pid1 FAIL "PID 1 is $(cat /proc/1/comm)"
  finish
fi

# dpkg alone, no apt: the package's dependencies must all be in the image.
begin
deb=$(ls "$P"/kvt-client_*.deb)
if timeout 300 dpkg -i "$deb" >/tmp/dpkg-install.log 2>&1 &&
  [ "$(dpkg-query -W -f '${Status}' kvt-client)" = "install ok installed" ]; then
  report package-install PASS "$(basename "$deb")"
else
  report package-install FAIL "dpkg -i failed: $(grep -m1 -E 'depends on|error' /tmp/dpkg-install.log)"
  show /tmp/dpkg-install.log
  finish
fi

begin
enabled=$(systemctl is-enabled kvt-helperd.socket 2>&1)
active=$(unit_state kvt-helperd.socket)
if [ "$enabled" = enabled ] && [ "$active" = active ]; then
  report socket-enabled-on-install PASS "is-enabled $enabled, is-active $active"
else
  report socket-enabled-on-install FAIL "is-enabled $enabled, is-active $active (want enabled, active)"
fi

# Started as the README says; systemd makes the socket, and the service waits for a client.
begin
timeout 60 systemctl start kvt-helperd.socket >/tmp/start.log 2>&1
rc=$?
facts=$(socket_facts)
service=$(unit_state kvt-helperd.service)
if [ $rc -eq 0 ] && [ "$(unit_state kvt-helperd.socket)" = active ] &&
  [ "$facts" = "socket root:netdev 660" ] && [ "$service" = inactive ]; then
  report socket-start PASS "$SOCK: $facts; service $service until a client connects"
else
  report socket-start FAIL "start rc=$rc; $SOCK: $facts (want socket root:netdev 660); service $service (want inactive)"
  show /tmp/start.log
fi

# The users: kvtdesk in the group netdev, as the README tells a user to join it; kvtother not.
useradd -m -s /bin/sh -G netdev kvtdesk || say "useradd kvtdesk failed"
useradd -m -s /bin/sh kvtother || say "useradd kvtother failed"

begin
runuser -u kvtother -- socat -t 1 STDIO "UNIX-CONNECT:$SOCK" <"$P/hello.bin" >/tmp/other.out \
  2>/tmp/other.err
rc=$?
service=$(unit_state kvt-helperd.service)
if [ $rc -ne 0 ] && grep -q 'Permission denied' /tmp/other.err && [ ! -s /tmp/other.out ] &&
  [ "$service" = inactive ]; then
  report socket-refuses-outsider PASS "kvtother (not in netdev): $(grep -o 'Permission denied' /tmp/other.err | head -1)"
else
  report socket-refuses-outsider FAIL "kvtother: socat rc=$rc, $(tail -1 /tmp/other.err), service $service"
fi

# From the menu entry, as the user, in an X session of its own (Xvfb) with a session bus.
begin
uid=$(id -u kvtdesk)
install -d -m 700 -o kvtdesk -g kvtdesk "/run/user/$uid" # as logind makes it for a session
timeout 300 runuser -u kvtdesk -- env -i HOME=/home/kvtdesk USER=kvtdesk LOGNAME=kvtdesk \
  SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" \
  KVT_STARTUP_PROBE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- sh "$P/package-inside.sh" desktop-launch >/tmp/desktop.log 2>&1
rc=$?
shown=$(grep -m1 -o 'login-window-shown.*' /tmp/desktop.log)
if [ $rc -eq 0 ] && [ -n "$shown" ]; then
  report desktop-start PASS "Exec=$(sed -n 's/^Exec=//p' "$DESKTOP_FILE") as kvtdesk: $shown, then ended"
else
  report desktop-start FAIL "rc=$rc, ${shown:-no login window}"
  show /tmp/desktop.log
fi

# The greeting, as the user: systemd starts the service on this first connection, as root and
# under the unit's limits.
begin
greet kvtdesk /tmp/reply.bin /tmp/greet.err
service=$(unit_state kvt-helperd.service)
pid=$(systemctl show -p MainPID --value kvt-helperd.service)
status=/proc/$pid/status
uids=$(awk '/^Uid:/ { print $2, $3, $4, $5 }' "$status" 2>/dev/null)
nnp=$(awk '/^NoNewPrivs:/ { print $2 }' "$status" 2>/dev/null)
seccomp=$(awk '/^Seccomp:/ { print $2 }' "$status" 2>/dev/null)
capbnd=$(awk '/^CapBnd:/ { print $2 }' "$status" 2>/dev/null)
full=$(awk '/^CapBnd:/ { print $2 }' /proc/1/status)
detail="answer $(hex /tmp/reply.bin); service $service, pid $pid, uids ${uids:-?}, NoNewPrivs ${nnp:-?}, Seccomp ${seccomp:-?}, CapBnd ${capbnd:-?}"
if cmp -s /tmp/reply.bin "$P/welcome.bin" && [ "$service" = active ] && [ "$pid" -gt 0 ] &&
  [ "$uids" = "0 0 0 0" ] && [ "$nnp" = 1 ] && [ "$seccomp" = 2 ] && [ -n "$capbnd" ] &&
  [ "$capbnd" != "$full" ]; then
  report helper-greeting PASS "Welcome: $detail"
else
  report helper-greeting FAIL "want Welcome $(hex "$P/welcome.bin"), root, NoNewPrivs 1, Seccomp 2, CapBnd below $full; $detail; $(tail -1 /tmp/greet.err)"
fi

# An upgrade (here the same version again) restarts the running service: client and service
# must speak the same protocol version.
begin
timeout 300 dpkg -i "$deb" >/tmp/dpkg-reinstall.log 2>&1
rc=$?
pid2=$(systemctl show -p MainPID --value kvt-helperd.service)
states="socket $(unit_state kvt-helperd.socket) and $(systemctl is-enabled kvt-helperd.socket 2>&1), service $(unit_state kvt-helperd.service)"
if [ $rc -eq 0 ] && [ "$states" = "socket active and enabled, service active" ] &&
  [ "$pid2" -gt 0 ] && [ "$pid2" != "$pid" ]; then
  report package-upgrade PASS "service restarted (pid $pid, now $pid2), $states"
else
  report package-upgrade FAIL "dpkg -i rc=$rc; pid $pid, now $pid2 (want a new one); $states"
  show /tmp/dpkg-reinstall.log
fi

begin
timeout 60 systemctl stop kvt-helperd.socket kvt-helperd.service >/tmp/stop.log 2>&1
rc=$?
states="socket $(unit_state kvt-helperd.socket), service $(unit_state kvt-helperd.service)"
if [ $rc -eq 0 ] && [ "$states" = "socket inactive, service inactive" ] && [ ! -e "$SOCK" ] &&
  ! pgrep -x kvt-helperd >/dev/null; then
  report units-stop PASS "$states, $SOCK removed"
else
  report units-stop FAIL "stop rc=$rc, $states, $SOCK: $(socket_facts), kvt-helperd pids: $(pgrep -x kvt-helperd | tr '\n' ' ')"
  show /tmp/stop.log
fi

# The removal, with the socket and the service running again: the maintainer scripts stop them.
begin
timeout 60 systemctl start kvt-helperd.socket >/tmp/start2.log 2>&1
greet kvtdesk /tmp/reply2.bin /tmp/greet2.err
before="socket $(unit_state kvt-helperd.socket), service $(unit_state kvt-helperd.service)"
timeout 300 dpkg -r kvt-client >/tmp/dpkg-remove.log 2>&1
rc=$?
after="socket $(unit_state kvt-helperd.socket), service $(unit_state kvt-helperd.service)"
left=$(pgrep -x kvt-helperd | tr '\n' ' ')
if [ "$before" = "socket active, service active" ] && [ $rc -eq 0 ] &&
  [ "$after" = "socket inactive, service inactive" ] && [ -z "$left" ] && [ ! -e "$SOCK" ] &&
  [ ! -e /usr/bin/kvt-client ] && [ ! -e /usr/sbin/kvt-helperd ]; then
  report package-remove PASS "before: $before; after dpkg -r: $after, no kvt-helperd, no socket, no programs"
else
  report package-remove FAIL "before: $before (want both active); dpkg -r rc=$rc; after: $after; kvt-helperd pids: ${left:-none}; $SOCK: $(socket_facts)"
  show /tmp/dpkg-remove.log
fi

# Purged, the package leaves nothing of its own in /etc nor systemd's enablement state.
begin
timeout 300 dpkg -P kvt-client >/tmp/dpkg-purge.log 2>&1
rc=$?
rest=$(find /etc/kvt /etc/systemd/system /var/lib/systemd/deb-systemd-helper-enabled \
  /var/lib/systemd/deb-systemd-helper-masked -name '*kvt*' 2>/dev/null | tr '\n' ' ')
if [ $rc -eq 0 ] && [ -z "$rest" ] && [ -z "$(dpkg-query -W -f '${Status}' kvt-client 2>/dev/null)" ]; then
  report package-purge PASS "no files or unit state left"
else
  report package-purge FAIL "dpkg -P rc=$rc; left: ${rest:-nothing}"
  show /tmp/dpkg-purge.log
fi

finish
