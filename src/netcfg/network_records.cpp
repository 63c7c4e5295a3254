#include "netcfg/network_records.h"

#include "netcfg/privileged_network.h"

#include <algorithm>
#include <tuple>

namespace kvt {

namespace {

QByteArray latin(const QString& text) {
    return text.toUtf8();
}

QString first(const QStringList& list) {
    return list.isEmpty() ? QString() : list.first();
}

// Octets in reading order, so that comparing sorts 9.0.0.0 before 10.0.0.0.
quint32 readingOrder(IpAddr address) {
    return (address & 0xFF) << 24 | (address >> 8 & 0xFF) << 16 | (address >> 16 & 0xFF) << 8 |
           (address >> 24 & 0xFF);
}

} // namespace

void SortRouteRows(QList<RouteRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const RouteRow& a, const RouteRow& b) {
        const auto key = [](const RouteRow& r) {
            return std::make_tuple(readingOrder(r.destination), readingOrder(r.mask), r.metric1,
                                   r.table == 254 ? 0u : r.table);
        };
        return key(a) < key(b);
    });
}

QStringList AdapterLines(const AdapterInfo& a) {
    QStringList lines;
    lines << a.AdapterName + QLatin1Char('|') + a.Description + QLatin1Char('|') + a.FriendlyName;
    lines << QString::asprintf(
        "%8.8x|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s", a.Index,
        latin(AdapterTypeName(a.aType)).constData(), latin(a.MacAddress).constData(),
        int(a.DHCPEnabled), latin(first(a.GatewayList)).constData(),
        latin(first(a.DHCPServer)).constData(), latin(first(a.PrimWINSServer)).constData(),
        latin(first(a.DNSServerList)).constData(), latin(OperStateName(a.OperStatus)).constData());
    // An adapter without an address is listed with 0.0.0.0, so every block has its address line.
    QStringList addresses = a.IPAddressList;
    QStringList masks = a.IPMaskList;
    if (addresses.isEmpty()) {
        addresses << QStringLiteral("0.0.0.0");
        masks << QStringLiteral("0.0.0.0");
    }
    QString line = QString::number(addresses.size()) + QStringLiteral(" IP Addresse(s): ");
    for (qsizetype i = 0; i < addresses.size(); ++i)
        line += addresses[i] + QLatin1Char('/') + masks.value(i) + QStringLiteral(" | ");
    lines << line;
    lines << QStringLiteral("  ");
    return lines;
}

QString ArpLine(const ArpEntry& entry) {
    const QByteArray physical = entry.physical.toHex().toUpper();
    return QString::asprintf("%8x | %12s | %16s| %10s", entry.index, physical.constData(),
                             latin(AddrToIpText(entry.address)).constData(),
                             latin(ArpTypeName(entry.type)).constData());
}

QString RouteLine(const RouteRow& row) {
    return QString::asprintf("%15s|%15s|%15s|%8.8x|%7s|   %5.5d|    %7s|        %2.2d",
                             latin(AddrToIpText(row.destination)).constData(),
                             latin(AddrToIpText(row.mask)).constData(),
                             latin(AddrToIpText(row.nextHop)).constData(), row.interfaceIndex,
                             latin(RouteTypeName(row.type)).constData(), int(row.protocol),
                             latin(RouteProtocolName(row.protocol)).constData(), int(row.metric1));
}

QString AdapterTypeName(quint32 type) {
    switch (type) {
    case AdapterTypeEthernet:
        return QStringLiteral("ether");
    case AdapterTypePpp:
        return QStringLiteral("ppp");
    case AdapterTypeLoopback:
        return QStringLiteral("loop");
    case AdapterTypeTunnel:
        return QStringLiteral("tunnel");
    default:
        return QStringLiteral("other");
    }
}

QString OperStateName(int state) {
    switch (state) {
    case OperStateNotPresent:
        return QStringLiteral("not present");
    case OperStateDown:
        return QStringLiteral("down");
    case OperStateLowerLayerDown:
        return QStringLiteral("lower layer down");
    case OperStateTesting:
        return QStringLiteral("testing");
    case OperStateDormant:
        return QStringLiteral("dormant");
    case OperStateUp:
        return QStringLiteral("up");
    default:
        return QStringLiteral("unknown");
    }
}

QString ArpTypeName(int type) {
    switch (type) {
    case ArpTypeInvalid:
        return QStringLiteral("invalid");
    case ArpTypeDynamic:
        return QStringLiteral("dynamic");
    case ArpTypeStatic:
        return QStringLiteral("static");
    default:
        return QStringLiteral("other");
    }
}

QString RouteTypeName(quint32 type) {
    switch (type) {
    case RouteTypeInvalid:
        return QStringLiteral("invalid");
    case RouteTypeDirect:
        return QStringLiteral("direct");
    case RouteTypeIndirect:
        return QStringLiteral("remote");
    default:
        return QStringLiteral("other");
    }
}

QString RouteProtocolName(quint32 protocol) {
    switch (protocol) {
    case 1:
        return QStringLiteral("redir");
    case 2:
        return QStringLiteral("kernel");
    case 3:
        return QStringLiteral("boot");
    case 4:
        return QStringLiteral("static");
    case 9:
        return QStringLiteral("ra");
    case 16:
        return QStringLiteral("dhcp");
    case OwnRouteProtocol:
        return QStringLiteral("kvt");
    default:
        return QStringLiteral("other");
    }
}

} // namespace kvt
