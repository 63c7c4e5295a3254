#include "vpn/linux/unavailable_remote_access.h"

#include "common/text_choice.h"

namespace kvt {

UnavailableRemoteAccess::UnavailableRemoteAccess(Why why, QString detail)
    : why_(why), detail_(std::move(detail)) {}

QString UnavailableRemoteAccess::text() const {
    if (why_ == Why::Refused)
        return Tr("The connection service refused this user: ", "连接服务拒绝了此用户：") + detail_;
    return Tr("The connection service is not running. Start it with: "
              "sudo systemctl start kvt-helperd.socket",
              "连接服务没有运行。请用以下命令启动它：sudo systemctl start kvt-helperd.socket");
}

int UnavailableRemoteAccess::Connection::AutoConnectEx(RasHandle& handle) {
    handle = 0;
    StatusStr = owner_.text();
    return RasErrorPortNotAvailable;
}

int UnavailableRemoteAccess::Connection::CurrentStatusEx(RasHandle) {
    ConnectState = RasStateUnknown;
    return RasErrorInvalidHandle;
}

int UnavailableRemoteAccess::Connection::GetConnection() {
    CurConnName.clear();
    CurRasConn = 0;
    return 0;
}

} // namespace kvt
