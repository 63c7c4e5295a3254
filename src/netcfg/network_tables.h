#pragma once

#include "netcfg/network_records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kvt {

// Rows of one listing, or why the system could not give them.
template <typename T>
struct TableRead {
    QList<T> rows;
    QString error; // empty when the rows were read
    bool ok() const { return error.isEmpty(); }
};

// Where the machine sends a packet for one address at this moment.
struct RouteChoice {
    bool found = false;         // false: no route, or the lookup failed
    bool local = false;         // the address is the machine's own
    IpAddr gateway = 0;         // 0: delivered straight on the link
    quint32 interfaceIndex = 0; // the interface the packet leaves by
};

// The DNS servers of one adapter as the machine keeps them: the list set for the adapter and
// the list its DHCP lease supplied. Server addresses as plain texts (IPv4 or IPv6).
struct AdapterDns {
    QStringList staticServers;
    QStringList dhcpServers;
    QString error; // empty when the lists were read
};

// What the machine's network looks like: adapters, neighbours, routes and DNS servers. Reading
// needs no privileges.
class NetworkTables {
public:
    virtual ~NetworkTables();

    // Adapters in the order of their interface index; the loopback adapter is not listed.
    virtual TableRead<AdapterInfo> adapters() = 0;
    // The IPv4 neighbour table.
    virtual TableRead<ArpEntry> neighbours() = 0;
    // IPv4 routes of the main and local tables, unsorted.
    virtual TableRead<RouteRow> routes() = 0;
    // The route the machine takes to `address` now.
    virtual RouteChoice routeTo(IpAddr address) = 0;
    virtual AdapterDns adapterDns(const QString& adapter) = 0;
};

// The tables the engine reads: the platform's unless a test has put others in their place.
NetworkTables& networkTables();

// --- The listings, one text line per row (the line formats of network_records.h) ---

// Blocks of four lines per adapter; one line with the system's message when the adapters
// cannot be read, "no entries." when there are none.
void ListAdapters(QStringList& lines);
void ListAdapters(NetworkTables& tables, QStringList& lines);
// One line per neighbour; " ARP-cache empty." when there are none.
void ListArpTable(QStringList& lines);
void ListArpTable(NetworkTables& tables, QStringList& lines);
// One line per route in the order of the sorted table; "no entries." when there are none.
void ListRouteTable(QStringList& lines);
void ListRouteTable(NetworkTables& tables, QStringList& lines);

// Whether `address` is one of the adapters' own addresses or lies in a network an adapter is
// directly on: such an address is reached without a gateway.
bool IsOnLink(const QList<AdapterInfo>& adapters, IpAddr address);

} // namespace kvt
