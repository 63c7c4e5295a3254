#pragma once

#include "netcfg/ipv4_text.h"

#include <QHostAddress>
#include <QList>
#include <QString>

namespace kvt {

// The route protocol number every route of this program carries (`ip route show proto 75`).
// It is unused by iproute2's rt_protos, above the numbers the kernel interprets, and lets the
// program remove exactly its own routes: never a route the user made, and at the next start
// whatever a killed run left.
inline constexpr quint32 OwnRouteProtocol = 75;

// One IPv4 route of this program, in the main table.
struct OwnRoute {
    IpAddr destination = 0;
    int prefixLength = 32;
    IpAddr gateway = 0;         // 0: straight out of the interface (a tunnel's routes)
    quint32 interfaceIndex = 0; // 0: the kernel chooses it from the gateway
    quint32 metric = 0;
    bool operator==(const OwnRoute&) const = default;
};

// "203.0.113.7/32 via 192.168.1.1 dev 2 metric 0", for messages.
QString OwnRouteText(const OwnRoute& route);

// Outcome of one change.
struct NetworkChange {
    int error = 0; // 0, or the system's error number
    QString text;  // why it failed
    bool ok() const { return error == 0; }
};

// What the L2TP preparation found and did.
struct L2tpPrepared {
    bool modulesLoaded = false; // modprobe l2tp_ppp succeeded
    bool systemXl2tpd = false;  // an xl2tpd of the system runs (it keeps running: the dials use
                                // their own configuration, control file and a free port)
    QString text;               // what went wrong, for a log
};

// The changes to the machine's network that need root, as typed operations. Each validates
// its fields itself and takes no path, program name or option from its caller, so that it can
// be carried out by a privileged helper on behalf of an unprivileged client.
class PrivilegedNetwork {
public:
    virtual ~PrivilegedNetwork();

    // The routes in the main table that carry OwnRouteProtocol.
    virtual QList<OwnRoute> ownRoutes() = 0;
    // Adds the route, marked with OwnRouteProtocol. Fails when the same route exists already.
    virtual NetworkChange addOwnRoute(const OwnRoute& route) = 0;
    // Deletes the route only if it carries OwnRouteProtocol.
    virtual NetworkChange deleteOwnRoute(const OwnRoute& route) = 0;
    // Sets the DNS servers of the adapter (an interface name); an empty list clears them.
    virtual NetworkChange setAdapterDns(const QString& adapter,
                                        const QList<QHostAddress>& servers) = 0;
    // Gives the adapter back the DNS servers the system configures for it: what this program
    // set on a tunnel's adapter goes with the tunnel.
    virtual NetworkChange revertAdapterDns(const QString& adapter) = 0;
    // Removes what a run of this program that was killed left behind: every route carrying
    // OwnRouteProtocol and the DNS servers it set on adapters that no longer exist.
    virtual NetworkChange removeLeftovers() = 0;
    // Prepares the kernel for L2TP without IPsec: loads l2tp_ppp. Keeps the event loop running
    // while it waits.
    virtual L2tpPrepared prepareL2tp() = 0;
};

// The privileged operations the engine uses: the platform's, in this process, unless a test
// or a privileged helper's client has been put in their place.
PrivilegedNetwork& privilegedNetwork();

// Whether `name` can be an interface name: 1 to 15 characters, not "." or "..", no "/", ":",
// white space or control character.
bool IsValidAdapterName(const QString& name);

} // namespace kvt
