#include "rotation/status_report.h"

#include "backend/http_exchange.h"
#include "backend/script_url.h"
#include "backend/session_state.h"
#include "common/pump_wait.h"
#include "common/test_intervals.h"
#include "common/text_choice.h"
#include "common/user_prompts.h"
#include "vpn/remote_access.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_engine.h"

namespace kvt {

StatusReport::StatusReport(VpnEngine& vpn, StatusPanel& panel, QObject* parent)
    : QObject(parent), vpn_(vpn), panel_(panel) {
    statuscheck.setObjectName(QStringLiteral("statuscheck"));
    statuscheck.setInterval(CheckIntervalMs("statuscheck", 218000));
    connect(&statuscheck, &QTimer::timeout, this, &StatusReport::statuscheckTimer);
}

void StatusReport::connectionUp(int ownAccountDial) {
    if (ownAccountDial == 1)
        statuscheck.stop();
    else if (!statuscheck.isActive())
        // Both the 14-second check and the next monitor tick announce the same connection:
        // the period runs from the first.
        statuscheck.start();
}

void StatusReport::connectionDown() {
    statuscheck.stop();
}

void StatusReport::statuscheckTimer() {
    RemoteAccess& ras = vpn_.remoteAccess();
    RasConnection& connection = ras.connection();
    RasTrafficMeter& meter = ras.trafficMeter();
    const RasHandle handle = vpn_.DialHandle;

    // Only a connection that is up reports; the timer keeps running through a passing state.
    connection.CurrentStatusEx(handle);
    meter.PerfRasConn[1] = handle;
    if (connection.ConnectState != RasStateConnected)
        return;
    meter.GetPerfStats();
    const QString clientIp =
        connection.GetProtocolEx(handle) == 0 ? connection.ClientIP : QString();
    vpn_.refreshDialServerAddress();

    const SessionState& session = Session();
    const qint64 onlineMs =
        vpn_.ConnectStartTime.isValid() ? vpn_.ConnectStartTime.msecsTo(vpn_.now()) : 0;
    const QStringList fields = {
        QStringLiteral("serverip=") + vpn_.DialServerAddress,
        QStringLiteral("userpeerip=") + session.ClientAddress,
        QStringLiteral("clientip=") + clientIp,
        QStringLiteral("uniqueid=") + vpn_.DialUniqueId,
        QStringLiteral("username=") + session.LoginUser,
        QStringLiteral("xmitdata=") + QString::number(meter.PerfXmitCur[0]),
        QStringLiteral("recvdata=") + QString::number(meter.PerfRecvCur[0]),
        QStringLiteral("onlinetime=") + QString::number(onlineMs),
    };
    QString answer;
    bool posted = true;
    try {
        answer = PostForm(ScriptUrl(session.BackendHost, QStringLiteral("statuscheckkvt802")),
                          fields, DefaultReadTimeoutMs);
    } catch (const RequestFailed&) {
        posted = false;
    }
    PumpMessages();

    // A post that failed says nothing about the account: the next tick reports again.
    if (!posted || answer == QStringView(StatusAcknowledgement))
        return;
    // Timers and the user may have ended this connection while the post waited (a disconnect,
    // or the line change's hang-up and next dial): the answer concerns a connection that is
    // gone, and must not end the one that replaced it.
    if (vpn_.DialHandle != handle)
        return;

    // Too many computers are online with this account.
    vpn_.btn_disconnClick();
    panel_.setStatuslabel(Tr("Disconnected", "已经断开"));
    Prompts().message(Tr("Your account has been beyond the online computer connection number, "
                         "please check the previous connection is disconnected",
                         "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"),
                      UserPrompts::Icon::None);
}

} // namespace kvt
