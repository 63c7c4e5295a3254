// The connection monitor: decides whether a started dial succeeded or failed, announces the
// connection, and shows traffic and online time while the tunnel is up.

#include "backend/session_state.h"
#include "common/advanced_settings.h"
#include "common/application_title.h"
#include "common/control_states.h"
#include "common/shared_flags.h"
#include "common/text_choice.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "common/user_prompts.h"
#include "vpn/status_panel.h"
#include "vpn/traffic_text.h"
#include "vpn/vpn_engine.h"
#include "vpn/vpn_texts.h"

namespace kvt {

namespace {

bool isFailure(int state) {
    return state >= 602 && state <= 1000;
}

} // namespace

// Steps 1-4 and 6 of the connected block, and with `full` also 5 and 7.
void VpnEngine::connectedBlock(bool full) {
    VpnConnected = 1;
    panel_.setStatuslabelRed(Tr("Connected", "连接成功"));
    StatusBar1Panel0 = Tr("Connected", "服务器连接成功");
    controls_.setEnabled(QStringLiteral("btn_speed"), false);
    controls_.setEnabled(QStringLiteral("vt1"), false);
    rast12.start();
    controls_.setEnabled(QStringLiteral("btn_disconn"), true);
    Q_EMIT connectionUp(OwnAccountDial);
    if (full)
        ras_.connection().DeletePhonebook();
    autodialstatus.start();
    if (full) {
        dialupcheck.stop();
        dialupstatus.stop();
        Q_EMIT dialDecided();
    }
}

void VpnEngine::failureBlock() {
    // 1.
    panel_.setStatuslabel(DialErrorText(ras_.connection().ConnectState));
    panel_.setStatusDetail(ras_.connection().DialerMessages);
    // 2.
    removeRoutes();
    // 3.
    VpnConnected = 0;
    IdleControls();
    ras_.trafficMeter().ResetPerfStats();
    ReleaseDial();
    // 4.
    rast12.stop();
    Q_EMIT connectionDown();
    dialupcheck.stop();
    dialupstatus.stop();
    Q_EMIT dialDecided();
    // 5.
    Q_EMIT dialFailed();
}

void VpnEngine::dialupstatusTimer() {
    RasConnection& connection = ras_.connection();
    if (connection.GetMessText() == u"Connected/Online" ||
        connection.ConnectState == RasStateConnected) {
        connectedBlock(true);
        return;
    }
    panel_.setStatuslabelColor(StatusPanel::Red);
    if (isFailure(connection.ConnectState))
        failureBlock();
}

void VpnEngine::dialupcheckTimer() {
    RasConnection& connection = ras_.connection();
    connection.CurrentStatusEx(DialHandle);
    ras_.trafficMeter().PerfRasConn[1] = DialHandle;
    if (connection.ConnectState == RasStateConnected) {
        // The next tick of dialupstatus runs the whole connected block.
        connectedBlock(false);
        connection.DeletePhonebook();
        dialupcheck.stop();
        Q_EMIT dialDecided();
        return;
    }
    // Still undecided (or failed) after 14 seconds.
    VpnConnected = 0;
    panel_.setStatuslabelRed(Tr("Unable to connect, please replace the other line retry",
                                "不能连接，请更换其它线路再试"));
    panel_.setStatusDetail(connection.DialerMessages);
    removeRoutes();
    IdleControls();
    ReleaseDial();
    rast12.stop();
    Q_EMIT connectionDown();
    connection.DeletePhonebook();
    Q_EMIT dialFailed();
    dialupcheck.stop();
    Q_EMIT dialDecided();
}

void VpnEngine::Timer2Timer() {
    if (ras_.connection().GetMessText() != u"Connected/Online")
        return;
    panel_.setStatuslabel(Tr("Connected", "连接成功"));
    StatusBar1Panel0 = Tr("Connected", "服务器连接成功");
    if (Advanced().MinimizeOnConnect == u"2")
        Q_EMIT minimizeToTrayRequested();
    const QString caption = ApplicationTitle();
    Q_EMIT trayHintChanged(caption);
    const SessionState& session = Session();
    const QString answer =
        UiLanguage == 3 ? ToTraditional(session.LoginAnswer) : session.LoginAnswer;
    Prompts().balloon(caption,
                      Tr("UserName:", "用户名:") + session.LoginUser + QLatin1Char('\n') + answer);
    Timer2.stop();

    // The batch speed test would compete with the new tunnel: it ends, running or not.
    Q_EMIT connectionAnnounced();
}

void VpnEngine::rast12Timer() {
    RasConnection& connection = ras_.connection();
    RasTrafficMeter& meter = ras_.trafficMeter();
    meter.PerfRasConn[1] = DialHandle;
    if (connection.ConnectState != RasStateConnected)
        return;
    meter.GetPerfStats();
    const qint64 online = ConnectStartTime.isValid() ? ConnectStartTime.secsTo(now()) : 0;
    const QString text = TrafficText(meter.PerfXmitCur[0], meter.PerfRecvCur[0], online);
    StatusBar1Panel1 = text;
    panel_.setDatalabel(text);
    panel_.setDatalabelColor(StatusPanel::Red);
    panel_.setStatuslabelColor(StatusPanel::Red);
    panel_.setLinelabelColor(StatusPanel::Red);
}

} // namespace kvt
