// The dial cases of tests/vm/run, run inside the virtual machine as root in the client's
// network namespace, behind a home router with NAT, with real pppd, pptp and xl2tpd dialling
// server A (pptpd) and server B (xl2tpd) on a small internet where a web host tells each
// caller its address. The connection engine runs as the main window drives it: the window's
// timers fire on the event loop, and the clicks are the window's handlers. The network
// configuration is the real one: the engine adds and removes the direct route itself; the
// main window's show initialisation (the route type and the DNS capture) and the settings
// dialog's DNS action are not wired to it yet, so the cases call those steps of netcfg
// directly, as the window and the dialog will.
//
// Prints one line per case: CASE <name> PASS|FAIL|SKIP <seconds> <detail>.
//
//   vm_dial_cases <server A> <server B> <backend main host:port> <backend fallback host:port>
//                 <web host:port>

#include "app/client_engines.h"
#include "backend/endpoints.h"
#include "backend/login_engine.h"
#include "backend/session_state.h"
#include "common/advanced_settings.h"
#include "common/deployment.h"
#include "common/shared_flags.h"
#include "common/ui_language.h"
#include "common/user_prompts.h"
#include "lines/line_catalogue.h"
#include "netcfg/machine_network_configuration.h"
#include "netcfg/network_tables.h"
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
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace kvt;

