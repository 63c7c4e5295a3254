#include "netcfg/network_tables.h"

namespace kvt {

NetworkTables::~NetworkTables() = default;

void ListAdapters(QStringList& lines) {
    ListAdapters(networkTables(), lines);
}

namespace {

// The lines of one table: its reader's error, the table's own text when it has no rows, or one
// formatted entry (some entries take several lines) per row.
template <typename Row, typename Format>
void TableLines(const TableRead<Row>& read, QLatin1StringView emptyText, Format format,
                QStringList& lines) {
    lines.clear();
    if (!read.ok()) {
        lines << read.error;
        return;
    }
    if (read.rows.isEmpty()) {
        lines << emptyText;
        return;
    }
    for (const Row& row : read.rows)
        lines << format(row);
}

} // namespace

void ListAdapters(NetworkTables& tables, QStringList& lines) {
    TableLines(tables.adapters(), QLatin1StringView("no entries."), AdapterLines, lines);
}

void ListArpTable(QStringList& lines) {
    ListArpTable(networkTables(), lines);
}

void ListArpTable(NetworkTables& tables, QStringList& lines) {
    TableLines(tables.neighbours(), QLatin1StringView(" ARP-cache empty."), ArpLine, lines);
}

void ListRouteTable(QStringList& lines) {
    ListRouteTable(networkTables(), lines);
}

void ListRouteTable(NetworkTables& tables, QStringList& lines) {
    TableRead<RouteRow> read = tables.routes();
    SortRouteRows(read.rows);
    TableLines(read, QLatin1StringView("no entries."), RouteLine, lines);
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
