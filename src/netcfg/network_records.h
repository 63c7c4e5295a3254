#pragma once

#include "netcfg/ipv4_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kvt {

// One network adapter with the fields the DNS and route management rely on. Address texts are
// plain dotted texts.
struct AdapterInfo {
    QString AdapterName;     // the interface name ("eth0"); names the adapter's DNS setting
    QString Description;     // the link's kind ("veth", "bridge") or its hardware type
    QString FriendlyName;    // always empty, as the adapter listing has none
    QString MacAddress;      // "00-1A-2B-3C-4D-5E"; "00-00-00-00-00-00" without one
    quint32 Index = 0;       // interface index
    quint32 aType = 1;       // interface type number (AdapterType*)
    quint32 DHCPEnabled = 0; // 1 when the first address has a finite lifetime (a lease)
    QString CurrIPAddress = QStringLiteral("  0.  0.  0.  0");
    QString CurrIPMask = QStringLiteral("  0.  0.  0.  0");
    int IPAddressTot = 0;
    QStringList IPAddressList;
    QStringList IPMaskList;
    QStringList GatewayList; // gateways of the default routes through this adapter
    QStringList DHCPServer;
    QStringList PrimWINSServer;
    QStringList DNSServerList;
    int OperStatus = 0; // operational state (OperState*)
};

// Interface type numbers of the adapter records.
inline constexpr quint32 AdapterTypeOther = 1;
inline constexpr quint32 AdapterTypeEthernet = 6;
inline constexpr quint32 AdapterTypePpp = 23;
inline constexpr quint32 AdapterTypeLoopback = 24;
inline constexpr quint32 AdapterTypeTunnel = 131;

// Operational states, numbered as the kernel's RFC 2863 states.
inline constexpr int OperStateUnknown = 0;
inline constexpr int OperStateNotPresent = 1;
inline constexpr int OperStateDown = 2;
inline constexpr int OperStateLowerLayerDown = 3;
inline constexpr int OperStateTesting = 4;
inline constexpr int OperStateDormant = 5;
inline constexpr int OperStateUp = 6;

// One entry of the neighbour (ARP) table.
struct ArpEntry {
    quint32 index = 0;   // interface index
    QByteArray physical; // hardware address bytes; empty while unresolved
    IpAddr address = 0;
    int type = 0; // ArpType*
};

inline constexpr int ArpTypeOther = 1;
inline constexpr int ArpTypeInvalid = 2;
inline constexpr int ArpTypeDynamic = 3;
inline constexpr int ArpTypeStatic = 4;

// One IPv4 route with the fields of a forwarding row: addresses as IpAddr, the rest numbers.
struct RouteRow {
    IpAddr destination = 0;
    IpAddr mask = 0;
    quint32 policy = 0;
    IpAddr nextHop = 0; // 0.0.0.0 when the route has no gateway
    quint32 interfaceIndex = 0;
    quint32 type = 0;     // RouteType*
    quint32 protocol = 0; // the kernel's route protocol number
    quint32 age = 0;
    quint32 nextHopAS = 0;
    quint32 metric1 = 0; // the route's priority
    quint32 metric2 = 0;
    quint32 metric3 = 0;
    quint32 metric4 = 0;
    quint32 metric5 = 0;
    quint32 table = 254; // the kernel's routing table (254 main, 255 local)
};

inline constexpr quint32 RouteTypeOther = 1;
inline constexpr quint32 RouteTypeInvalid = 2;
inline constexpr quint32 RouteTypeDirect = 3;   // delivered on the link, no gateway
inline constexpr quint32 RouteTypeIndirect = 4; // through a gateway

// Rows in the order of the sorted table: destination ascending (octet by octet), then the
// shorter prefix, then the lower metric, then the main table before the others. The default
// route therefore comes first, ahead of 0.0.0.0/1.
void SortRouteRows(QList<RouteRow>& rows);

// --- The lines of the listings ---

// The four lines of one adapter: "name|description|friendly name", the record line
// "%8.8x|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s", the address line
// "<count> IP Addresse(s): a/m | ..." and "  ".
QStringList AdapterLines(const AdapterInfo& adapter);
// "%8x | %12s | %16s| %10s": index, hardware address, AddrToIpText, type name.
QString ArpLine(const ArpEntry& entry);
// "%15s|%15s|%15s|%8.8x|%7s|   %5.5d|    %7s|        %2.2d": destination, mask, next hop
// (AddrToIpText), index, type, protocol number and name, metric.
QString RouteLine(const RouteRow& row);

// Display names; no caller matches them.
QString AdapterTypeName(quint32 type);
QString OperStateName(int state);
QString ArpTypeName(int type);
QString RouteTypeName(quint32 type);
QString RouteProtocolName(quint32 protocol);

} // namespace kvt
