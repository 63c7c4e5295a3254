// The direct route: while the tunnel carries the machine's traffic, the service's backend (the
// direct-route address of the login) stays reachable through the gateway in use before.

#include "netcfg/machine_network_configuration.h"
#include "netcfg/network_tables.h"

#include <QStringList>

namespace kvt {

namespace {

constexpr int RouterListSize = 2000;

QString withoutSpaces(QString text) {
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

MachineNetworkConfiguration::MachineNetworkConfiguration(NetworkTables& tables,
                                                         PrivilegedNetwork& privileged)
    : routerlist(RouterListSize), tables_(tables), privileged_(privileged) {}

std::unique_ptr<MachineNetworkConfiguration> CreateNetworkConfiguration() {
    PrivilegedNetwork& privileged = privilegedNetwork();
    privileged.removeLeftovers();
    return std::make_unique<MachineNetworkConfiguration>(networkTables(), privileged);
}

void MachineNetworkConfiguration::routetypeChange(int itemIndex) {
    if (itemIndex == 0)
        setdirectroute();
}

void MachineNetworkConfiguration::setdirectroute() {
    for (Tmyrouter& entry : routerlist)
        entry.destionation.clear();
    QStringList lines;
    ListRouteTable(tables_, lines);
    const QStringList pieces = lines.value(0).split(QLatin1Char('|'));
    const QString gateway = withoutSpaces(pieces.value(2));
    Tmyrouter& entry = routerlist[0];
    entry.destionation = directRouteAddress ? directRouteAddress() : QString();
    entry.mask = QStringLiteral("255.255.255.255");
    entry.gateway = gateway;
}

void MachineNetworkConfiguration::addrouterlist() {
    // The first row of the sorted table is the template: its metric carries over, so the
    // direct route ranks as the route it stands beside.
    TableRead<RouteRow> table = tables_.routes();
    if (!table.ok() || table.rows.isEmpty())
        return;
    SortRouteRows(table.rows);
    const RouteRow& templateRow = table.rows.first();
    if (routerlist.value(0).destionation.isEmpty())
        return;

    // The interface of the gateway, from the neighbour table; when the gateway has not been
    // resolved yet the kernel finds the interface from the gateway itself.
    const QString gatewayText = routerlist[0].gateway;
    quint32 interfaceIndex = 0;
    QStringList arp;
    ListArpTable(tables_, arp);
    for (const QString& line : std::as_const(arp)) {
        const QStringList pieces = line.split(QLatin1Char('|'));
        if (withoutSpaces(pieces.value(2)) != gatewayText)
            continue;
        bool ok = false;
        const uint index = withoutSpaces(pieces.value(0)).trimmed().toUInt(&ok, 16);
        if (ok)
            interfaceIndex = index;
        break;
    }

    const TableRead<AdapterInfo> adapters = tables_.adapters();
    for (const Tmyrouter& entry : std::as_const(routerlist)) {
        if (entry.destionation.isEmpty())
            continue;
        // The backend names the address; anything but a plain IPv4 address adds nothing.
        const std::optional<IpAddr> destination = ParseIpv4(entry.destionation);
        const std::optional<IpAddr> mask = ParseIpv4(entry.mask);
        const std::optional<IpAddr> gateway = ParseIpv4(entry.gateway);
        if (!destination || !mask || !gateway || *gateway == 0)
            continue;
        const std::optional<int> prefix = PrefixLengthOfMask(*mask);
        if (!prefix)
            continue;
        // A route through the gateway to a loopback, link-local, own or directly connected
        // address would cut the machine off from it.
        if (!IsRoutableHost(*destination) || IsOnLink(adapters.rows, *destination))
            continue;
        OwnRoute route;
        route.destination = *destination & MaskOfPrefixLength(*prefix);
        route.prefixLength = *prefix;
        route.gateway = *gateway;
        route.interfaceIndex = interfaceIndex;
        route.metric = templateRow.metric1;
        if (privileged_.addOwnRoute(route).ok())
            added_.append(route);
    }
}

void MachineNetworkConfiguration::delrouterlist() {
    const QList<OwnRoute> routes = added_;
    added_.clear();
    for (const OwnRoute& route : routes)
        privileged_.deleteOwnRoute(route);
}

} // namespace kvt
