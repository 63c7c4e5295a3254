#pragma once

#include "common/helper_protocol.h"
#include "netcfg/traffic_block.h"

#include <QtGlobal>

#include <memory>

namespace kvt::helperd {

// The machine's one traffic block, kept for the helper's clients. At most one running client
// holds it; a block belongs to the client connection that made it and is lifted when that
// connection ends, except a kill switch's block, which is meant to outlive a client that is
// killed: it stays, held by nobody, until a client lifts it (after asking its user) or the
// machine restarts. Nothing lifts such a block silently, the helper's own start included.
class TrafficBlockKeeper {
public:
    // Over nftables in this process.
    TrafficBlockKeeper();
    explicit TrafficBlockKeeper(std::unique_ptr<TrafficBlocker> blocker);
    ~TrafficBlockKeeper();

    // At the helper's start, what a helper that was killed left: an IPv6 block belonged to a
    // client connection that is gone and is lifted; a kill switch's block stays.
    void takeOverLeftBlock();

    helper::Result set(quint64 client, const helper::SetTrafficBlock& request);
    helper::Result lift(quint64 client);
    helper::TrafficBlockState state(quint64 client);
    // The client's connection ended, however.
    void clientEnded(quint64 client);

private:
    std::unique_ptr<TrafficBlocker> blocker_;
    quint64 holder_ = 0; // the running client whose block is in place; 0 for none
    bool holderOutlives_ = false;
};

} // namespace kvt::helperd
