#include "vpn/vpn_engine.h"

#include "common/control_states.h"
#include "common/pump_wait.h"
#include "common/shared_flags.h"
#include "common/text_choice.h"
#include "netcfg/network_configuration.h"
#include "vpn/status_panel.h"

namespace kvt {

namespace {

void setUp(QTimer& timer, const char* name, int intervalMs) {
    timer.setObjectName(QString::fromLatin1(name));
    timer.setInterval(intervalMs);
}

} // namespace

VpnEngine::VpnEngine(ControlStates& controls, StatusPanel& panel, LineChooser& lines,
                     RemoteAccess& remoteAccess, NetworkConfiguration& network, QObject* parent)
    : QObject(parent), controls_(controls), panel_(panel), lines_(lines), ras_(remoteAccess),
      network_(network) {
    setUp(dialupstatus, "dialupstatus", 1000);
    setUp(dialupcheck, "dialupcheck", 14000);
    setUp(Timer2, "Timer2", 1000);
    setUp(rast12, "rast12", 4000);
    setUp(autodialstatus, "autodialstatus", 20000);
    pumpWait = [](int ms) {
        PumpWait(ms);
    };
    now = [] {
        return QDateTime::currentDateTime();
    };
    connect(&dialupstatus, &QTimer::timeout, this, &VpnEngine::dialupstatusTimer);
    connect(&dialupcheck, &QTimer::timeout, this, &VpnEngine::dialupcheckTimer);
    connect(&Timer2, &QTimer::timeout, this, &VpnEngine::Timer2Timer);
    connect(&rast12, &QTimer::timeout, this, &VpnEngine::rast12Timer);
    connect(&autodialstatus, &QTimer::timeout, this, &VpnEngine::autodialstatusTimer);
}

VpnEngine::~VpnEngine() = default;

void VpnEngine::rb_pptpClick() {
    rb_pptp = true;
    panel_.setProtocollabel(Tr("Protocol: Mode one", "模式: 模式一"));
}

void VpnEngine::rb_lp2pClick() {
    rb_pptp = false;
    panel_.setProtocollabel(Tr("Protocol: Mode two", "模式: 模式二"));
}

void VpnEngine::ConnectingControls() {
    for (const char* control :
         {"IPAddrTxt", "AreaTxt2", "routetype", "sCheckBox1", "btn_conn", "rb_pptp", "rb_lp2p",
          "cesu", "btn_speed", "vt1", "linenametxt", "linenamesearch"})
        controls_.setEnabled(QLatin1String(control), false);
    controls_.setEnabled(QStringLiteral("btn_disconn"), true);
}

void VpnEngine::IdleControls() {
    controls_.setEnabled(QStringLiteral("btn_speed"), true);
    controls_.setEnabled(QStringLiteral("vt1"), true);
    rast12.stop();
    Q_EMIT connectionDown();
    VpnConnected = 0;
    for (const char* control : {"IPAddrTxt", "AreaTxt2", "routetype", "sCheckBox1", "btn_conn"})
        controls_.setEnabled(QLatin1String(control), true);
    controls_.setEnabled(QStringLiteral("btn_disconn"), false);
    for (const char* control : {"rb_pptp", "rb_lp2p", "cesu", "linenametxt", "linenamesearch"})
        controls_.setEnabled(QLatin1String(control), true);
    VpnConnected = 0;
}

void VpnEngine::removeRoutes() {
    if (RoutesAdded != 1)
        return;
    try {
        network_.delrouterlist();
    } catch (...) {
    }
    RoutesAdded = 0;
}

} // namespace kvt
