#pragma once

#include "netcfg/ipv4_text.h"
#include "netcfg/privileged_network.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvt {

// The packet filter that keeps the machine's own address from showing while it should not:
// the global IPv6 block while connected, and the kill switch that lets IPv4 leave only through
// the tunnel and to a few named places. It lives in an nftables table of its own, in memory
// only (a reboot lifts it), and nothing in it comes from the backend unchecked: every field is
// a typed value that ValidateTrafficBlock checks before a rule is written.

// The nftables table of the block: `nft list table inet kvt`, lifted by hand with
// `nft delete table inet kvt`.
inline constexpr char TrafficBlockFamily[] = "inet";
inline constexpr char TrafficBlockTable[] = "kvt";
// The chain of the IPv4 block; its presence tells a kill switch's block from the IPv6 one.
inline constexpr char KillSwitchChain[] = "killswitch";
inline constexpr char Ipv6BlockChain[] = "ipv6";

struct Ipv4Network {
    IpAddr address = 0; // as the tables hold it (first octet in the lowest byte)
    int prefixLength = 32;
    bool operator==(const Ipv4Network&) const = default;
};

struct Ipv6Network {
    QHostAddress address;
    int prefixLength = 64;
    bool operator==(const Ipv6Network&) const = default;
};

// What is blocked. Loopback always passes.
struct TrafficBlock {
    // Global IPv6 is refused, at once (rejected, not dropped); link-local addresses, the
    // link's multicast and `ipv6Local` pass.
    bool ipv6 = false;
    // The kill switch: IPv4 leaves only through `tunnels`, to `servers` (the VPN servers, for
    // the tunnels' own packets, and the direct-route address), for DHCP, and with
    // `localNetwork` to `ipv4Local`, the link's multicast and the limited broadcast.
    bool ipv4 = false;
    QStringList tunnels;
    QList<IpAddr> servers;
    bool localNetwork = false;
    QList<Ipv4Network> ipv4Local;
    QList<Ipv6Network> ipv6Local;

    bool operator==(const TrafficBlock&) const = default;
    bool blocksAnything() const { return ipv4 || ipv6; }
    // A kill switch's block stays when the program that made it is killed: that is its point.
    bool outlivesItsClient() const { return ipv4; }
};

// Bounds of a block's lists (a line list of a few hundred servers fits easily).
inline constexpr qsizetype MaxBlockTunnels = 8;
inline constexpr qsizetype MaxBlockServers = 1000;
inline constexpr qsizetype MaxBlockNetworks = 64;

// Why the block cannot be written, or empty when every field is sound: an interface name that
// is not [A-Za-z0-9_.-]{1,15}, a server that is no routable IPv4 host, a local network whose
// prefix is outside 8..32 (IPv4) or 16..128 (IPv6) or that is loopback, multicast or
// unspecified, or a list over its bound.
QString ValidateTrafficBlock(const TrafficBlock& block);

// The nftables script that puts `block` in place in one transaction, replacing the table that
// is there (so there is no moment without a block); none, with the reason, for a block that
// does not validate or blocks nothing.
std::optional<QByteArray> TrafficBlockScript(const TrafficBlock& block, QString* error = nullptr);
// The script that lifts the block; it succeeds whether or not a block is in place.
QByteArray LiftTrafficBlockScript();

// A block found in place.
struct TrafficBlockFound {
    bool present = false;
    bool killSwitch = false;    // it holds the kill switch's IPv4 block
    bool heldByAnother = false; // a running client other than the one asking holds it
    QString error;              // why it could not be looked for; then the rest says nothing
    bool ok() const { return error.isEmpty(); }
};

// Makes and lifts the block: in this process (root) or through the connection service.
class TrafficBlocker {
public:
    virtual ~TrafficBlocker();
    // Puts the block in place, replacing the one there in one step.
    virtual NetworkChange apply(const TrafficBlock& block) = 0;
    // Lifts the block; nothing to lift is no failure.
    virtual NetworkChange lift() = 0;
    virtual TrafficBlockFound inPlace() = 0;
};

} // namespace kvt
