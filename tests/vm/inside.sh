#!/bin/sh
# Runs inside the virtual machine as PID 1 (exec'd by /usr/local/sbin/kvt-vm-init with the
# payload disk on /payload): a small internet of network namespaces, the VPN servers, the
# reference backend and a web host in it, and the dial cases in the client's namespace. Every
# line for the host starts with "KVT-VM" or "CASE"; the machine powers off at the end.
#
#   cli  192.168.1.2 ---- 192.168.1.1  home  203.0.113.2 (NAT) --+
#                                                                 |  "internet": a bridge,
#   srva 203.0.113.10  pptpd, its tunnel clients NATed to it -----+  203.0.113.0/24
#   srvb 203.0.113.20  xl2tpd and pptpd, their tunnel clients ----+
#                      NATed to it                                |
#   cli2 192.168.1.2 ---- 192.168.1.1  home2 203.0.113.3 (NAT) ---+  a second computer
#   back 203.0.113.30  kvt-server, the backend (the direct-route address)
#   web  203.0.113.40  kvt-server, whose main-node answer tells a caller its address
#
# IPv6 without NAT: the client 2001:db8:1::2/64 behind the home router (2001:db8:1::1,
# 2001:db8:113::2 on the internet), the web host 2001:db8:113::40, where a second kvt-server
# tells an IPv6 caller its own address.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
P=/payload
say() { echo "KVT-VM $*"; }
finish() {
  say "END rc=$1"
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}

mount -o remount,rw / # a snapshot disk: nothing reaches the cached image
say "up $(uname -r) at $(cut -d" " -f1 /proc/uptime) s"
ip link set lo up
for m in ppp_generic ppp_async ppp_mppe ppp_deflate veth bridge l2tp_ppp l2tp_netlink \
  nf_conntrack nf_nat nft_chain_nat nft_masq nft_ct nf_conntrack_pptp nf_nat_pptp; do
  modprobe "$m" || say "modprobe $m failed"
done

mkdir -p /run/netns /var/run
ip link add inet type bridge && ip link set inet up || finish 3
# on_internet NAMESPACE ADDRESS: a namespace with one link "eth0" on the internet bridge.
on_internet() {
  ip netns add "$1" || finish 3
  ip link add "i-$1" type veth peer name eth0 netns "$1" || finish 3
  ip link set "i-$1" master inet up
  ip -n "$1" link set lo up
  ip -n "$1" link set eth0 up
  ip -n "$1" addr add "$2/24" dev eth0
}
on_internet home 203.0.113.2
on_internet srva 203.0.113.10
on_internet srvb 203.0.113.20
on_internet back 203.0.113.30
on_internet web 203.0.113.40
ip netns add cli || finish 3
ip link add veth-c netns cli type veth peer name lan netns home
ip -n cli link set lo up
ip -n cli link set veth-c up
ip -n cli addr add 192.168.1.2/24 dev veth-c
ip -n cli route add default via 192.168.1.1
ip -n home link set lan up
ip -n home addr add 192.168.1.1/24 dev lan
for ns in home srva srvb; do ip netns exec $ns sysctl -qw net.ipv4.ip_forward=1; done
# IPv6 for the home network, the home router and the web host (no duplicate address detection:
# the addresses are usable at once).
# The client's address stays when its link goes down, as its IPv4 address does.
ip netns exec cli sysctl -qw net.ipv6.conf.veth-c.keep_addr_on_down=1
ip -n cli addr add 2001:db8:1::2/64 dev veth-c nodad
ip -n cli -6 route add default via 2001:db8:1::1
ip -n home addr add 2001:db8:1::1/64 dev lan nodad
ip -n home addr add 2001:db8:113::2/64 dev eth0 nodad
ip netns exec home sysctl -qw net.ipv6.conf.all.forwarding=1
ip -n web addr add 2001:db8:113::40/64 dev eth0 nodad
ip -n web -6 route add 2001:db8:1::/64 via 2001:db8:113::2
# The home router: the client's network behind its public address. PPTP's GRE needs the
# conntrack helper to find its way back through the NAT.
ip netns exec home nft -f - <<'NFT' || say "home NAT failed"
table ip nat {
  ct helper pptp { type "pptp" protocol tcp; }
  chain helpers { type filter hook prerouting priority filter; tcp dport 1723 ct helper set "pptp"; }
  chain out { type nat hook postrouting priority srcnat; oifname "eth0" masquerade; }
}
NFT
# Each VPN server sends its tunnel clients' traffic on with its own address.
for pair in srva:192.168.77.0/24 srvb:192.168.78.0/24; do
  ip netns exec "${pair%%:*}" nft -f - <<NFT || say "${pair%%:*} NAT failed"
