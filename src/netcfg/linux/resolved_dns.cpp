#include "netcfg/linux/resolved_dns.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <sys/socket.h>

namespace kvt {

namespace {

const QString Service = QStringLiteral("org.freedesktop.resolve1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/resolve1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.resolve1.Manager");
const QString LinkInterface = QStringLiteral("org.freedesktop.resolve1.Link");

// resolved answers at once; a bus that does not should not hold the window for long.
constexpr int CallTimeoutMs = 5000;

NetworkChange failure(const QDBusMessage& reply) {
    return {EIO, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedAddress& address) {
    argument.beginStructure();
    argument << address.family << address.address;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedAddress& address) {
    argument.beginStructure();
    argument >> address.family >> address.address;
    argument.endStructure();
    return argument;
}

void ResolvedDns::registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<ResolvedAddress>();
        qDBusRegisterMetaType<ResolvedAddressList>();
        return true;
    }();
    (void)registered;
}

ResolvedDns::ResolvedDns(QDBusConnection bus) : bus_(std::move(bus)) {
    registerTypes();
}

bool ResolvedDns::runsOn(QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(Service);
    return registered.isValid() && registered.value();
}

QStringList ResolvedDns::servers(int ifindex, QString* error) const {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                       QStringLiteral("GetLink"));
    call << ifindex;
    const QDBusMessage link = bus_.call(call, QDBus::Block, CallTimeoutMs);
    if (link.type() != QDBusMessage::ReplyMessage || link.arguments().isEmpty()) {
        if (error)
            *error = link.errorName() + QStringLiteral(": ") + link.errorMessage();
        return {};
    }
    const QString path = link.arguments().first().value<QDBusObjectPath>().path();
    QDBusMessage get = QDBusMessage::createMethodCall(
        Service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << LinkInterface << QStringLiteral("DNS");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return {};
    }
    const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    ResolvedAddressList addresses;
    value.value<QDBusArgument>() >> addresses;
    QStringList servers;
    for (const ResolvedAddress& address : std::as_const(addresses)) {
        QHostAddress host;
        if (address.family == AF_INET && address.address.size() == 4) {
            const auto* b = reinterpret_cast<const uchar*>(address.address.constData());
            host.setAddress(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 |
                            quint32(b[3]));
        } else if (address.family == AF_INET6 && address.address.size() == 16) {
            host.setAddress(reinterpret_cast<const quint8*>(address.address.constData()));
        }
        if (!host.isNull())
            servers.append(host.toString());
    }
    return servers;
}

NetworkChange ResolvedDns::setServers(int ifindex, const QList<QHostAddress>& servers) {
    ResolvedAddressList addresses;
    for (const QHostAddress& server : servers) {
        ResolvedAddress address;
        if (server.protocol() == QAbstractSocket::IPv4Protocol) {
            const quint32 v4 = server.toIPv4Address();
            address.family = AF_INET;
            address.address = QByteArray(4, '\0');
            for (int i = 0; i < 4; ++i)
                address.address[i] = char(v4 >> (24 - 8 * i) & 0xFF);
        } else if (server.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR v6 = server.toIPv6Address();
            address.family = AF_INET6;
            address.address = QByteArray(reinterpret_cast<const char*>(v6.c), 16);
        } else {
            return {EINVAL, QStringLiteral("not an address: ") + server.toString()};
        }
        addresses.append(address);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                       QStringLiteral("SetLinkDNS"));
    call << ifindex << QVariant::fromValue(addresses);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, CallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? NetworkChange{} : failure(reply);
}

NetworkChange ResolvedDns::revert(int ifindex) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface,
                                                       QStringLiteral("RevertLink"));
    call << ifindex;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, CallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? NetworkChange{} : failure(reply);
}

} // namespace kvt
