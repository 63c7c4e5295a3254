#pragma once

#include "common/helper_protocol.h"
#include "netcfg/privileged_network.h"
#include "vpn/linux/helper_channel.h"

#include <QHostAddress>
#include <QList>

#include <memory>
#include <optional>

namespace kvt {

// The route and DNS changes of a client that is not root, carried out by kvt-helperd over a
// connection of their own. The helper ties each change to that connection: when the client
// ends (closed or killed), its routes go and its adapters' DNS servers are put back.
class HelperPrivilegedNetwork final : public PrivilegedNetwork {
public:
    // `channel` need not be open yet: each request opens it when it is closed.
    explicit HelperPrivilegedNetwork(std::unique_ptr<HelperChannel> channel);
    ~HelperPrivilegedNetwork() override;

    QList<OwnRoute> ownRoutes() override;
    NetworkChange addOwnRoute(const OwnRoute& route) override;
    NetworkChange deleteOwnRoute(const OwnRoute& route) override;
    // IPv4 servers only: the helper takes no other.
    NetworkChange setAdapterDns(const QString& adapter,
                                const QList<QHostAddress>& servers) override;
    NetworkChange revertAdapterDns(const QString& adapter) override;
    // Nothing to do here: the helper removes what a client that went away left when it notices
    // the end, and what a killed helper left when it starts; a client must never remove the
    // routes of the helper's other clients.
    NetworkChange removeLeftovers() override;
    L2tpPrepared prepareL2tp() override;

    HelperChannel& channel() { return *channel_; }

private:
    NetworkChange change(const helper::Message& request, int timeoutMs = 10000);

    std::unique_ptr<HelperChannel> channel_;
};

// A route as the protocol carries it, and back.
helper::Ipv4Route WireRoute(const OwnRoute& route);
OwnRoute RouteOfWire(const helper::Ipv4Route& route);
// An address as the protocol carries it (the first octet in the most significant byte).
quint32 WireAddress(IpAddr address);
IpAddr AddressOfWire(quint32 address);

} // namespace kvt
