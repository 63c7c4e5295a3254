#pragma once

#include "netcfg/privileged_network.h"

#include <QList>
#include <QString>

namespace kvt {

class NetworkTables;

// The routes one dial adds so that the tunnel carries the machine's traffic without deleting or
// replacing any route of the user's:
//  - before the dial, a host route to the VPN server through the route the machine takes to it
//    now, so the tunnel's own packets (GRE, UDP 1701) never enter the tunnel;
//  - when the link is up, 0.0.0.0/1 and 128.0.0.0/1 through the tunnel's interface, more
//    specific than any default route, which stays as it is.
// Every route carries the program's route protocol. remove() (and the destructor) takes away
// exactly what was added, together with the DNS servers set on the tunnel's adapter.
class TunnelRoutes {
public:
    TunnelRoutes(NetworkTables& tables, PrivilegedNetwork& privileged);
    ~TunnelRoutes();
    TunnelRoutes(const TunnelRoutes&) = delete;
    TunnelRoutes& operator=(const TunnelRoutes&) = delete;

    // `server` is a dotted address or a host name (every IPv4 address it resolves to gets its
    // route). Nothing is added for a loopback, own or directly connected server, which no
    // route through the tunnel can capture.
    void routeServer(const QString& server);
    // The tunnel's interface by name; nothing when no interface has that name.
    void routeThroughTunnel(const QString& interfaceName);
    void remove();

    const QList<OwnRoute>& added() const { return added_; }

private:
    void add(const OwnRoute& route);

    NetworkTables& tables_;
    PrivilegedNetwork& privileged_;
    QList<OwnRoute> added_;
    QString tunnelInterface_;
};

} // namespace kvt
