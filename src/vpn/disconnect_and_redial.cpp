// The disconnect procedures and the watchdog that redials a dropped connection.

#include "common/advanced_settings.h"
#include "common/shared_flags.h"
#include "common/text_choice.h"
#include "common/user_prompts.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_engine.h"

namespace kvt {

namespace {

constexpr int RedialLimit = 200;

} // namespace

void VpnEngine::btn_disconnClick() {
    disconnectProcedure(false);
    Q_EMIT userDisconnected();
}

void VpnEngine::btn_disconn2Click() {
    disconnectProcedure(true);
}

void VpnEngine::disconnectProcedure(bool rotation) {
    panel_.setStatuslabel(Tr("disconnecting....", "正在断开"));
    IdleControls();
    // The rotation removes the routes first, before anything else changes.
    if (rotation)
        removeRoutes();
    StatusBar1Panel0 = Tr("Disconnected", "连接已断开");
    panel_.setStatuslabel(Tr("Disconected", "连接已经断开"));
    panel_.setLinelabelColor(StatusPanel::Blue);
    panel_.setDatalabelColor(StatusPanel::Blue);
    if (!rotation)
        removeRoutes();
    IdleControls();
    ras_.trafficMeter().ResetPerfStats();
    dialupcheck.stop();
    autodialstatus.stop();
    ReleaseDial();
    Q_EMIT disconnected(rotation);
}

void VpnEngine::autodialstatusTimer() {
    RasConnection& connection = ras_.connection();
    connection.CurrentStatusEx(DialHandle);
    ras_.trafficMeter().PerfRasConn[1] = DialHandle;
    if (connection.ConnectState != RasStateDisconnected)
        return; // up, or no connection at all (a handle of 0 reads as 601)

    VpnConnected = 0;
    panel_.setStatuslabelRed(Tr("Disconnected", "已断开连接"));
    // Why the link went down ("LCP terminated by peer", "No response to 4 echo-requests").
    panel_.setStatusDetail(connection.DialerMessages);
    Prompts().balloon(Tr("Status Info", "断开提示"), Tr("vpn is disconnected", "已经断开连接"));
    removeRoutes();
    IdleControls();
    ReleaseDial();
    rast12.stop();
    Q_EMIT connectionDown();
    dialupcheck.stop();
    Q_EMIT dialDecided();

    const AdvancedSettings& settings = Advanced();
    if (settings.AutoRedialEnabled == u"2") {
        try {
            btn_connClick();
            ++RedialCount;
        } catch (...) {
        }
        if (!settings.AutoRedialSeconds.isEmpty()) {
            // A text that is not a positive number leaves the interval as it is.
            const std::optional<int> seconds = SettingSeconds(settings.AutoRedialSeconds);
            if (seconds && *seconds > 0)
                autodialstatus.setInterval(*seconds * 1000);
        }
    }
    if (RedialCount >= RedialLimit)
        autodialstatus.stop();
}

} // namespace kvt
