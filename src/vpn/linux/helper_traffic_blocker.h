#pragma once

#include "common/helper_protocol.h"
#include "netcfg/traffic_block.h"
#include "vpn/linux/helper_channel.h"

#include <memory>
#include <optional>

namespace kvt {

// The traffic block of a client that is not root: kvt-helperd makes and lifts it, over a
// connection of its own, so that the block belongs to this client and the helper lifts it when
// the client is gone (except the kill switch's, which stays). A channel that fails answers
// with EIO and the channel's reason. When the connection to a running helper is lost (the
// helper restarted), the block this client holds is put in place again over a new one.
class HelperTrafficBlocker final : public TrafficBlocker {
public:
    // `channel` need not be open yet; the first request opens it.
    explicit HelperTrafficBlocker(std::unique_ptr<HelperChannel> channel);

    NetworkChange apply(const TrafficBlock& block) override;
    NetworkChange lift() override;
    TrafficBlockFound inPlace() override;

    HelperChannel& channel() { return *channel_; }

private:
    NetworkChange result(const helper::Message& request);
    void restore();
    std::unique_ptr<HelperChannel> channel_;
    std::optional<TrafficBlock> held_; // what this client has put in place
};

// The block as the protocol carries it, and back. The way back checks every value: none, with
// the reason, for a request whose fields are not sound.
helper::SetTrafficBlock TrafficBlockRequest(const TrafficBlock& block);
std::optional<TrafficBlock> TrafficBlockOfRequest(const helper::SetTrafficBlock& request,
                                                  QString* error);

} // namespace kvt
