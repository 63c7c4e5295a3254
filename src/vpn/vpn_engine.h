#pragma once

#include "vpn/remote_access.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace kvt {

class ControlStates;
class LineChooser;
class NetworkConfiguration;
class StatusPanel;

// The connection of the main window: the connect procedure of both tunnel modes, the monitor
// that decides a dial's success or failure and shows traffic, the disconnect procedures and
// the redial watchdog, with their timers. It dials the line selected in the line chooser
// through one remote-access service, writes the status panel and the control states, and
// tells the other subsystems what happened to the connection through its signals.
class VpnEngine : public QObject {
    Q_OBJECT
public:
    VpnEngine(ControlStates& controls, StatusPanel& panel, LineChooser& lines,
              RemoteAccess& remoteAccess, NetworkConfiguration& network, QObject* parent = nullptr);
    ~VpnEngine() override;

    // --- Timers of the monitor and the watchdog, all stopped at start ---
    QTimer dialupstatus;   // 1000 ms, decides the dial
    QTimer dialupcheck;    // 14000 ms, gives up on an undecided dial
    QTimer Timer2;         // 1000 ms, announces the connection
    QTimer rast12;         // 4000 ms, traffic and online time
    QTimer autodialstatus; // 20000 ms, redial watchdog

    // --- What the window sets from its controls ---
    bool rb_pptp = true;    // mode one (PPTP) checked; false: rb_lp2p (mode two, L2TP)
    bool sCheckBox1 = true; // "增强加密": 128-bit encryption in mode one
    // The route type selector: its item index and text (one entry, index 0, at start).
    int routetypeItemIndex = 0;
    QString routetypeText = QStringLiteral("全局加速");

    // --- Connection state ---
    RasHandle DialHandle = 0;
    QString DialEntryName;
    QString DialServerAddress;
    QString DialUniqueId;
    QDateTime ConnectStartTime;
    QString LineMarkNum;
    QString LineQueryCheckcode;
    int OwnAccountDial = 0;
    int RedialCount = 0; // automatic redials of the run; never reset

    // --- The hidden status bar's two panels ---
    QString StatusBar1Panel0;
    QString StatusBar1Panel1;

    // --- Handlers ---
    // The connect button `btn_conn`, the line list's menu item "启用连接" and the redial.
    void btn_connClick();
    // The rotation's connect: the same, without starting the automatic line change.
    void btn_conn2Click();
    // The disconnect button `btn_disconn`; also the tray menu's exit while connected, a refused
    // status report and an account the expiry check ends: the user's own disconnect. A connect
    // that gives up before its dial runs the same procedure without being one.
    void btn_disconnClick();
    // The rotation's disconnect: leaves the automatic line change running.
    void btn_disconn2Click();
    // Hangs up what an earlier dial left running and deletes its entry.
    void ReleaseDial();
    // DialServerAddress := the server address of the connection's phonebook entry, when the
    // entry can be read; otherwise it keeps its value.
    void refreshDialServerAddress();
    // The mode radio buttons: they only relabel `protocollabel`.
    void rb_pptpClick();
    void rb_lp2pClick();

    void ConnectingControls();
    void IdleControls();

    // Timer ticks (connected to the timers above; tests call them directly).
    void dialupstatusTimer();
    void dialupcheckTimer();
    void Timer2Timer();
    void rast12Timer();
    void autodialstatusTimer();

    // Waits while the event loop runs; PumpWait unless a test replaces it.
    std::function<void(int ms)> pumpWait;
    // The local time; the clock unless a test replaces it.
    std::function<QDateTime()> now;

    RemoteAccess& remoteAccess() { return ras_; }

Q_SIGNALS:
    // A connect begins with a line chosen, before anything is dialled; `userConnect` when the
    // user (not the rotation) connects.
    void connectStarting(bool userConnect);
    // The user's own disconnect (btn_disconnClick) has ended the connection.
    void userDisconnected();
    // A dial was started; `userConnect` when the user (not the rotation) connected.
    void dialStarted(bool userConnect);
    // The connection is up; `ownAccountDial` 1 when the user's own account dialled it.
    void connectionUp(int ownAccountDial);
    // The connection ended, failed or went back to idle: its periodic reports stop.
    void connectionDown();
    // A dial failed or stayed undecided (the automatic line change dials the next line).
    void dialFailed();
    // A dial's outcome was decided, either way.
    void dialDecided();
    // The connection was hung up by a disconnect; `rotation` for the line change's own.
    void disconnected(bool rotation);
    // The connection was announced to the user; a running batch speed test must end.
    void connectionAnnounced();
    // The window is to minimise to the tray (the user asked for it after connecting).
    void minimizeToTrayRequested();
    // The tray icon's hint is to show this text.
    void trayHintChanged(const QString& hint);

private:
    void connectProcedure(bool userConnect);
    bool chooseAccount();
    bool predialQuery();
    void dialStartFailed(int error, const QString& serviceText);
    void disconnectProcedure(bool rotation);
    void connectedBlock(bool full);
    void failureBlock();
    void removeRoutes();

    ControlStates& controls_;
    StatusPanel& panel_;
    LineChooser& lines_;
    RemoteAccess& ras_;
    NetworkConfiguration& network_;
};

} // namespace kvt
