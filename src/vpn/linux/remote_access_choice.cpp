// Which remote-access service the client uses: kvt-helperd when its socket answers, else the
// dial layer in this process when the client runs as root, else none (every dial then says why).
// The route and DNS changes follow the same choice.

#include "common/helper_protocol.h"
#include "vpn/linux/dial_log.h"
#include "vpn/linux/helper_privileged_network.h"
#include "vpn/linux/helper_remote_access.h"
#include "vpn/linux/pppd_remote_access.h"
#include "vpn/linux/unavailable_remote_access.h"

#include <unistd.h>

namespace kvt {

namespace {

// Writes the in-process dials' messages to the dial log. Lives as long as the dialer.
class InProcessDialLog : public QObject {
public:
    InProcessDialLog(PppdRemoteAccess& ras, DialLog log)
        : QObject(&ras.dialer()), ras_(ras), log_(std::move(log)) {
        connect(&ras.dialer(), &PppdDialer::outputLine, this,
                [this](quint32 handle, const QString& line) {
                    if (!log_.knows(handle))
                        log_.beginDial(handle, ras_.dialer().entryName(handle),
                                       ras_.entryEditor().Password);
                    log_.append(handle, line);
                });
    }

private:
    PppdRemoteAccess& ras_;
    DialLog log_;
};

} // namespace

std::unique_ptr<RemoteAccess> CreateRemoteAccess() {
    const PppdConfig config = PppdConfig::fromEnvironment();
    auto channel = std::make_unique<HelperChannel>(helper::SocketPath());
    const HelperChannel::OpenResult opened = channel->open();
    if (opened == HelperChannel::OpenResult::Open)
        return std::make_unique<HelperRemoteAccess>(std::move(channel), DialLog(),
                                                    config.sysfsNetRoot);
    if (::geteuid() == 0) {
        auto ras = std::make_unique<PppdRemoteAccess>(config);
        new InProcessDialLog(*ras, DialLog());
        return ras;
    }
    if (opened == HelperChannel::OpenResult::Refused)
        return std::make_unique<UnavailableRemoteAccess>(UnavailableRemoteAccess::Why::Refused,
                                                         channel->reason());
    return std::make_unique<UnavailableRemoteAccess>(UnavailableRemoteAccess::Why::NotRunning,
                                                     QString());
}

std::unique_ptr<PrivilegedNetwork> CreatePrivilegedNetworkFor(RemoteAccess& ras) {
    auto* service = dynamic_cast<HelperRemoteAccess*>(&ras);
    if (!service)
        return nullptr;
    return std::make_unique<HelperPrivilegedNetwork>(
        std::make_unique<HelperChannel>(service->channel().socketPath()));
}

} // namespace kvt
