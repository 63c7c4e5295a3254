#include "app/client_engines.h"

#include "app/leak_protection.h"
#include "backend/login_engine.h"
#include "backend/session_state.h"
#include "common/text_choice.h"
#include "lines/line_catalogue.h"
#include "netcfg/machine_network_configuration.h"
#include "rotation/line_change.h"
#include "rotation/status_report.h"
#include "speedtest/batch_speed_tester.h"
#include "speedtest/single_speed_tester.h"
#include "vpn/vpn_engine.h"

namespace kvt {

ClientEngines::ClientEngines(QObject* parent) : ClientEngines(nullptr, parent) {}

ClientEngines::ClientEngines(std::unique_ptr<GlobalHotKey> hotKeys, QObject* parent)
    : QObject(parent), mainWindow(lines, panel), hotKey(std::move(hotKeys)) {
    connect(&mainWindow, &MainWindowEngine::hotKeyRemovalRequested, &hotKey,
            &HotKeyRegistration::RemoveHotKey);
    connect(&lines, &LineChooser::lineChosen, &panel,
            [this](const QString& lineName) { panel.setLinelabel(LineLabelText(lineName)); });
    connect(&accountChecks, &AccountChecks::statusTextRequested, &panel,
            &StatusPanel::setStatuslabel);
}

ClientEngines::~ClientEngines() {
    // A block this run holds is lifted while the connection it follows still exists.
    leakProtection_.reset();
    // The speed tests and the connection before the state they read.
    singleSpeedTester_.reset();
    batchSpeedTester_.reset();
    mainWindow.setConnection(nullptr, nullptr, nullptr);
    // The line change and the status report drive the connection.
    lineChange_.reset();
    statusReport_.reset();
    vpn_.reset();
}

std::unique_ptr<LoginEngine> ClientEngines::makeLoginEngine() {
    auto login = std::make_unique<LoginEngine>();
    connect(login.get(), &LoginEngine::languageApplied, &mainWindow,
            &MainWindowEngine::applyLanguageTexts);
    connect(login.get(), &LoginEngine::newerVersionFound, &accountChecks,
            &AccountChecks::newerVersionFound);
    connect(login.get(), &LoginEngine::signedIn, &panel, [this] {
        const SessionState& s = Session();
        panel.setUserlabel(UserLabelText(s.LoginUser, s.LoginAnswer));
        panel.setStatuslabel(Tr("Disconnected", "未连接"));
        panel.setLocaliplabel(LocalIpLabelText(s.ClientAddress));
    });
    connect(login.get(), &LoginEngine::serverListDownloaded, this,
            [](const QString& document) { ReplaceLineCatalogue(document); });
    return login;
}

void ClientEngines::createConnection(RemoteAccess& remoteAccess, NetworkConfiguration& network) {
    vpn_ = std::make_unique<VpnEngine>(controls, panel, lines, remoteAccess, network);
    lineChange_ = std::make_unique<LineChange>(*vpn_, lines, panel);
    statusReport_ = std::make_unique<StatusReport>(*vpn_, panel);
    VpnEngine* vpn = vpn_.get();
    LineChange* change = lineChange_.get();
    StatusReport* report = statusReport_.get();

    connect(vpn, &VpnEngine::dialStarted, change, &LineChange::dialStarted);
    connect(vpn, &VpnEngine::dialFailed, change, &LineChange::dialFailed);
    connect(vpn, &VpnEngine::disconnected, change, &LineChange::disconnected);
    // Once the close sequence has begun no change may dial.
    connect(&mainWindow, &MainWindowEngine::closeStarted, change, &LineChange::closing);
    connect(vpn, &VpnEngine::connectionUp, report, &StatusReport::connectionUp);
    connect(vpn, &VpnEngine::connectionUp, &accountChecks, &AccountChecks::connectionUp);
    connect(vpn, &VpnEngine::connectionDown, report, &StatusReport::connectionDown);
    connect(vpn, &VpnEngine::connectionDown, &accountChecks, &AccountChecks::connectionDown);
    connect(vpn, &VpnEngine::dialDecided, &accountChecks, &AccountChecks::dialDecided);
    // An account the expiry check finds unusable ends the connection as the user's disconnect
    // button does.
    connect(&accountChecks, &AccountChecks::connectionEndRequested, vpn,
            &VpnEngine::btn_disconnClick);
    mainWindow.setConnection(vpn, &network, &remoteAccess);
    if (batchSpeedTester_)
        connect(vpn, &VpnEngine::connectionAnnounced, batchSpeedTester_.get(),
                &BatchSpeedTester::stopBatchTest);
    connectLeakProtection();
}

void ClientEngines::createLeakProtection(TrafficBlocker& blocker) {
    leakProtection_ = std::make_unique<LeakProtection>(blocker, controls);
    LeakProtection* protection = leakProtection_.get();
    connect(protection, &LeakProtection::noteChanged, &panel, &StatusPanel::setTrafficNote);
    connect(&mainWindow, &MainWindowEngine::closeStarted, protection, &LeakProtection::closing);
    connectLeakProtection();
}

void ClientEngines::connectLeakProtection() {
    LeakProtection* protection = leakProtection_.get();
    VpnEngine* vpn = vpn_.get();
    if (!protection || !vpn)
        return;
    connect(vpn, &VpnEngine::connectStarting, protection, &LeakProtection::connectStarting);
    connect(vpn, &VpnEngine::connectionUp, protection, &LeakProtection::connectionUp);
    connect(vpn, &VpnEngine::connectionDown, protection, &LeakProtection::connectionDown);
    // A refused status report and an account the expiry check ends run the same disconnect.
    connect(vpn, &VpnEngine::userDisconnected, protection, &LeakProtection::userDisconnected);
    protection->tunnelInterface = [vpn] {
        RasConnection& connection = vpn->remoteAccess().connection();
        return connection.GetProtocolEx(vpn->DialHandle) == 0
                   ? InterfaceWithAddress(connection.ClientIP)
                   : QString();
    };
}

void ClientEngines::createSpeedTests(std::shared_ptr<IcmpEcho> batchEcho,
                                     std::shared_ptr<IcmpEcho> singleEcho) {
    batchSpeedTester_ = std::make_unique<BatchSpeedTester>(lines, controls, std::move(batchEcho));
    singleSpeedTester_ =
        std::make_unique<SingleSpeedTester>(lines, controls, std::move(singleEcho));
    // A connection that is announced ends a running batch test.
    if (vpn_)
        connect(vpn_.get(), &VpnEngine::connectionAnnounced, batchSpeedTester_.get(),
                &BatchSpeedTester::stopBatchTest);
}

void ConnectMachineNetwork(MachineNetworkConfiguration& network, VpnEngine& vpn) {
    network.directRouteAddress = [] {
        return Session().DirectRouteAddress;
    };
    network.clientAddress = [&vpn] {
        RasConnection& connection = vpn.remoteAccess().connection();
        return connection.GetProtocolEx(vpn.DialHandle) == 0 ? connection.ClientIP : QString();
    };
}

QList<QTimer*> ClientEngines::timers() {
    QList<QTimer*> all{&mainWindow.mainshow};
    if (batchSpeedTester_)
        all << &batchSpeedTester_->Timer1;
    if (vpn_)
        all << &vpn_->Timer2 << &vpn_->rast12 << &vpn_->dialupstatus << &vpn_->dialupcheck
            << &vpn_->autodialstatus;
    if (statusReport_)
        all << &statusReport_->statuscheck;
    if (lineChange_)
        all << &lineChange_->autochangeline << &lineChange_->onechangetime;
    all << &accountChecks.datecheck << &accountChecks.vercheck;
    return all;
}

} // namespace kvt