table ip nat {
  chain out { type nat hook postrouting priority srcnat; ip saddr ${pair#*:} oifname "eth0" masquerade; }
}
NFT
done
# A closed port answers at once; a silent one would hold pptp in SYN retries for minutes.
ip netns exec cli sysctl -qw net.ipv4.tcp_syn_retries=2
# The client machine's DNS setting and a route its user made by hand.
printf 'nameserver 192.168.1.1\n' >/etc/resolv.conf
ip -n cli route add 10.99.0.0/16 via 192.168.1.1
# A second computer behind a second home router with a public address of its own (two computers
# behind one router would look like one to the backend's online limit), laid out like the first.
on_internet home2 203.0.113.3
ip netns add cli2 || finish 3
ip link add veth-c netns cli2 type veth peer name lan netns home2
ip -n cli2 link set lo up
ip -n cli2 link set veth-c up
ip -n cli2 addr add 192.168.1.2/24 dev veth-c
ip -n cli2 route add default via 192.168.1.1
ip -n home2 link set lan up
ip -n home2 addr add 192.168.1.1/24 dev lan
ip netns exec home2 sysctl -qw net.ipv4.ip_forward=1
ip netns exec home nft list ruleset | ip netns exec home2 nft -f - || say "home2 NAT failed"
ip netns exec cli2 sysctl -qw net.ipv4.tcp_syn_retries=2

# --- the servers ---
cat >/etc/ppp/chap-secrets <<'S'
demo * demo123 *
pool201 * poolpw201 *
pool202 * poolpw202 *
S
chmod 600 /etc/ppp/chap-secrets
cat >/etc/pptpd.conf <<'S'
option /etc/ppp/pptpd-options
localip 192.168.77.1
remoteip 192.168.77.10-60
S
cat >/etc/ppp/pptpd-options <<'S'
name pptpd
auth
refuse-pap
refuse-chap
refuse-mschap
require-mschap-v2
require-mppe-128
nodefaultroute
nobsdcomp
lcp-echo-interval 5
lcp-echo-failure 3
debug
logfile /run/server-ppp.log
S
mkdir -p /etc/xl2tpd /run/xl2tpd-srv
cat >/etc/xl2tpd/server.conf <<'S'
[global]
port = 1701
[lns default]
ip range = 192.168.78.10-192.168.78.60
local ip = 192.168.78.1
require authentication = yes
refuse pap = yes
name = l2tpd
pppoptfile = /etc/ppp/options.l2tpd
length bit = yes
S
cat >/etc/ppp/options.l2tpd <<'S'
name l2tpd
auth
refuse-pap
nodefaultroute
nobsdcomp
lcp-echo-interval 5
lcp-echo-failure 3
debug
logfile /run/server-ppp.log
S
ip netns exec srva pptpd -c /etc/pptpd.conf || say "pptpd did not start"
ip netns exec srvb xl2tpd -D -c /etc/xl2tpd/server.conf -C /run/xl2tpd-srv/control \
  -p /run/xl2tpd-srv/pid >/run/xl2tpd-srv.log 2>&1 &
# Server B answers PPTP too (a pool of its own), so that mode one can change between two
# servers. The line-change cases stop it and start it again with this same command.
cat >/etc/pptpd-b.conf <<'S'
option /etc/ppp/pptpd-options
localip 192.168.79.1
remoteip 192.168.79.10-60
S
ip netns exec srvb nft add rule ip nat out ip saddr 192.168.79.0/24 oifname "eth0" masquerade \
  || say "srvb PPTP NAT failed"
ip netns exec srvb pptpd -c /etc/pptpd-b.conf -p /run/pptpd-b.pid || say "B's pptpd did not start"
ip netns exec back "$P/bin/kvt-server" --listen 203.0.113.30 --main-port 8006 \
  --fallback-port 8005 --db /run/kvt-server/kvt.db --lines-file "$P/lines.ini" \
  --backend-host 203.0.113.30:8006 --log >/run/kvt-server.log 2>&1 &
ip netns exec web "$P/bin/kvt-server" --listen 203.0.113.40 --main-port 8006 \
  --fallback-port 8005 --db /run/kvt-web/kvt.db >/run/kvt-web.log 2>&1 &
ip netns exec web "$P/bin/kvt-server" --listen 2001:db8:113::40 --main-port 8006 \
  --fallback-port 8005 --db /run/kvt-web6/kvt.db >/run/kvt-web6.log 2>&1 &
for log in /run/kvt-server.log /run/kvt-web.log /run/kvt-web6.log; do
  i=0
  until grep -q listening $log 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 600 ] && { say "no kvt-server: $log"; cat $log; break; }
    sleep 0.1
  done
done

# --- the client's namespace ---
# The root disk is read through an emulated controller: a first dial that had to load pppd,
# pptp and the libraries from it could take longer than the monitor's 14 seconds.
cat /usr/sbin/pppd /usr/sbin/pptp /usr/sbin/xl2tpd /usr/lib/pppd/*/*.so "$P/bin/vm_dial_cases" \
  /usr/lib/x86_64-linux-gnu/libQt6*.so* /usr/lib/x86_64-linux-gnu/libssl.so* \
  /usr/lib/x86_64-linux-gnu/libcrypto.so* >/dev/null 2>&1
mkdir -p /tmp/kvt/home /tmp/kvt/hkcu /tmp/kvt/hklm

# --- the connection service (by hand: no systemd) and the users of its cases ---
# kvtuser is in the service's group netdev, kvtoutsider is not; neither is root.
if grep -q '^netdev:' /etc/group; then
  sed -i -e 's/^\(netdev:[^:]*:[^:]*:\)$/\1kvtuser/' -e 's/^\(netdev:[^:]*:[^:]*:.\+\)$/\1,kvtuser/' /etc/group
else
  echo 'netdev:x:1600:kvtuser' >>/etc/group
fi
for u in kvtuser:1500 kvtoutsider:1501; do
  name=${u%%:*} id=${u#*:}
  echo "$name:x:$id:$id::/tmp/kvt-users/$name/home:/bin/sh" >>/etc/passwd
  echo "$name:x:$id:" >>/etc/group
  for d in home run state config cache hkcu hklm; do
    mkdir -p "/tmp/kvt-users/$name/$d"
  done
  chmod 700 "/tmp/kvt-users/$name/run"
  chown -R "$id:$id" "/tmp/kvt-users/$name"
done
ip netns exec cli "$P/bin/kvt-helperd" --socket /run/kvt/helper.sock --config /dev/null \
  >/run/kvt-helperd.log 2>&1 &
i=0
until [ -S /run/kvt/helper.sock ]; do
  i=$((i + 1)); [ $i -gt 300 ] && { say "kvt-helperd did not start"; cat /run/kvt-helperd.log; break; }
  sleep 0.1
done
ip netns exec cli env HOME=/tmp/kvt/home XDG_RUNTIME_DIR=/tmp/kvt KVT_VM_ONLY="$(cat "$P/only")" \
  KVT_HKCU_DIR=/tmp/kvt/hkcu KVT_HKLM_DIR=/tmp/kvt/hklm \
  KVT_PEERS_DIR=/tmp/kvt/peers KVT_RUN_DIR=/tmp/kvt/run \
  "$P/bin/vm_dial_cases" 203.0.113.10 203.0.113.20 203.0.113.30:8006 203.0.113.30:8005 \
  203.0.113.40:8006 2>/run/client.log
rc=$?
say "cases done at $(cut -d" " -f1 /proc/uptime) s"
grep "^connected:" /run/client.log | sed 's/^/KVT-VM /' 
if [ $rc -ne 0 ]; then
  for f in /run/client.log /run/server-ppp.log /run/xl2tpd-srv.log /run/kvt-server.log \
    /run/kvt-web.log /run/kvt-helperd.log; do
    say "--- $f"; tail -n 60 "$f" 2>/dev/null | sed 's/^/KVT-VM | /'
  done
fi
finish $rc
