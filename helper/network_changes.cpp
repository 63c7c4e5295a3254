#include "network_changes.h"

#include "netcfg/network_tables.h"
#include "vpn/linux/helper_privileged_network.h"

#include <QHostAddress>

#include <cerrno>
#include <climits>
#include <net/if.h>

namespace kvt::helperd {

using namespace kvt::helper;

namespace {

// What one client may hold at a time: far more than a client uses (one direct route, the DNS
// servers of two adapters), few enough that no client can make the helper's records grow.
constexpr qsizetype MaxRoutesPerClient = 64;
constexpr qsizetype MaxAdaptersPerClient = 16;
constexpr qsizetype MaxDnsServers = 16;
constexpr qsizetype MaxForwardedChars = 500;

quint32 maskOf(quint32 prefixLength) {
    return prefixLength == 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength);
}

QString addressText(quint32 wire) {
    return QHostAddress(wire).toString();
}

Result refused(int error, const QString& why) {
    return {quint32(error), why};
}

Result resultOf(const NetworkChange& change) {
    return {quint32(change.error), change.text.left(MaxForwardedChars)};
}

QList<QHostAddress> addressesOf(const QStringList& texts) {
    QList<QHostAddress> addresses;
    for (const QString& text : texts)
        addresses.append(QHostAddress(text));
    return addresses;
}

quint32 indexOf(const QString& adapter) {
    return ::if_nametoindex(adapter.toLocal8Bit().constData());
}

} // namespace

QString RouteRefusal(const Ipv4Route& route) {
    if (route.prefixLength > 32)
        return QStringLiteral("the prefix length %1 is over 32").arg(route.prefixLength);
    if ((route.destination & ~maskOf(route.prefixLength)) != 0)
        return QStringLiteral("the destination %1 has bits outside its prefix /%2")
            .arg(addressText(route.destination))
            .arg(route.prefixLength);
    if (route.gateway == 0 && route.interfaceIndex == 0)
        return QStringLiteral("a route needs a gateway or an interface");
    if (route.gateway != 0 && !IsRoutableHost(AddressOfWire(route.gateway)))
        return QStringLiteral("the gateway %1 is not a host address")
            .arg(addressText(route.gateway));
    if (route.interfaceIndex > quint32(INT_MAX))
        return QStringLiteral("the interface index %1 is out of range").arg(route.interfaceIndex);
    return {};
}

QString DnsServerRefusal(quint32 server) {
    // 0.0.0.0, multicast, the reserved block and the broadcast address answer no query.
    if (server == 0 || server >= 0xE0000000u)
        return QStringLiteral("%1 cannot be a DNS server").arg(addressText(server));
    return {};
}

NetworkChanges::NetworkChanges(NetworkTables& tables, PrivilegedNetwork& network)
    : tables_(tables), network_(network) {}

NetworkChanges::ChangedAdapter* NetworkChanges::Changes::adapter(const QString& name) {
    for (ChangedAdapter& changed : adapters)
        if (changed.name == name)
            return &changed;
    return nullptr;
}

OwnRoutes NetworkChanges::listOwnRoutes() {
    OwnRoutes list;
    for (const OwnRoute& route : network_.ownRoutes()) {
        if (list.routes.size() == MaxListItems)
            break;
        list.routes.append(WireRoute(route));
    }
    return list;
}

Result NetworkChanges::addOwnRoute(quint64 client, const AddOwnRoute& request) {
    if (const QString why = RouteRefusal(request.route); !why.isEmpty())
        return refused(EINVAL, why);
    Changes& changes = clients_[client];
    if (changes.routes.size() >= MaxRoutesPerClient)
        return refused(ENOSPC, QStringLiteral("this connection holds too many routes"));
    const OwnRoute route = RouteOfWire(request.route);
    const NetworkChange change = network_.addOwnRoute(route);
    if (change.ok()) {
        changes.routes.append(route);
        qInfo("client %llu: route %s added", client, qPrintable(OwnRouteText(route)));
    }
    return resultOf(change);
}

Result NetworkChanges::deleteOwnRoute(quint64 client, const DeleteOwnRoute& request) {
    if (const QString why = RouteRefusal(request.route); !why.isEmpty())
        return refused(EINVAL, why);
    const OwnRoute route = RouteOfWire(request.route);
    Changes& changes = clients_[client];
    if (!changes.routes.removeOne(route))
        return refused(ESRCH,
                       QStringLiteral("not a route this connection added: ") + OwnRouteText(route));
    qInfo("client %llu: route %s deleted", client, qPrintable(OwnRouteText(route)));
    return resultOf(network_.deleteOwnRoute(route));
}

