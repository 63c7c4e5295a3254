#include "netcfg/network_tables.h"

namespace kvt {

NetworkTables::~NetworkTables() = default;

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
