#include "netcfg/tunnel_routes.h"

#include "netcfg/network_tables.h"

#include <QHostAddress>
#include <QHostInfo>

namespace kvt {

namespace {

QList<IpAddr> serverAddresses(const QString& server) {
    if (const std::optional<IpAddr> address = ParseIpv4(server))
        return {*address};
    // A host name is looked up now, through the network in use before the tunnel, as pptp and
    // xl2tpd will look it up.
    QList<IpAddr> addresses;
    const QHostInfo info = QHostInfo::fromName(server);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (const std::optional<IpAddr> parsed = ParseIpv4(address.toString()))
            if (!addresses.contains(*parsed))
                addresses.append(*parsed);
    }
    return addresses;
}

} // namespace

TunnelRoutes::TunnelRoutes(NetworkTables& tables, PrivilegedNetwork& privileged)
    : tables_(tables), privileged_(privileged) {}

TunnelRoutes::~TunnelRoutes() {
    remove();
}

void TunnelRoutes::add(const OwnRoute& route) {
    if (added_.contains(route))
        return;
    // A route that exists already is not ours to remove later.
    if (privileged_.addOwnRoute(route).ok())
        added_.append(route);
}

void TunnelRoutes::routeServer(const QString& server) {
    for (const IpAddr address : serverAddresses(server)) {
        if (!IsRoutableHost(address))
            continue;
        const RouteChoice choice = tables_.routeTo(address);
        // Only a server behind a gateway needs its own route: one on the link (or this machine
        // itself) is reached through a route more specific than the tunnel's.
        if (!choice.found || choice.local || choice.gateway == 0)
            continue;
        OwnRoute route;
        route.destination = address;
        route.prefixLength = 32;
        route.gateway = choice.gateway;
        route.interfaceIndex = choice.interfaceIndex;
        add(route);
    }
}

void TunnelRoutes::routeThroughTunnel(const QString& interfaceName) {
    if (!IsValidAdapterName(interfaceName))
        return;
    quint32 index = 0;
    for (const AdapterInfo& adapter : tables_.adapters().rows)
        if (adapter.AdapterName == interfaceName)
            index = adapter.Index;
    if (index == 0)
        return;
    tunnelInterface_ = interfaceName;
    for (const IpAddr half : {IpAddr(0), IpAddr(128)}) {
        OwnRoute route;
        route.destination = half;
        route.prefixLength = 1;
        route.interfaceIndex = index;
        add(route);
    }
}

void TunnelRoutes::remove() {
    const QList<OwnRoute> routes = added_;
    added_.clear();
    // The routes through the tunnel go with its interface; the delete then finds nothing.
    for (const OwnRoute& route : routes)
        privileged_.deleteOwnRoute(route);
    if (!tunnelInterface_.isEmpty()) {
        privileged_.revertAdapterDns(tunnelInterface_);
        tunnelInterface_.clear();
    }
}

} // namespace kvt
