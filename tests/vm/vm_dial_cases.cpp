// The dial cases of tests/vm/run, run inside the virtual machine as root in the client's
// network namespace, with real pppd, pptp and xl2tpd dialling the pptpd, xl2tpd and kvt-server
// of the server's namespace. The connection engine runs as the main window drives it: the
// window's timers fire on the event loop, and the clicks are the window's handlers.
//
// Prints one line per case: CASE <name> PASS|FAIL|SKIP <seconds> <detail>.
//
//   vm_dial_cases <server address> <backend main host:port> <backend fallback host:port>

#include "app/client_engines.h"
#include "backend/endpoints.h"
#include "backend/login_engine.h"
#include "backend/session_state.h"
#include "common/advanced_settings.h"
#include "common/shared_flags.h"
#include "common/ui_language.h"
#include "common/user_prompts.h"
#include "lines/line_catalogue.h"
#include "netcfg/network_configuration.h"
#include "scrambler.h"
#include "signed_in_session.h"
#include "vpn/linux/pppd_config.h"
#include "vpn/linux/pppd_remote_access.h"
#include "vpn/vpn_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace kvt;

namespace {

QString serverAddress;
int failures = 0;

// Routes are not this program's concern: the tunnel's default route is pppd's.
class NoRoutes final : public NetworkConfiguration {
public:
    void addrouterlist() override {}
    void delrouterlist() override {}
};

// Runs the event loop until `done` holds or `seconds` pass.
bool waitFor(const std::function<bool()>& done, int seconds) {
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct CaseFailed {
    QString detail;
};

void check(bool ok, const QString& what) {
    if (!ok)
        throw CaseFailed{what};
}

// Cases that talk to the backend set its address themselves.
void signInAs(const QString& user, const QString& password) {
    test::SignInAs(user, password, QStringLiteral("127.0.0.1:9"));
}

QString catalogueLine(const char* name, const QString& address, const char* mark) {
    return QString::fromUtf8(name) + QLatin1Char('=') +
           QString::fromStdString(server::scrambleShort(address.toStdString())) +
           QStringLiteral(",45%,0,") + QLatin1String(mark) + QStringLiteral(",0\n");
}

// Own lines (mark 1: the login account dials without a pre-dial query).
QString ownCatalogue() {
    QString text = QStringLiteral("[VM]\n");
    text += catalogueLine("server", serverAddress, "1");
    text += catalogueLine("refused", QStringLiteral("127.0.0.1"), "1");
    return text;
}

// The network namespace of a process ("net:[inode]"); empty when it is gone.
QByteArray namespaceOf(const QByteArray& pid) {
    char target[64] = {};
    const ssize_t n =
        ::readlink(("/proc/" + pid + "/ns/net").constData(), target, sizeof target - 1);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

// Processes named `comm` in this program's network namespace: the client's namespace holds
// only this program and what it starts, the server's pppd, pptpd and xl2tpd live in the other.
// (Command lines do not tell them apart: pptp rewrites its own.)
QList<qint64> processes(const QByteArray& comm) {
    const QByteArray ownNamespace = namespaceOf(QByteArrayLiteral("self"));
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile c(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!c.open(QIODevice::ReadOnly) || c.readAll().trimmed() != comm)
            continue;
        if (namespaceOf(QByteArray::number(pid)) == ownNamespace)
            found << pid;
    }
    return found;
}

// Names of the processes in this program's network namespace.
QStringList processNames() {
    const QByteArray ownNamespace = namespaceOf(QByteArrayLiteral("self"));
    QStringList names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile c(QStringLiteral("/proc/%1/comm").arg(entry));
        if (entry.toLongLong() > 0 && namespaceOf(entry.toLatin1()) == ownNamespace &&
            c.open(QIODevice::ReadOnly))
            names << QString::fromLatin1(c.readAll().trimmed());
    }
    return names;
}

// "name(pid ppid pgrp state)" of every process in this program's namespace but this program:
// enough to tell an orphan from a zombie and whose group it was in.
QString processDetails() {
    const QByteArray ownNamespace = namespaceOf(QByteArrayLiteral("self"));
    const QString self = QString::number(QCoreApplication::applicationPid());
    QStringList details;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (entry.toLongLong() <= 0 || entry == self ||
            namespaceOf(entry.toLatin1()) != ownNamespace)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (close < 0 || rest.size() < 3)
            continue;
        details << QStringLiteral("%1(%2 ppid %3 pgrp %4 %5)")
                       .arg(QString::fromLatin1(
                                text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1)),
                            entry, QString::fromLatin1(rest[1]), QString::fromLatin1(rest[2]),
                            QString::fromLatin1(rest[0]));
    }
    return details.join(QLatin1Char(' '));
}

