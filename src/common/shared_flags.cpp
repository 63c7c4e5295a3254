#include "common/shared_flags.h"

namespace kvt {

int VpnConnected = 0;
std::atomic<int> SpeedTestRunning{0};
int RoutesAdded = 0;

void ResetSharedFlags() {
    VpnConnected = 0;
    SpeedTestRunning.store(0);
    RoutesAdded = 0;
}

} // namespace kvt
