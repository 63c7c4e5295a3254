#pragma once

#include "netcfg/traffic_block.h"

#include <memory>

namespace kvt {

// The traffic block the client uses, chosen as the remote-access service is: kvt-helperd when
// its socket answers, else this process when it runs as root, else one whose every change
// fails with the reason (the service is not running, or refused this user).
// KVT_TEST_TRAFFIC_BLOCK=off gives one that changes nothing, for test runs, which must never
// touch the packet filter of the machine they run on.
std::unique_ptr<TrafficBlocker> CreateTrafficBlocker();

} // namespace kvt
