#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the client, its connection service and the reference
# backend, starts kvt-server on loopback (ports 8006 and 8005), a kvt-helperd of its own for the
# demo (as root, on /run/kvt-demo/helper.sock) and the client pointed at both. The client runs as
# the user who called the script (the sudo user under sudo; root when root runs it directly), as
# it would from the desktop menu. Demo data (backend database, the client's remembered settings)
# lives under $KVT_DEMO_DIR (default ~/.local/share/kvt-demo of that user), so the machine's own
# settings are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

# Who does what: root starts the helper; the client, the backend and the build run as the user.
if [ "$(id -u)" -eq 0 ]; then
  user=${SUDO_USER:-root}
  as_root=()
else
  user=$(id -un)
  as_root=(sudo)
fi
as_user() {
  if [ "$(id -un)" = "$user" ]; then "$@"; else runuser -u "$user" -- "$@"; fi
}
user_home=$(getent passwd "$user" | cut -d: -f6)
user_group=$(id -gn "$user")

bash scripts/setup-debian.sh
[ ${#as_root[@]} -eq 0 ] || sudo -v # ask for the password now, not from the background
# The build belongs to whoever owns the checkout.
owner=$(stat -c %U .)
as_owner() {
  if [ "$(id -un)" = "$owner" ] || [ "$(id -u)" -ne 0 ]; then "$@"; else runuser -u "$owner" -- "$@"; fi
}
as_owner cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
as_owner cmake --build build -j "$(nproc)" --target kvt-server kvt-client kvt-helperd

demo_dir=${KVT_DEMO_DIR:-$user_home/.local/share/kvt-demo}
as_user mkdir -p "$demo_dir"

pids=()
cleanup() {
  for p in "${pids[@]}"; do "${as_root[@]}" kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Started here, not through as_user: a function run in the background is a subshell of its own,
# and ending that subshell would leave the server running after the demo.
if [ "$(id -un)" = "$user" ]; then
  build/kvt-server --db "$demo_dir/kvt.db" &
else
  runuser -u "$user" -- build/kvt-server --db "$demo_dir/kvt.db" &
fi
pids+=($!)
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/8006) 2>/dev/null && break
  sleep 0.1
done

# The connection service for the demo: its own socket and folders, serving root and the user's
# own group (the installed one serves the group netdev on /run/kvt/helper.sock).
helper_dir=/run/kvt-demo
"${as_root[@]}" build/kvt-helperd --config /dev/null --socket "$helper_dir/helper.sock" \
  --state-dir "$helper_dir" --group "$user_group" &
pids+=($!)
for _ in $(seq 50); do
  [ -S "$helper_dir/helper.sock" ] && break
  sleep 0.1
done

# Without a desktop session, run the windows on a virtual screen (take a screenshot with
# `import -window root -display :99 shot.png`).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:99
  echo "demo: no display found; the client runs on Xvfb $DISPLAY"
  sleep 1
  # A tray host, so that the client's tray icon and its balloons show there too.
  if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    pids+=($!)
  fi
fi

runtime_dir=/run/user/$(id -u "$user")
echo "demo: backend on 127.0.0.1:8006 and :8005; log in as demo / demo123"
echo "demo: (expired / expired123 and useup / useup123 show the refusals; the language list"
echo "demo: in the login window switches between 简体中文, English and 繁体中文)"
echo "demo: the client runs as $user; kvt-helperd serves it on $helper_dir/helper.sock"
as_user env HOME="$user_home" \
  ${XDG_RUNTIME_DIR:+XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR} \
  $([ -z "${XDG_RUNTIME_DIR:-}" ] && [ -d "$runtime_dir" ] && echo "XDG_RUNTIME_DIR=$runtime_dir") \
  KVT_HKCU_DIR="$demo_dir/hkcu" KVT_HKLM_DIR="$demo_dir/hklm" \
  KVT_HELPER_SOCKET="$helper_dir/helper.sock" \
  build/kvt-client --main-node 127.0.0.1:8006 --fallback-node 127.0.0.1:8005 "$@"
