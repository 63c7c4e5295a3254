#include "netcfg/network_tables.h"

#include "netcfg/network_platform.h"
#include "netcfg/privileged_network.h"

namespace kvt {

namespace {
NetworkTables* tablesInUse = nullptr;
PrivilegedNetwork* privilegedInUse = nullptr;
} // namespace

NetworkTables::~NetworkTables() = default;
PrivilegedNetwork::~PrivilegedNetwork() = default;

NetworkTables& networkTables() {
    return tablesInUse ? *tablesInUse : platformNetworkTables();
}

PrivilegedNetwork& privilegedNetwork() {
    return privilegedInUse ? *privilegedInUse : platformPrivilegedNetwork();
}

void setNetworkPlatform(NetworkTables* tables, PrivilegedNetwork* privileged) {
    tablesInUse = tables;
    privilegedInUse = privileged;
}

QString OwnRouteText(const OwnRoute& route) {
    QString text =
        Ipv4Text(route.destination) + QLatin1Char('/') + QString::number(route.prefixLength);
    if (route.gateway != 0)
        text += QStringLiteral(" via ") + Ipv4Text(route.gateway);
    if (route.interfaceIndex != 0)
        text += QStringLiteral(" dev ") + QString::number(route.interfaceIndex);
    return text + QStringLiteral(" metric ") + QString::number(route.metric);
}

bool IsValidAdapterName(const QString& name) {
    if (name.isEmpty() || name.size() > 15 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'/' || c == u':')
            return false;
    return true;
}

void ListAdapters(QStringList& lines) {
    ListAdapters(networkTables(), lines);
}

void ListAdapters(NetworkTables& tables, QStringList& lines) {
    lines.clear();
    const TableRead<AdapterInfo> read = tables.adapters();
    if (!read.ok()) {
        lines << read.error;
        return;
    }
    if (read.rows.isEmpty()) {
        lines << QStringLiteral("no entries.");
        return;
    }
    for (const AdapterInfo& adapter : read.rows)
        lines << AdapterLines(adapter);
}

void ListArpTable(QStringList& lines) {
    ListArpTable(networkTables(), lines);
}

void ListArpTable(NetworkTables& tables, QStringList& lines) {
    lines.clear();
    const TableRead<ArpEntry> read = tables.neighbours();
    if (!read.ok()) {
        lines << read.error;
        return;
    }
    if (read.rows.isEmpty()) {
        lines << QStringLiteral(" ARP-cache empty.");
        return;
    }
    for (const ArpEntry& entry : read.rows)
        lines << ArpLine(entry);
}

void ListRouteTable(QStringList& lines) {
    ListRouteTable(networkTables(), lines);
}

void ListRouteTable(NetworkTables& tables, QStringList& lines) {
    lines.clear();
    TableRead<RouteRow> read = tables.routes();
    if (!read.ok()) {
        lines << read.error;
        return;
    }
    if (read.rows.isEmpty()) {
        lines << QStringLiteral("no entries.");
        return;
    }
    SortRouteRows(read.rows);
    for (const RouteRow& row : read.rows)
        lines << RouteLine(row);
}

bool IsOnLink(const QList<AdapterInfo>& adapters, IpAddr address) {
    for (const AdapterInfo& adapter : adapters) {
        for (qsizetype i = 0; i < adapter.IPAddressList.size(); ++i) {
            const std::optional<IpAddr> own = ParseIpv4(adapter.IPAddressList[i]);
            const std::optional<IpAddr> mask = ParseIpv4(adapter.IPMaskList.value(i));
            if (!own || !mask)
                continue;
            const std::optional<int> prefix = PrefixLengthOfMask(*mask);
            if (*own == address || (prefix && InNetwork(address, *own, *prefix)))
                return true;
        }
    }
    return false;
}

} // namespace kvt
