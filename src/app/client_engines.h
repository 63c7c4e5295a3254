#pragma once

#include "app/hot_key_registration.h"
#include "app/main_window_engine.h"
#include "backend/account_checks.h"
#include "common/control_states.h"
#include "lines/line_chooser.h"
#include "netcfg/dns_actions.h"
#include "speedtest/icmp_echo.h"
#include "vpn/status_panel.h"

#include <QList>
#include <QObject>

#include <memory>

class QTimer;

namespace kvt {

class BatchSpeedTester;
class MachineNetworkConfiguration;
class LeakProtection;
class LineChange;
class LoginEngine;
class GlobalHotKey;
class NetworkConfiguration;
class RemoteAccess;
class SingleSpeedTester;
class StatusReport;
class TrafficBlocker;
class VpnEngine;

// The engines behind the main window, made and wired together in one place: the control
// states, the status panel, the area and line choice, the account checks and the main
// window's own behaviour exist from the start; the connection with its line change and status
// report, and the speed tests, are added after a successful login. The windows show these
// engines and forward their events to them; tests drive them without windows.
class ClientEngines : public QObject {
    Q_OBJECT
public:
    explicit ClientEngines(QObject* parent = nullptr);
    // With the desktop's hot keys for the line-change hot key (none: keys that never register).
    explicit ClientEngines(std::unique_ptr<GlobalHotKey> hotKeys, QObject* parent = nullptr);
    ~ClientEngines() override;

    ControlStates controls;
    StatusPanel panel;
    LineChooser lines;
    AccountChecks accountChecks;
    MainWindowEngine mainWindow;
    // The line-change hot key; released by the main window's close.
    HotKeyRegistration hotKey;

    // What the settings dialog's DNS choice changes; changes nothing until set.
    DnsActions& dnsActions() const { return *dns_; }
    // Not owned; it must outlive this object. Null puts the do-nothing actions back.
    void setDnsActions(DnsActions* actions) { dns_ = actions ? actions : &noDns_; }

    // A login engine whose outcome reaches the main window: its language, the status panel's
    // account line, the version reminder and the downloaded server list.
    std::unique_ptr<LoginEngine> makeLoginEngine();

    // The connection over this remote-access service and network configuration (neither is
    // owned; both outlive this object), with the line change and the status report it drives.
    void createConnection(RemoteAccess& remoteAccess, NetworkConfiguration& network);
    // The leak protection over this blocker (not owned; it outlives this object): the IPv6
    // block and the kill switch, following the connection whether that is made before or
    // after, its note on the status panel.
    void createLeakProtection(TrafficBlocker& blocker);
    // The batch and single speed tests, each measuring with its own echo.
    void createSpeedTests(std::shared_ptr<IcmpEcho> batchEcho = MakeSystemIcmpEcho(),
                          std::shared_ptr<IcmpEcho> singleEcho = MakeSystemIcmpEcho());

    // Null until created.
    VpnEngine* vpn() const { return vpn_.get(); }
    LineChange* lineChange() const { return lineChange_.get(); }
    StatusReport* statusReport() const { return statusReport_.get(); }
    LeakProtection* leakProtection() const { return leakProtection_.get(); }
    BatchSpeedTester* batchSpeedTester() const { return batchSpeedTester_.get(); }
    SingleSpeedTester* singleSpeedTester() const { return singleSpeedTester_.get(); }

    // Every timer of the main window that exists so far, each owned by its subsystem.
    QList<QTimer*> timers();

private:
    void connectLeakProtection();

    NoDnsActions noDns_;
    DnsActions* dns_ = &noDns_;
    std::unique_ptr<VpnEngine> vpn_;
    std::unique_ptr<LineChange> lineChange_;
    std::unique_ptr<StatusReport> statusReport_;
    std::unique_ptr<LeakProtection> leakProtection_;
    std::unique_ptr<BatchSpeedTester> batchSpeedTester_;
    std::unique_ptr<SingleSpeedTester> singleSpeedTester_;
};

// Gives the machine's network configuration what it reads from other subsystems: the session's
// direct-route address and the address of the connection's tunnel.
void ConnectMachineNetwork(MachineNetworkConfiguration& network, VpnEngine& vpn);

} // namespace kvt