Result NetworkChanges::setAdapterDns(quint64 client, const SetAdapterDns& request) {
    if (!IsValidAdapterName(request.adapter))
        return refused(EINVAL, QStringLiteral("not an adapter name: ") +
                                   request.adapter.left(MaxForwardedChars));
    if (request.servers.size() > MaxDnsServers)
        return refused(EINVAL, QStringLiteral("more than %1 DNS servers").arg(MaxDnsServers));
    QList<QHostAddress> servers;
    for (const quint32 server : request.servers) {
        if (const QString why = DnsServerRefusal(server); !why.isEmpty())
            return refused(EINVAL, why);
        servers.append(QHostAddress(server));
    }
    const quint32 index = indexOf(request.adapter);
    if (index == 0)
        return refused(ENODEV, QStringLiteral("no adapter ") + request.adapter);
    Changes& changes = clients_[client];
    const bool first = changes.adapter(request.adapter) == nullptr;
    if (first) {
        if (changes.adapters.size() >= MaxAdaptersPerClient)
            return refused(ENOSPC, QStringLiteral("this connection changed too many adapters"));
        // What the adapter has now is what it gets back when the client goes; a setting that
        // cannot be read could not be put back, so it is not changed.
        const AdapterDns before = tables_.adapterDns(request.adapter);
        if (!before.error.isEmpty())
            return refused(EIO, before.error.left(MaxForwardedChars));
        changes.adapters.append({request.adapter, index, before.staticServers});
    }
    const NetworkChange change = network_.setAdapterDns(request.adapter, servers);
    if (change.ok()) {
        QStringList texts;
        for (const QHostAddress& server : std::as_const(servers))
            texts << server.toString();
        qInfo("client %llu: DNS servers of %s set to [%s]", client, qPrintable(request.adapter),
              qPrintable(texts.join(QLatin1Char(','))));
    } else if (first) {
        changes.adapters.removeLast();
    }
    return resultOf(change);
}

Result NetworkChanges::revertAdapterDns(quint64 client, const RevertAdapterDns& request) {
    if (!IsValidAdapterName(request.adapter))
        return refused(EINVAL, QStringLiteral("not an adapter name: ") +
                                   request.adapter.left(MaxForwardedChars));
    const auto it = clients_.find(client);
    if (it == clients_.end() || !it->second.adapter(request.adapter))
        return refused(EPERM, QStringLiteral("this connection has not set the DNS servers of ") +
                                  request.adapter);
    // The record stays: when the client goes, the adapter gets back what it had before.
    return resultOf(network_.revertAdapterDns(request.adapter));
}

L2tpPreparation NetworkChanges::prepareL2tp() {
    const L2tpPrepared prepared = network_.prepareL2tp();
    return {prepared.modulesLoaded, prepared.systemXl2tpd, prepared.text.left(MaxForwardedChars)};
}

void NetworkChanges::undo(quint64 client) {
    const auto it = clients_.find(client);
    if (it == clients_.end())
        return;
    const Changes changes = std::move(it->second);
    clients_.erase(it);
    for (const OwnRoute& route : changes.routes)
        network_.deleteOwnRoute(route); // gone already when its link went down
    for (auto adapter = changes.adapters.crbegin(); adapter != changes.adapters.crend();
         ++adapter) {
        const quint32 index = indexOf(adapter->name);
        if (index == 0) {
            // The adapter is gone (a tunnel): what was set for it goes too.
            network_.revertAdapterDns(adapter->name);
            continue;
        }
        // Another link has taken the name since: its setting is not this client's.
        if (index != adapter->index)
            continue;
        network_.revertAdapterDns(adapter->name);
        // Where reverting does not give back what the adapter had (the resolver file's own
        // servers, which a change replaced), the servers it had are written back.
        if (tables_.adapterDns(adapter->name).staticServers != adapter->before)
            network_.setAdapterDns(adapter->name, addressesOf(adapter->before));
    }
}

QString NetworkChanges::describe(quint64 client) const {
    const auto it = clients_.find(client);
    if (it == clients_.end())
        return QStringLiteral("no routes, no DNS");
    QStringList adapters;
    for (const ChangedAdapter& adapter : it->second.adapters)
        adapters << adapter.name;
    return QStringLiteral("%1 routes, DNS of [%2]")
        .arg(it->second.routes.size())
        .arg(adapters.join(QLatin1Char(',')));
}

} // namespace kvt::helperd
