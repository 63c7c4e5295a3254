#pragma once

#include "netcfg/network_tables.h"
#include "netcfg/privileged_network.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kvt {

// The kernel's routing tables over rtnetlink (libnl-route-3). Each call opens a netlink socket
// of its own, so calls never see each other's answers; nothing here runs a program or parses
// another program's output.
namespace rtnetlink {

struct Link {
    quint32 index = 0;
    QString name;
    QString kind; // "veth", "bridge", ...; empty for a plain device
    quint32 arpType = 0;
    QByteArray hardwareAddress;
    int operState = 0;
    bool pointToPoint = false;
};

struct Address {
    quint32 index = 0;
    IpAddr local = 0;
    int prefixLength = 0;
    quint32 validLifetime = 0xFFFFFFFF; // seconds; 0xFFFFFFFF: forever (not a lease)
};

TableRead<Link> links();
TableRead<Address> ipv4Addresses();
TableRead<ArpEntry> neighbours();
// IPv4 routes of the main and local tables.
TableRead<RouteRow> routes();
RouteChoice lookup(IpAddr address);

// The routes of the main table that carry OwnRouteProtocol.
TableRead<OwnRoute> ownRoutes();
// Adds the route with OwnRouteProtocol; fails when it exists.
NetworkChange addOwnRoute(const OwnRoute& route);
// Deletes the route; the request carries OwnRouteProtocol, so the kernel matches only ours.
NetworkChange deleteOwnRoute(const OwnRoute& route);

} // namespace rtnetlink

} // namespace kvt
