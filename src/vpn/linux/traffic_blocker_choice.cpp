#include "vpn/traffic_blocker_choice.h"

#include "common/helper_protocol.h"
#include "netcfg/linux/nftables_blocker.h"
#include "vpn/linux/helper_traffic_blocker.h"
#include "vpn/linux/unavailable_remote_access.h"

#include <cerrno>

#include <unistd.h>

namespace kvt {

namespace {

// Neither the service nor root: nothing can be blocked, and every attempt says why.
class UnavailableTrafficBlocker final : public TrafficBlocker {
public:
    UnavailableTrafficBlocker(UnavailableRemoteAccess::Why why, QString detail)
        : why_(why), detail_(std::move(detail)) {}
    NetworkChange apply(const TrafficBlock&) override { return {EPERM, reason()}; }
    NetworkChange lift() override { return {EPERM, reason()}; }
    TrafficBlockFound inPlace() override {
        TrafficBlockFound found;
        found.error = reason();
        return found;
    }

private:
    // The remote-access service's own words, in the current language.
    QString reason() const { return UnavailableRemoteAccess(why_, detail_).text(); }
    UnavailableRemoteAccess::Why why_;
    QString detail_;
};

// Changes nothing: for test runs, which must never touch the packet filter of the machine
// they run on (they run as root, where the block would be made in this process).
class InactiveTrafficBlocker final : public TrafficBlocker {
public:
    NetworkChange apply(const TrafficBlock&) override { return {}; }
    NetworkChange lift() override { return {}; }
    TrafficBlockFound inPlace() override { return {}; }
};

} // namespace

std::unique_ptr<TrafficBlocker> CreateTrafficBlocker() {
    if (qEnvironmentVariable("KVT_TEST_TRAFFIC_BLOCK") == u"off") {
        qWarning("KVT_TEST_TRAFFIC_BLOCK=off: nothing is blocked (a setting for tests)");
        return std::make_unique<InactiveTrafficBlocker>();
    }
    auto channel = std::make_unique<HelperChannel>(helper::SocketPath());
    const HelperChannel::OpenResult opened = channel->open();
    if (opened == HelperChannel::OpenResult::Open)
        return std::make_unique<HelperTrafficBlocker>(std::move(channel));
    if (::geteuid() == 0)
        return std::make_unique<NftablesTrafficBlocker>();
    if (opened == HelperChannel::OpenResult::Refused)
        return std::make_unique<UnavailableTrafficBlocker>(UnavailableRemoteAccess::Why::Refused,
                                                           channel->reason());
    return std::make_unique<UnavailableTrafficBlocker>(UnavailableRemoteAccess::Why::NotRunning,
                                                       QString());
}

} // namespace kvt