namespace {

QString serverAddress;   // server A: pptpd
QString serverBAddress;  // server B: xl2tpd
QString backendAddress;  // the reference backend: the direct-route address
QString backendMainNode; // its main node, host:port
QString webHost;         // host:port of the web host
int failures = 0;

// The home router's public address: what the internet sees of the client outside the tunnel.
const QString HomeAddress = QStringLiteral("203.0.113.2");
const QString HomeGateway = QStringLiteral("192.168.1.1");
const QString PhysicalAdapter = QStringLiteral("veth-c");
const QString ResolverFile = QStringLiteral("/etc/resolv.conf");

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

// Cases that talk to the backend set its address themselves. The login's direct-route
// address is the backend's.
void signInAs(const QString& user, const QString& password) {
    test::SignInAs(user, password, QStringLiteral("127.0.0.1:9"));
    Session().DirectRouteAddress = backendAddress;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Every route of both families in every table: what a dial must leave as it found it.
QString routeTables() {
    return run(QStringLiteral("ip"), {"route", "show", "table", "all"}) +
           run(QStringLiteral("ip"), {"-6", "route", "show", "table", "all"});
}

// Waits until a link brought up again has its IPv6 link-local address (after duplicate
// address detection) and the routes that come with it: only then is the table what it was.
bool waitForSettledTables() {
    QString last = routeTables();
    int still = 0;
    return waitFor(
        [&] {
            const QString now = routeTables();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 10 && run(QStringLiteral("ip"), {"-6", "addr", "show", "tentative"})
                                      .trimmed()
                                      .isEmpty();
        },
        30);
}

// How the machine reaches an address now: "via 192.168.1.1 dev veth-c" or "dev ppp0".
QString routeTo(const QString& address) {
    const QString line = run(QStringLiteral("ip"), {"-4", "-o", "route", "get", address});
    const qsizetype via = line.indexOf(QStringLiteral(" via "));
    const qsizetype dev = line.indexOf(QStringLiteral(" dev "));
    if (dev < 0)
        return line.trimmed();
    const QString device = line.mid(dev + 5).section(QLatin1Char(' '), 0, 0);
    if (via >= 0 && via < dev)
        return QStringLiteral("via ") + line.mid(via + 5).section(QLatin1Char(' '), 0, 0) +
               QStringLiteral(" dev ") + device;
    return QStringLiteral("dev ") + device;
}

// The caller's address as a kvt-server at `hostPort` sees it: the first field of its main-node
// answer. A connection of its own each time, so nothing made before a route changed is reused.
QString seenBy(const QString& hostPort) {
    QTcpSocket socket;
    socket.connectToHost(hostPort.section(QLatin1Char(':'), 0, 0),
                         quint16(hostPort.section(QLatin1Char(':'), 1).toUInt()));
    if (!socket.waitForConnected(15000))
        return QStringLiteral("(no connection: %1)").arg(socket.errorString());
    const QByteArray path =
        QByteArray(deployment::ScriptPath.data(), qsizetype(deployment::ScriptPath.size())) +
        "netcheckkvt802.php";
    socket.write("GET " + path + " HTTP/1.0\r\nHost: " + hostPort.toLatin1() +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QDeadlineTimer deadline(15000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(250);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const qsizetype body = answer.indexOf("\r\n\r\n");
    if (body < 0)
        return QStringLiteral("(no answer)");
    return QString::fromLatin1(answer.mid(body + 4)).section(QLatin1Char('-'), 0, 0);
}

// The routes of this program left in the table.
QString ownRoutesLeft() {
    QStringList left;
    for (const OwnRoute& route : privilegedNetwork().ownRoutes())
        left << OwnRouteText(route);
    return left.join(QStringLiteral(", "));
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
    text += catalogueLine("B", serverBAddress, "1");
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
        // The client's start: what a killed run left is removed here.
        network = CreateNetworkConfiguration();
        engines->createConnection(*ras, *network);
        vpn = engines->vpn();
        ConnectMachineNetwork(*network, *vpn);
    }
    ~Client() {
        engines.reset();
        ras.reset();
        network.reset();
    }

    // The main window's show initialisation: among its steps the route type (the direct
    // route's gateway) and the capture of the machine's DNS setting.
    void showInit() {
        engines->mainWindow.ShowInitPending = QStringLiteral("2");
        engines->mainWindow.mainshowTimer();
    }

    // While connected: the internet sees the server's address, the backend the home router's;
    // the backend and the server are reached through the home router, the rest through the
    // tunnel.
    QString verifyInternet(const QString& server) {
        const QString tunnel = QStringLiteral("dev ") + interfaceName();
        const QString home =
            QStringLiteral("via ") + HomeGateway + QStringLiteral(" dev ") + PhysicalAdapter;
        check(routeTo(server) == home, QStringLiteral("server routed ") + routeTo(server));
        check(routeTo(backendAddress) == home,
              QStringLiteral("backend routed ") + routeTo(backendAddress));
        const QString web = webHost.section(QLatin1Char(':'), 0, 0);
        check(routeTo(web) == tunnel, QStringLiteral("web host routed ") + routeTo(web));
        check(run(QStringLiteral("ip"), {"-4", "route", "show", "default"}).trimmed() ==
                  QStringLiteral("default via ") + HomeGateway + QStringLiteral(" dev ") +
                      PhysicalAdapter,
              QStringLiteral("the default route changed"));
        const QString seen = seenBy(webHost);
        check(seen == server, QStringLiteral("the web host sees ") + seen);
        const QString backendSees = seenBy(backendMainNode);
        check(backendSees == HomeAddress, QStringLiteral("the backend sees ") + backendSees);
        return QStringLiteral("web host sees ") + seen;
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
    std::unique_ptr<MachineNetworkConfiguration> network;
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
    const QString before = routeTables();
    Client c;
    c.showInit();
    c.showArea(QStringLiteral("VM"));
    c.selectLine(line);
    c.vpn->btn_connClick();
    const bool decided = c.waitConnected();
    UiLanguage = 0;
    check(!decided, ifConnected);
    check(c.engines->panel.statuslabel() == expected,
          QStringLiteral("status ") + c.engines->panel.statuslabel());
    c.verifyNothingLeft("after the failure");
    check(routeTables() == before, QStringLiteral("the route table changed: ") + routeTables());
    return c.engines->panel.statuslabel() + QStringLiteral("; route table as before");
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
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: vm_dial_cases SERVER-A SERVER-B MAIN-NODE FALLBACK-NODE "
                             "WEB-HOST\n");
        return 2;
    }
    serverAddress = args[1];
    serverBAddress = args[2];
    backendMainNode = args[3];
    backendAddress = backendMainNode.section(QLatin1Char(':'), 0, 0);
    const QString mainNode = args[3];
    const QString fallbackNode = args[4];
    webHost = args[5];
    UiLanguage = 0;
    InstallPrompts(&prompts);
    warmUp();

    runCase(QStringLiteral("internet-before-connect"), [] {
        const QString web = seenBy(webHost);
        check(web == HomeAddress, QStringLiteral("the web host sees ") + web);
        const QString backend = seenBy(backendMainNode);
        check(backend == HomeAddress, QStringLiteral("the backend sees ") + backend);
        return QStringLiteral("web host and backend see %1").arg(web);
    });

    runCase(QStringLiteral("mode-one-connect-disconnect"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        const QString before = routeTables();
        Client c;
        c.showInit();
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        const QString up = c.verifyConnected(PptpPeer);
        const QString internet = c.verifyInternet(serverAddress);
        // pptp runs as its GRE gateway and its call manager.
        check(processes("pppd").size() == 1 && processes("pptpgw").size() == 1 &&
                  processes("pptpcm").size() == 1,
              QStringLiteral("the dial's processes while connected: ") + processDetails());
        std::fprintf(stderr, "connected: %s\n", qPrintable(processDetails()));
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        check(routeTables() == before,
              QStringLiteral("the route table after disconnect: ") + routeTables());
        return up + QStringLiteral("; ") + internet + QStringLiteral("; route table as before");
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
        const QString before = routeTables();
        Client c;
        Advanced().AutoRedialEnabled = QStringLiteral("2");
        Advanced().AutoRedialSeconds = QStringLiteral("5");
        c.showInit();
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        c.verifyConnected(PptpPeer);
        // The watchdog returns the window to idle once it has handled the drop (the routes
        // removed), and only then redials: the route table then is what it was before.
        QString afterDrop;
        QObject::connect(&c.engines->controls, &ControlStates::enabledChanged,
                         [&](const QString& control, bool enabled) {
                             if (control == u"btn_conn" && enabled && afterDrop.isEmpty())
                                 afterDrop = routeTables();
                         });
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
        check(afterDrop == before, QStringLiteral("the route table after the drop: ") + afterDrop);
        check(c.vpn->DialHandle != first, QStringLiteral("redial kept the old handle"));
        check(c.waitConnected(),
              QStringLiteral("redial did not connect: ") + c.engines->panel.statuslabel());
        const QString up = c.verifyConnected(PptpPeer);
        c.verifyInternet(serverAddress);
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        check(routeTables() == before, QStringLiteral("the route table after disconnect"));
        return QStringLiteral("drop seen after %1 s, route table as before; back up on %2")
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
        c.showInit();
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        c.verifyConnected(PptpPeer);
        const RasHandle handle = c.vpn->DialHandle;
        const auto setLink = [](const char* state) {
            return QProcess::execute(QStringLiteral("ip"),
                                     {QStringLiteral("link"), QStringLiteral("set"),
                                      PhysicalAdapter, QLatin1String(state)}) == 0;
        };
        check(setLink("down"), QStringLiteral("could not take the link down"));
        // A link that goes down takes its routes with it: the user's own come back with it.
        struct LinkBack {
            std::function<bool(const char*)> set;
            ~LinkBack() {
                set("up");
                for (const QStringList& route :
                     {QStringList{"route", "replace", "default", "via", HomeGateway},
                      QStringList{"route", "replace", "10.99.0.0/16", "via", HomeGateway}})
                    QProcess::execute(QStringLiteral("ip"), route);
                waitForSettledTables();
            }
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
        check(ownRoutesLeft().isEmpty(), QStringLiteral("routes left: ") + ownRoutesLeft());
        return QStringLiteral("pppd gave up after %1 s").arg(double(noticed) / 1000.0, 0, 'f', 1);
    });

    runCase(QStringLiteral("mode-two-connect-disconnect"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        const QString before = routeTables();
        Client c;
        c.vpn->rb_pptp = false;
        c.vpn->rb_lp2pClick();
        c.showInit();
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("B"));
        const QString up = c.verifyConnected(L2tpPeer);
        const QString internet = c.verifyInternet(serverBAddress);
        // What the leak check looks for is there while the line is up.
        check(processes("xl2tpd").size() == 1 && processes("pppd").size() == 1,
              QStringLiteral("the dial's xl2tpd and pppd are not found while connected"));
        std::fprintf(stderr, "connected: %s\n", qPrintable(processDetails()));
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        check(routeTables() == before,
              QStringLiteral("the route table after disconnect: ") + routeTables());
        return up + QStringLiteral("; ") + internet + QStringLiteral("; route table as before");
    });

    runCase(QStringLiteral("dns-both-adapters"), [] {
        // The settings dialog's "Set to GoogleDNS" and "restore" (the dialog is not wired to
        // netcfg yet, so its calls are made here as it will make them).
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        const QByteArray resolverBefore = readFile(ResolverFile);
        Client c;
        c.showInit();
        check(c.network->LocalDns == HomeGateway && c.network->LocalDnsSource == u"2",
              QStringLiteral("recorded %1 from %2")
                  .arg(c.network->LocalDns, c.network->LocalDnsSource));
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        c.verifyConnected(PptpPeer);
        const QString google = QStringLiteral("8.8.8.8,8.8.4.4");
        check(c.network->setlocaldns(google) && c.network->setvpndns(google),
              QStringLiteral("the list was refused"));
        const QStringList googleServers{QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")};
        const QStringList physical = networkTables().adapterDns(PhysicalAdapter).staticServers;
        const QStringList tunnel = networkTables().adapterDns(c.interfaceName()).staticServers;
        check(physical == googleServers,
              QStringLiteral("physical adapter: ") + physical.join(QLatin1Char(',')));
        check(tunnel == googleServers,
              QStringLiteral("tunnel adapter: ") + tunnel.join(QLatin1Char(',')));
        const QByteArray written = readFile(ResolverFile);
        c.network->restorelocaldns();
        const QStringList restored = networkTables().adapterDns(PhysicalAdapter).staticServers;
        check(restored == QStringList{HomeGateway},
              QStringLiteral("restored: ") + restored.join(QLatin1Char(',')));
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        const QByteArray after = readFile(ResolverFile);
        check(after == resolverBefore, QStringLiteral("resolver file after: ") +
                                           QString::fromLatin1(after).replace('\n', " / "));
        return QStringLiteral("both adapters %1; written: %2; restored, and the file as before")
            .arg(google, QString::fromLatin1(written).replace('\n', QStringLiteral(" / ")));
    });

    runCase(QStringLiteral("rotations-20"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(ownCatalogue());
        const QString before = routeTables();
        Client c;
        c.showInit();
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("server"));
        const qsizetype fds = QDir(QStringLiteral("/proc/self/fd")).count();
        // Where the time goes: the hang-up until nothing is left, and the dial until it is up.
        qint64 downMs = 0;
        QElapsedTimer phase;
        for (int i = 1; i <= 20; ++i) {
            phase.start();
            c.vpn->btn_disconn2Click();
            c.verifyNothingLeft(qPrintable(QStringLiteral("rotation %1 down").arg(i)));
            downMs += phase.elapsed();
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
        check(routeTables() == before, QStringLiteral("the route table after the rotations"));
        const qsizetype fdsAfter = QDir(QStringLiteral("/proc/self/fd")).count();
        check(fdsAfter <= fds, QStringLiteral("descriptors grew %1 -> %2").arg(fds).arg(fdsAfter));
        return QStringLiteral("20 connected (down %1 s each on average); descriptors %2 -> %3; "
                              "route table as before")
            .arg(double(downMs) / 20000.0, 0, 'f', 1)
            .arg(fds)
            .arg(fdsAfter);
    });

    runCase(QStringLiteral("backend-session"), [&] {
        Session() = {};
        ReplaceLineCatalogue(QString());
        endpoints() = Endpoints::defaults();
        endpoints().mainNode = mainNode;
        endpoints().fallbackNode = fallbackNode;
        const QString before = routeTables();
        Client c;
        const std::unique_ptr<LoginEngine> login = c.engines->makeLoginEngine();
        login->edt_user = QStringLiteral("demo");
        login->edt_pass = QStringLiteral("demo123");
        login->btn_loginClick();
        check(Session().LoginSucceeded == 1, QStringLiteral("login failed: ") + login->Label3);
        check(!CurrentLineCatalogue().isEmpty(), QStringLiteral("no line list"));
        check(Session().DirectRouteAddress == backendAddress,
              QStringLiteral("direct-route address ") + Session().DirectRouteAddress);
        // The main window appears; its show step derives the session keys of the queries and
        // takes the direct route's gateway.
        c.engines->mainWindow.FormShow();
        check(waitFor([&] { return c.engines->mainWindow.ShowInitPending != QStringLiteral("2"); },
                      30),
              QStringLiteral("the main window's show step did not run"));
        // The lines file of kvt-server puts the pool line (pre-dial query) in area "VM".
        c.showArea(QStringLiteral("VM"));
        c.connectLine(QStringLiteral("pool"));
        check(c.vpn->OwnAccountDial == 0, QStringLiteral("dialled without the pool account"));
        check(c.network->addedRoutes().size() == 1,
              QStringLiteral("direct routes added: %1").arg(c.network->addedRoutes().size()));
        const QString up = c.verifyConnected(PptpPeer);
        const QString internet = c.verifyInternet(serverAddress);
        c.disconnect();
        c.verifyNothingLeft("after disconnect");
        check(routeTables() == before, QStringLiteral("the route table after disconnect"));
        return QStringLiteral("backend %1, pool account dial up on %2; %3")
            .arg(Session().BackendHost, up, internet);
    });

    return failures == 0 ? 0 : 1;
}
