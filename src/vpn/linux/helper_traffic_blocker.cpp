#include "vpn/linux/helper_traffic_blocker.h"

#include <QTimer>
#include <QtEndian>

#include <cerrno>

namespace kvt {

namespace {

constexpr int BlockRequestTimeoutMs = 10000;

// The tables hold the first octet in the lowest byte, the protocol in the highest: one byte
// swap either way.
quint32 hostOrder(IpAddr address) {
    return qbswap(address);
}

IpAddr tableOrder(quint32 host) {
    return qbswap(host);
}

// Only the characters of an IPv6 address's text: no scope, no spaces, no host name.
bool looksLikeIpv6(const QString& text) {
    if (text.isEmpty() || text.size() > 45)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') ||
                             (u >= 'A' && u <= 'F') || u == ':' || u == '.';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

helper::SetTrafficBlock TrafficBlockRequest(const TrafficBlock& block) {
    helper::SetTrafficBlock request;
    request.ipv6 = block.ipv6;
    request.ipv4 = block.ipv4;
    for (const QString& tunnel : block.tunnels)
        request.tunnels.append({tunnel});
    for (const IpAddr server : block.servers)
        request.servers.append(hostOrder(server));
    request.localNetwork = block.localNetwork;
    for (const Ipv4Network& network : block.ipv4Local)
        request.ipv4Local.append({hostOrder(network.address), quint32(network.prefixLength)});
    for (const Ipv6Network& network : block.ipv6Local)
        request.ipv6Local.append({network.address.toString(), quint32(network.prefixLength)});
    return request;
}

std::optional<TrafficBlock> TrafficBlockOfRequest(const helper::SetTrafficBlock& request,
                                                  QString* error) {
    TrafficBlock block;
    block.ipv6 = request.ipv6;
    block.ipv4 = request.ipv4;
    for (const helper::InterfaceName& tunnel : request.tunnels)
        block.tunnels.append(tunnel.name);
    for (const quint32 server : request.servers)
        block.servers.append(tableOrder(server));
    block.localNetwork = request.localNetwork;
    for (const helper::Ipv4Network& network : request.ipv4Local)
        block.ipv4Local.append({tableOrder(network.address), int(qMin(network.prefixLength, 99u))});
    for (const helper::Ipv6Network& network : request.ipv6Local) {
        QHostAddress address;
        if (!looksLikeIpv6(network.address) || !address.setAddress(network.address)) {
            if (error)
                *error = QStringLiteral("not an IPv6 address: ") + network.address.left(45);
            return std::nullopt;
        }
        block.ipv6Local.append({address, int(qMin(network.prefixLength, 999u))});
    }
    const QString problem = ValidateTrafficBlock(block);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return block;
}

HelperTrafficBlocker::HelperTrafficBlocker(std::unique_ptr<HelperChannel> channel)
    : channel_(std::move(channel)) {
    // After the event that lost the connection has been handled.
    QObject::connect(channel_.get(), &HelperChannel::lost, channel_.get(),
                     [this] { QTimer::singleShot(0, channel_.get(), [this] { restore(); }); });
}

void HelperTrafficBlocker::restore() {
    if (!held_ || channel_->isOpen())
        return;
    const NetworkChange made = result(TrafficBlockRequest(*held_));
    if (made.ok())
        qInfo("traffic block: put in place again after the connection service came back");
    else
        qWarning("traffic block: lost with the connection service: %s", qPrintable(made.text));
}

NetworkChange HelperTrafficBlocker::result(const helper::Message& request) {
    const std::optional<helper::Message> answer = channel_->request(request, BlockRequestTimeoutMs);
    if (!answer)
        return {EIO, channel_->reason()};
    const auto* result = std::get_if<helper::Result>(&*answer);
    if (!result)
        return {EIO, QStringLiteral("the connection service answered with something else")};
    return {int(result->error), result->text};
}

NetworkChange HelperTrafficBlocker::apply(const TrafficBlock& block) {
    // Checked here too, so that a fault is told as the in-process block would tell it.
    if (const QString problem = ValidateTrafficBlock(block); !problem.isEmpty())
        return {EINVAL, problem};
    const NetworkChange made = result(TrafficBlockRequest(block));
    if (made.ok())
        held_ = block;
    return made;
}

NetworkChange HelperTrafficBlocker::lift() {
    const NetworkChange lifted = result(helper::LiftTrafficBlock{});
    if (lifted.ok())
        held_.reset();
    return lifted;
}

TrafficBlockFound HelperTrafficBlocker::inPlace() {
    TrafficBlockFound found;
    const std::optional<helper::Message> answer =
        channel_->request(helper::QueryTrafficBlock{}, BlockRequestTimeoutMs);
    if (!answer) {
        found.error = channel_->reason();
        return found;
    }
    const auto* state = std::get_if<helper::TrafficBlockState>(&*answer);
    if (!state) {
        found.error = QStringLiteral("the connection service answered with something else");
        return found;
    }
    if (state->error != 0) {
        found.error = state->text;
        return found;
    }
    found.present = state->present;
    found.killSwitch = state->killSwitch;
    found.heldByAnother = state->heldByAnother;
    return found;
}

} // namespace kvt
