#pragma once

#include "netcfg/privileged_network.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QStringList>

namespace kvt {

// One DNS server as systemd-resolved's bus interface carries it: (iay), the address family and
// the address bytes.
struct ResolvedAddress {
    int family = 0;
    QByteArray address;
};
using ResolvedAddressList = QList<ResolvedAddress>;

QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedAddress& address);
const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedAddress& address);

// The DNS servers of each link (adapter) as systemd-resolved keeps them, over its bus
// interface org.freedesktop.resolve1: SetLinkDNS sets a link's servers, RevertLink gives the
// link back to whoever configures it (networkd, NetworkManager), the Link object's DNS property
// lists the servers in use.
class ResolvedDns {
public:
    explicit ResolvedDns(QDBusConnection bus);

    // Whether resolved runs on the bus (its name has an owner).
    static bool runsOn(QDBusConnection bus);
    // Registers the bus types; done by the constructor, needed by a service that speaks them.
    static void registerTypes();

    QStringList servers(int ifindex, QString* error) const;
    NetworkChange setServers(int ifindex, const QList<QHostAddress>& servers);
    NetworkChange revert(int ifindex);

private:
    QDBusConnection bus_;
};

} // namespace kvt

Q_DECLARE_METATYPE(kvt::ResolvedAddress)
Q_DECLARE_METATYPE(kvt::ResolvedAddressList)
