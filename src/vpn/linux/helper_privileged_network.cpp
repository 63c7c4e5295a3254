#include "vpn/linux/helper_privileged_network.h"

#include <QtEndian>

#include <cerrno>

namespace kvt {

namespace {

// Loading a kernel module may take the helper a while (it waits up to 15 seconds for modprobe).
constexpr int PrepareL2tpAnswerMs = 25000;

} // namespace

// IpAddr holds the address in network byte order in memory: read as big-endian, it is the
// number the protocol carries.
quint32 WireAddress(IpAddr address) {
    return qFromBigEndian(address);
}

IpAddr AddressOfWire(quint32 address) {
    return qToBigEndian(address);
}

helper::Ipv4Route WireRoute(const OwnRoute& route) {
    helper::Ipv4Route wire;
    wire.destination = WireAddress(route.destination);
    wire.prefixLength = quint32(route.prefixLength);
    wire.gateway = WireAddress(route.gateway);
    wire.interfaceIndex = route.interfaceIndex;
    wire.metric = route.metric;
    return wire;
}

OwnRoute RouteOfWire(const helper::Ipv4Route& wire) {
    OwnRoute route;
    route.destination = AddressOfWire(wire.destination);
    route.prefixLength = int(qMin(wire.prefixLength, quint32(255)));
    route.gateway = AddressOfWire(wire.gateway);
    route.interfaceIndex = wire.interfaceIndex;
    route.metric = wire.metric;
    return route;
}

HelperPrivilegedNetwork::HelperPrivilegedNetwork(std::unique_ptr<HelperChannel> channel)
    : channel_(std::move(channel)) {}

HelperPrivilegedNetwork::~HelperPrivilegedNetwork() = default;

NetworkChange HelperPrivilegedNetwork::change(const helper::Message& request, int timeoutMs) {
    const std::optional<helper::Message> answer = channel_->request(request, timeoutMs);
    const auto* result = answer ? std::get_if<helper::Result>(&*answer) : nullptr;
    if (!result) {
        if (answer)
            channel_->close(); // an answer of another request: the conversation is lost
        return {ENOTCONN, QStringLiteral("the connection service: ") + channel_->reason()};
    }
    return {int(result->error), result->text};
}

QList<OwnRoute> HelperPrivilegedNetwork::ownRoutes() {
    const std::optional<helper::Message> answer = channel_->request(helper::ListOwnRoutes{});
    const auto* list = answer ? std::get_if<helper::OwnRoutes>(&*answer) : nullptr;
    if (!list) {
        if (answer)
            channel_->close();
        return {};
    }
    QList<OwnRoute> routes;
    for (const helper::Ipv4Route& route : list->routes)
        routes.append(RouteOfWire(route));
    return routes;
}

NetworkChange HelperPrivilegedNetwork::addOwnRoute(const OwnRoute& route) {
    return change(helper::AddOwnRoute{WireRoute(route)});
}

NetworkChange HelperPrivilegedNetwork::deleteOwnRoute(const OwnRoute& route) {
    return change(helper::DeleteOwnRoute{WireRoute(route)});
}

NetworkChange HelperPrivilegedNetwork::setAdapterDns(const QString& adapter,
                                                     const QList<QHostAddress>& servers) {
    helper::SetAdapterDns request;
    request.adapter = adapter;
    for (const QHostAddress& server : servers) {
        bool ipv4 = false;
        const quint32 address = server.toIPv4Address(&ipv4);
        if (!ipv4)
            return {EAFNOSUPPORT, QStringLiteral("the connection service sets IPv4 DNS servers "
                                                 "only, not ") +
                                      server.toString()};
        request.servers.append(address);
    }
    return change(request);
}

NetworkChange HelperPrivilegedNetwork::revertAdapterDns(const QString& adapter) {
    return change(helper::RevertAdapterDns{adapter});
}

NetworkChange HelperPrivilegedNetwork::removeLeftovers() {
    return {};
}

L2tpPrepared HelperPrivilegedNetwork::prepareL2tp() {
    const std::optional<helper::Message> answer =
        channel_->request(helper::PrepareL2tp{}, PrepareL2tpAnswerMs);
    const auto* prepared = answer ? std::get_if<helper::L2tpPreparation>(&*answer) : nullptr;
    if (!prepared) {
        if (answer)
            channel_->close();
        L2tpPrepared failed;
        failed.text = QStringLiteral("the connection service: ") + channel_->reason();
        return failed;
    }
    L2tpPrepared result;
    result.modulesLoaded = prepared->modulesLoaded;
    result.systemXl2tpd = prepared->systemXl2tpd;
    result.text = prepared->text;
    return result;
}

} // namespace kvt