// No process of a dial is left in this program's namespace.
bool quiet() {
    return processNames() == QStringList{QStringLiteral("vm_dial_cases")};
}

// Processes named `comm` in every namespace.
QList<qint64> allProcesses(const QByteArray& comm) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile c(QStringLiteral("/proc/%1/comm").arg(pid));
        if (number && c.open(QIODevice::ReadOnly) && c.readAll().trimmed() == comm)
            found << pid;
    }
    return found;
}

QStringList pppInterfaces() {
    return QDir(QStringLiteral("/sys/class/net"))
        .entryList({QStringLiteral("ppp*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
}

bool ping(const QString& address) {
    QProcess p;
    p.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("3"),
                                     QStringLiteral("-W"), QStringLiteral("5"), address});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The window layer's message boxes and balloons, on standard error and kept for the report.
class LoggedPrompts final : public UserPrompts {
public:
    void message(const QString& text, Icon) override { note(QStringLiteral("message: ") + text); }
    bool question(const QString& text) override {
        note(QStringLiteral("question: ") + text);
        return false;
    }
    void balloon(const QString& title, const QString& text) override {
        note(QStringLiteral("balloon: ") + title + QStringLiteral(" | ") + text);
    }
    void focus(const QString&) override {}
    void openUrl(const QString&) override {}
    QString last;

private:
    void note(const QString& text) {
        last = text;
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
};
LoggedPrompts prompts;

class Client {
public:
    Client() {
        // Each case starts with the settings of a new process.
        ResetAdvancedSettings();
        config = PppdConfig::fromEnvironment();
        ras = std::make_unique<PppdRemoteAccess>(config);
        engines = std::make_unique<ClientEngines>();
        engines->mainWindow.exitProcess = [](int) {
        };
        engines->createConnection(*ras, network);
        vpn = engines->vpn();
    }
    ~Client() {
        engines.reset();
        ras.reset();
    }

    void showArea(const QString& area) {
        engines->lines.AreaTxt2 = CurrentLineCatalogue().areas();
        engines->lines.AreaTxt2Index = int(engines->lines.AreaTxt2.indexOf(area));
        check(engines->lines.AreaTxt2Index >= 0, QStringLiteral("no area ") + area);
        engines->lines.AreaTxt2Change();
    }
    void selectLine(const QString& name) {
        engines->lines.IPAddrTxtIndex = int(engines->lines.IPAddrTxt.indexOf(name));
        check(engines->lines.IPAddrTxtIndex >= 0, QStringLiteral("no line ") + name);
    }
    QString interfaceName() { return ras->dialer().interfaceName(vpn->DialHandle); }

    // Waits for the monitor to decide the dial: connected, or a failure text.
    bool waitConnected(int seconds = 90) {
        return waitFor(
                   [this] { return VpnConnected == 1 || engines->controls.isEnabled("btn_conn"); },
                   seconds) &&
               VpnConnected == 1;
    }
    void connectLine(const QString& name) {
        selectLine(name);
        vpn->btn_connClick();
        check(vpn->DialHandle != 0, QStringLiteral("no dial started: ") +
                                        engines->panel.statuslabel() + QStringLiteral(" / ") +
                                        prompts.last);
        QElapsedTimer waited;
        waited.start();
        check(waitConnected(), QStringLiteral("not connected after %1 s: ")
                                       .arg(double(waited.elapsed()) / 1000.0, 0, 'f', 1) +
                                   engines->panel.statuslabel() + QStringLiteral(" / ") +
                                   connection().StatusStr + QStringLiteral(" / ") + dialDetails());
    }
    RasConnection& connection() { return ras->connection(); }
    // What the monitor saw of the dial, for a failure's report.
    QString dialDetails() {
        return QStringLiteral("handle %1 running %2 state %3 btn_conn %4 dialupstatus %5 "
                              "dialupcheck %6 processes %7")
            .arg(vpn->DialHandle)
            .arg(ras->dialer().isRunning(vpn->DialHandle))
            .arg(ras->dialer().state(vpn->DialHandle))
            .arg(engines->controls.isEnabled("btn_conn"))
            .arg(vpn->dialupstatus.isActive())
            .arg(vpn->dialupcheck.isActive())
            .arg(processDetails());
    }

    // Nothing of a dial is left: no pppd, pptp or xl2tpd of ours, no entry, no run folder
    // content, no PPP interface.
    void verifyNothingLeft(const char* when) {
        const QString w = QLatin1String(when) + QStringLiteral(": ");
        // The client's namespace holds this program and what it starts; after a dial nothing
        // but this program may be left.
        check(waitFor([&] { return quiet() && pppInterfaces().isEmpty(); }, 30),
              w + QStringLiteral("left behind: processes %1, interfaces %2")
                      .arg(processDetails(), pppInterfaces().join(QLatin1Char(','))));
        const QStringList entries = QDir(config.peersDir).entryList(QDir::Files);
        check(entries.isEmpty(), w + QStringLiteral("entries left: ") + entries.join(' '));
        const QStringList runs =
            QDir(config.runDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        check(runs.isEmpty(), w + QStringLiteral("run folder left: ") + runs.join(' '));
    }

    // The connected state: status texts, an address, a ping through the tunnel, counters.
    QString verifyConnected(const QString& peer) {
        check(engines->panel.statuslabel() == QStringLiteral("连接成功"),
              QStringLiteral("status ") + engines->panel.statuslabel());
        check(vpn->StatusBar1Panel0 == QStringLiteral("服务器连接成功"),
              QStringLiteral("panel ") + vpn->StatusBar1Panel0);
        check(int(connection().ConnectState) == RasStateConnected, QStringLiteral("state"));
        const QString address = ras->dialer().localAddress(vpn->DialHandle);
        check(!address.isEmpty(), QStringLiteral("no tunnel address"));
        check(QDir(config.peersDir).entryList(QDir::Files).isEmpty(),
              QStringLiteral("entry kept after connect"));
        RasTrafficMeter& meter = ras->trafficMeter();
        meter.PerfRasConn[1] = vpn->DialHandle;
        meter.GetPerfStats();
        const quint32 sent = meter.PerfXmitCur[0];
        const quint32 received = meter.PerfRecvCur[0];
        check(ping(peer), QStringLiteral("no ping through the tunnel to ") + peer);
        meter.GetPerfStats();
        check(meter.PerfXmitCur[0] > sent && meter.PerfRecvCur[0] > received,
              QStringLiteral("counters did not rise: %1->%2 %3->%4")
                  .arg(sent)
                  .arg(meter.PerfXmitCur[0])
                  .arg(received)
                  .arg(meter.PerfRecvCur[0]));
        // The traffic line of the status panel follows the counters.
        vpn->rast12Timer();
        return interfaceName() + QLatin1Char(' ') + address;
    }

    void disconnect() {
        vpn->btn_disconnClick();
        check(engines->panel.statuslabel() == QStringLiteral("连接已经断开"),
              QStringLiteral("after disconnect: ") + engines->panel.statuslabel());
        check(vpn->DialHandle == 0 && VpnConnected == 0, QStringLiteral("still connected"));
    }

    PppdConfig config;
    NoRoutes network;
    std::unique_ptr<PppdRemoteAccess> ras;
    std::unique_ptr<ClientEngines> engines;
    VpnEngine* vpn = nullptr;
};

void runCase(const QString& name, const std::function<QString()>& body) {
    QElapsedTimer timer;
    timer.start();
    QString outcome = QStringLiteral("PASS");
    QString detail;
    try {
        detail = body();
    } catch (const CaseFailed& f) {
        outcome = QStringLiteral("FAIL");
        detail = f.detail;
        ++failures;
    }
    VpnConnected = 0;
    // A failed case may leave a dial ending; the next case starts when both sides are quiet.
    waitFor([] { return allProcesses("pppd").isEmpty() && quiet(); }, 30);
    std::printf("CASE %s %s %.1f %s\n", qPrintable(name), qPrintable(outcome),
                double(timer.elapsed()) / 1000.0, detail.simplified().toUtf8().constData());
    std::fflush(stdout);
}

// A mode-one dial that must fail: the status shows `expected` (English texts) and nothing of
// the dial is left. Returns the status for the report.
QString failedDial(const QString& password, const QString& line, const QString& expected,
                   const QString& ifConnected) {
    signInAs(QStringLiteral("demo"), password);
    ReplaceLineCatalogue(ownCatalogue());
    UiLanguage = 2;
    Client c;
    c.showArea(QStringLiteral("VM"));
    c.selectLine(line);
    c.vpn->btn_connClick();
    const bool decided = c.waitConnected();
    UiLanguage = 0;
    check(!decided, ifConnected);
    check(c.engines->panel.statuslabel() == expected,
          QStringLiteral("status ") + c.engines->panel.statuslabel());
    c.verifyNothingLeft("after the failure");
    return c.engines->panel.statuslabel();
}

// One dial before the cases, outside the monitor's 14-second limit: the first pppd, pptp and
// server-side pppd of a fresh machine start from a cold disk cache under emulation, which on a
// slow host alone can take longer than that.
void warmUp() {
    QElapsedTimer timer;
    timer.start();
    signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    ReplaceLineCatalogue(ownCatalogue());
    {
        Client c;
        c.showArea(QStringLiteral("VM"));
        c.selectLine(QStringLiteral("server"));
        c.vpn->btn_connClick();
        c.vpn->dialupcheck.stop();
        const bool up = c.waitConnected();
        std::printf("WARM-UP dial %s after %.1f s\n", up ? "connected" : "failed",
                    double(timer.elapsed()) / 1000.0);
        std::fflush(stdout);
        c.vpn->btn_disconnClick();
    }
    VpnConnected = 0;
    waitFor([] { return allProcesses("pppd").isEmpty() && quiet(); }, 30);
}

const QString PptpPeer = QStringLiteral("192.168.77.1");
const QString L2tpPeer = QStringLiteral("192.168.78.1");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: vm_dial_cases SERVER MAIN-NODE FALLBACK-NODE\n");
        return 2;
    }
    serverAddress = args[1];
    const QString mainNode = args[2];
    const QString fallbackNode = args[3];
    UiLanguage = 0;
    InstallPrompts(&prompts);
    warmUp();

    runCase(QStringLiteral("mode-one-connect-disconnect"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        Client c;
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        const QString up = c.verifyConnected(PptpPeer);
        // pptp runs as its GRE gateway and its call manager.
        check(processes("pppd").size() == 1 && processes("pptpgw").size() == 1 &&
                  processes("pptpcm").size() == 1,
              QStringLiteral("the dial's processes while connected: ") + processDetails());
        std::fprintf(stderr, "connected: %s\n", qPrintable(processDetails()));
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        return up;
    });

    runCase(QStringLiteral("wrong-password"), [] {
        return failedDial(QStringLiteral("not-the-password"), QStringLiteral("server"),
                          QStringLiteral("Error:691 Username or password cannot be verified"),
                          QStringLiteral("connected with a wrong password"));
    });

    runCase(QStringLiteral("server-down"), [] {
        return failedDial(QStringLiteral("demo123"), QStringLiteral("refused"),
                          QStringLiteral("Error:800 May your network to limit or the line fault"),
                          QStringLiteral("connected to a closed port"));
    });

    runCase(QStringLiteral("server-pppd-killed-redial"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        Client c;
        Advanced().AutoRedialEnabled = QStringLiteral("2");
        Advanced().AutoRedialSeconds = QStringLiteral("5");
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        c.verifyConnected(PptpPeer);
        const RasHandle first = c.vpn->DialHandle;
        const QList<qint64> ours = processes("pppd");
        int killed = 0;
        for (const qint64 pid : allProcesses("pppd"))
            if (!ours.contains(pid) && ::kill(pid_t(pid), SIGKILL) == 0)
                ++killed;
        check(killed == 1, QStringLiteral("server pppd processes killed: %1").arg(killed));
        QElapsedTimer drop;
        drop.start();
        check(waitFor([&] { return !c.ras->dialer().isRunning(first); }, 90),
              QStringLiteral("the client's pppd did not notice the drop"));
        const qint64 noticed = drop.elapsed();
        // The watchdog (autodialstatus) redials on its own tick.
        check(waitFor([&] { return c.vpn->RedialCount == 1; }, 60),
              QStringLiteral("no redial; status ") + c.engines->panel.statuslabel());
        check(c.vpn->DialHandle != first, QStringLiteral("redial kept the old handle"));
        check(c.waitConnected(),
              QStringLiteral("redial did not connect: ") + c.engines->panel.statuslabel());
        const QString up = c.verifyConnected(PptpPeer);
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        return QStringLiteral("drop seen after %1 s, back up on %2")
            .arg(double(noticed) / 1000.0, 0, 'f', 1)
            .arg(up);
    });

    runCase(QStringLiteral("link-lost"), [] {
        // The client's only link goes down while connected: no hang-up reaches either side,
        // only pppd's echo requests go unanswered. The dial ends by pppd's own decision, and
        // nothing of it (pptp least of all, which nobody tells) may stay behind.
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        Client c;
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        c.verifyConnected(PptpPeer);
        const RasHandle handle = c.vpn->DialHandle;
        const auto setLink = [](const char* state) {
            return QProcess::execute(QStringLiteral("ip"),
                                     {QStringLiteral("link"), QStringLiteral("set"),
                                      QStringLiteral("veth-c"), QLatin1String(state)}) == 0;
        };
        check(setLink("down"), QStringLiteral("could not take the link down"));
        struct LinkBack {
            std::function<bool(const char*)> set;
            ~LinkBack() { set("up"); }
        } linkBack{setLink};
        QElapsedTimer lost;
        lost.start();
        check(waitFor([&] { return !c.ras->dialer().isRunning(handle); }, 120),
              QStringLiteral("pppd did not notice the lost link"));
        const qint64 noticed = lost.elapsed();
        check(waitFor([&] { return VpnConnected == 0; }, 60),
              QStringLiteral("the watchdog did not notice the lost link"));
        check(c.engines->panel.statuslabel() == QStringLiteral("已断开连接"),
              QStringLiteral("status ") + c.engines->panel.statuslabel());
        c.verifyNothingLeft("after the lost link");
        return QStringLiteral("pppd gave up after %1 s").arg(double(noticed) / 1000.0, 0, 'f', 1);
    });

    runCase(QStringLiteral("mode-two-connect-disconnect"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        Client c;
        c.vpn->rb_pptp = false;
        c.vpn->rb_lp2pClick();
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        const QString up = c.verifyConnected(L2tpPeer);
        // What the leak check looks for is there while the line is up.
        check(processes("xl2tpd").size() == 1 && processes("pppd").size() == 1,
              QStringLiteral("the dial's xl2tpd and pppd are not found while connected"));
        std::fprintf(stderr, "connected: %s\n", qPrintable(processDetails()));
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        return up;
    });

    runCase(QStringLiteral("rotations-20"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        Client c;
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        const qsizetype fds = QDir(QStringLiteral("/proc/self/fd")).count();
        for (int i = 1; i <= 20; ++i) {
            c.vpn->btn_disconn2Click();
            c.verifyNothingLeft(qPrintable(QStringLiteral("rotation %1 down").arg(i)));
            c.vpn->btn_conn2Click();
            check(c.vpn->DialHandle != 0, QStringLiteral("rotation %1 did not dial").arg(i));
            check(c.waitConnected(), QStringLiteral("rotation %1 not connected: %2")
                                         .arg(i)
                                         .arg(c.engines->panel.statuslabel()));
            const qsizetype dials = processes("pppd").size();
            check(dials == 1 && pppInterfaces().size() == 1,
                  QStringLiteral("rotation %1: %2 dials running, interfaces %3")
                      .arg(i)
                      .arg(dials)
                      .arg(pppInterfaces().join(QLatin1Char(','))));
        }
        c.verifyConnected(PptpPeer);
        c.disconnect();
        c.verifyNothingLeft("after the rotations");
        const qsizetype fdsAfter = QDir(QStringLiteral("/proc/self/fd")).count();
        check(fdsAfter <= fds, QStringLiteral("descriptors grew %1 -> %2").arg(fds).arg(fdsAfter));
        return QStringLiteral("20 connected; descriptors %1 -> %2").arg(fds).arg(fdsAfter);
    });

    runCase(QStringLiteral("backend-session"), [&] {
        Session() = {};
        ReplaceLineCatalogue(QString());
        endpoints() = Endpoints::defaults();
        endpoints().mainNode = mainNode;
        endpoints().fallbackNode = fallbackNode;
        Client c;
        const std::unique_ptr<LoginEngine> login = c.engines->makeLoginEngine();
        login->edt_user = QStringLiteral("demo");
        login->edt_pass = QStringLiteral("demo123");
        login->btn_loginClick();
        check(Session().LoginSucceeded == 1, QStringLiteral("login failed: ") + login->Label3);
        check(!CurrentLineCatalogue().isEmpty(), QStringLiteral("no line list"));
        // The main window appears; its show step derives the session keys of the queries.
        c.engines->mainWindow.FormShow();
        check(waitFor([&] { return c.engines->mainWindow.ShowInitPending != QStringLiteral("2"); },
                      30),
              QStringLiteral("the main window's show step did not run"));
        // The lines file of kvt-server puts the pool line (pre-dial query) in area "VM".
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("pool"));
        check(c.vpn->OwnAccountDial == 0, QStringLiteral("dialled without the pool account"));
        const QString up = c.verifyConnected(PptpPeer);
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        return QStringLiteral("backend %1, pool account dial up on %2")
            .arg(Session().BackendHost, up);
    });

    return failures == 0 ? 0 : 1;
}
