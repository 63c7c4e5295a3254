#include "traffic_block_keeper.h"

#include "netcfg/linux/nftables_blocker.h"
#include "vpn/linux/helper_traffic_blocker.h"

#include <cerrno>

namespace kvt::helperd {

using namespace kvt::helper;

namespace {

constexpr qsizetype MaxForwardedChars = 500;

Result resultOf(const NetworkChange& change) {
    return {quint32(change.error), change.text.left(MaxForwardedChars)};
}

QString heldText() {
    return QStringLiteral("another running client holds the traffic block");
}

} // namespace

TrafficBlockKeeper::TrafficBlockKeeper()
    : TrafficBlockKeeper(std::make_unique<NftablesTrafficBlocker>()) {}

TrafficBlockKeeper::TrafficBlockKeeper(std::unique_ptr<TrafficBlocker> blocker)
    : blocker_(std::move(blocker)) {}

TrafficBlockKeeper::~TrafficBlockKeeper() = default;

void TrafficBlockKeeper::takeOverLeftBlock() {
    const TrafficBlockFound found = blocker_->inPlace();
    if (!found.ok()) {
        qWarning("traffic block: cannot look for one left behind: %s", qPrintable(found.error));
        return;
    }
    if (!found.present)
        return;
    if (found.killSwitch) {
        qInfo("traffic block: a kill switch's block is in place and stays until a client lifts "
              "it (by hand: nft delete table %s %s)",
              TrafficBlockFamily, TrafficBlockTable);
        return;
    }
    const NetworkChange lifted = blocker_->lift();
    if (lifted.ok())
        qInfo("traffic block: lifted the IPv6 block a previous kvt-helperd left");
    else
        qWarning("traffic block: cannot lift the IPv6 block left behind: %s",
                 qPrintable(lifted.text));
}

Result TrafficBlockKeeper::set(quint64 client, const SetTrafficBlock& request) {
    if (holder_ != 0 && holder_ != client)
        return {EBUSY, heldText()};
    QString error;
    const std::optional<TrafficBlock> block = TrafficBlockOfRequest(request, &error);
    if (!block)
        return {EINVAL, error.left(MaxForwardedChars)};
    if (!block->blocksAnything())
        return {EINVAL, QStringLiteral("the block blocks nothing")};
    const NetworkChange applied = blocker_->apply(*block);
    if (!applied.ok()) {
        qWarning("client %llu: traffic block refused: %s", client, qPrintable(applied.text));
        return resultOf(applied);
    }
    if (holder_ != client)
        qInfo("client %llu: traffic block in place (kill switch %s, IPv6 block %s)", client,
              block->ipv4 ? "on" : "off", block->ipv6 ? "on" : "off");
    holder_ = client;
    holderOutlives_ = block->outlivesItsClient();
    return {};
}

Result TrafficBlockKeeper::lift(quint64 client) {
    if (holder_ != 0 && holder_ != client)
        return {EBUSY, heldText()};
    const NetworkChange lifted = blocker_->lift();
    if (!lifted.ok())
        return resultOf(lifted);
    if (holder_ == client)
        qInfo("client %llu: traffic block lifted", client);
    holder_ = 0;
    holderOutlives_ = false;
    return {};
}

TrafficBlockState TrafficBlockKeeper::state(quint64 client) {
    const TrafficBlockFound found = blocker_->inPlace();
    TrafficBlockState state;
    if (!found.ok()) {
        state.error = EIO;
        state.text = found.error.left(MaxForwardedChars);
        return state;
    }
    state.present = found.present;
    state.killSwitch = found.killSwitch;
    state.heldByAnother = found.present && holder_ != 0 && holder_ != client;
    return state;
}

void TrafficBlockKeeper::clientEnded(quint64 client) {
    if (holder_ != client)
        return;
    holder_ = 0;
    if (holderOutlives_) {
        qInfo("client %llu: ended with the kill switch on: its traffic block stays", client);
        return;
    }
    const NetworkChange lifted = blocker_->lift();
    if (lifted.ok())
        qInfo("client %llu: traffic block lifted with the connection", client);
    else
        qWarning("client %llu: cannot lift its traffic block: %s", client, qPrintable(lifted.text));
}

} // namespace kvt::helperd
