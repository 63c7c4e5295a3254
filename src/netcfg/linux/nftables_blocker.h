#pragma once

#include "netcfg/traffic_block.h"

namespace kvt {

// The traffic block over libnftables, in this process: needs root (CAP_NET_ADMIN) in the
// network namespace it runs in. Every change is one nftables transaction built by
// TrafficBlockScript from checked values; no shell and no program is involved.
class NftablesTrafficBlocker final : public TrafficBlocker {
public:
    NetworkChange apply(const TrafficBlock& block) override;
    NetworkChange lift() override;
    // Never held by another: this process cannot know who made a table it finds.
    TrafficBlockFound inPlace() override;
};

} // namespace kvt
