#pragma once

// What the cases of tests/vm/run share: the addresses of the machine's small internet, the
// client as the main window drives it, the checks of what a dial leaves behind, and the case
// runner. Included by the case files only; everything here is for one program.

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
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace kvt::vm {

using namespace kvt;

inline QString serverAddress;       // server A: pptpd
inline QString serverBAddress;      // server B: xl2tpd
inline QString backendAddress;      // the reference backend: the direct-route address
inline QString backendMainNode;     // its main node, host:port
inline QString backendFallbackNode; // its fallback node, host:port
inline QString webHost;             // host:port of the web host
inline int failures = 0;

// The home router's public address: what the internet sees of the client outside the tunnel.
inline const QString HomeAddress = QStringLiteral("203.0.113.2");
inline const QString HomeGateway = QStringLiteral("192.168.1.1");
inline const QString PhysicalAdapter = QStringLiteral("veth-c");
inline const QString ResolverFile = QStringLiteral("/etc/resolv.conf");

// Runs the event loop until `done` holds or `seconds` pass.
inline bool waitFor(const std::function<bool()>& done, int seconds) {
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

inline void check(bool ok, const QString& what) {
    if (!ok)
        throw CaseFailed{what};
}

// Cases that talk to the backend set its address themselves. The login's direct-route
// address is the backend's.
inline void signInAs(const QString& user, const QString& password) {
    test::SignInAs(user, password, QStringLiteral("127.0.0.1:9"));
    Session().DirectRouteAddress = backendAddress;
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Every route of both families in every table: what a dial must leave as it found it.
inline QString routeTables() {
    return run(QStringLiteral("ip"), {"route", "show", "table", "all"}) +
           run(QStringLiteral("ip"), {"-6", "route", "show", "table", "all"});
}

// Waits until a link brought up again has its IPv6 link-local address (after duplicate
// address detection) and the routes that come with it: only then is the table what it was.
inline bool waitForSettledTables() {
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
inline QString routeTo(const QString& address) {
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
inline QString seenBy(const QString& hostPort) {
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
inline QString ownRoutesLeft() {
    QStringList left;
    for (const OwnRoute& route : privilegedNetwork().ownRoutes())
        left << OwnRouteText(route);
    return left.join(QStringLiteral(", "));
}

inline QString catalogueLine(const char* name, const QString& address, const char* mark) {
    return QString::fromUtf8(name) + QLatin1Char('=') +
           QString::fromStdString(server::scrambleShort(address.toStdString())) +
           QStringLiteral(",45%,0,") + QLatin1String(mark) + QStringLiteral(",0\n");
}

// Own lines (mark 1: the login account dials without a pre-dial query).
inline QString ownCatalogue() {
    QString text = QStringLiteral("[VM]\n");
    text += catalogueLine("server", serverAddress, "1");
    text += catalogueLine("B", serverBAddress, "1");
    text += catalogueLine("refused", QStringLiteral("127.0.0.1"), "1");
    return text;
}

// The network namespace of a process ("net:[inode]"); empty when it is gone.
inline QByteArray namespaceOf(const QByteArray& pid) {
    char target[64] = {};
    const ssize_t n =
        ::readlink(("/proc/" + pid + "/ns/net").constData(), target, sizeof target - 1);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

// Processes named `comm` in this program's network namespace: the client's namespace holds
// only this program and what it starts, the server's pppd, pptpd and xl2tpd live in the other.
// (Command lines do not tell them apart: pptp rewrites its own.)
inline QList<qint64> processes(const QByteArray& comm) {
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

// The pppd processes that are dials: pppd forks briefly for its pty command and its ip-up
// script, and such a child, still named pppd until it runs its program, is no second dial.
inline QList<qint64> dialProcesses() {
    const QList<qint64> all = processes("pppd");
    QList<qint64> dials;
    for (const qint64 pid : all) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || !all.contains(rest[1].toLongLong()))
            dials << pid;
    }
    return dials;
}

// Names of the processes in this program's network namespace.
inline QStringList processNames() {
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
inline QString processDetails() {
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

// No process of a dial is left in this program's namespace (the connection service runs there
// for the cases through it, and is no dial's).
inline bool quiet() {
    QStringList names = processNames();
    names.removeAll(QStringLiteral("kvt-helperd"));
    return names == QStringList{QStringLiteral("vm_dial_cases")};
}

// Processes named `comm` in every namespace.
inline QList<qint64> allProcesses(const QByteArray& comm) {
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

inline QStringList pppInterfaces() {
    return QDir(QStringLiteral("/sys/class/net"))
        .entryList({QStringLiteral("ppp*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
}

inline bool ping(const QString& address) {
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
inline LoggedPrompts prompts;

class Client {
public:
    Client() {
        // Each case starts with the settings and flags of a new process (a failed case may have
        // left a connection's flags behind).
        ResetAdvancedSettings();
        ResetSharedFlags();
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
        // The report is made after the wait (the arguments of one call have no order).
        const bool up = waitConnected();
        check(up, QStringLiteral("not connected after %1 s: ")
                          .arg(double(waited.elapsed()) / 1000.0, 0, 'f', 1) +
                      engines->panel.statuslabel() + QStringLiteral(" / ") +
                      engines->panel.statusDetail() + QStringLiteral(" / ") +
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
        const bool left = !waitFor([&] { return quiet() && pppInterfaces().isEmpty(); }, 30);
        check(!left, w + QStringLiteral("left behind: processes %1, interfaces %2")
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

// The cases of the run, in the order they run.
struct VmCase {
    QString name;
    std::function<QString()> body;
};
inline std::vector<VmCase>& registeredCases() {
    static std::vector<VmCase> cases;
    return cases;
}
inline void addCase(const QString& name, std::function<QString()> body) {
    registeredCases().push_back({name, std::move(body)});
}

inline void runCase(const QString& name, const std::function<QString()>& body) {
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
inline QString failedDial(const QString& password, const QString& line, const QString& expected,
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
inline void warmUp() {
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

inline const QString PptpPeer = QStringLiteral("192.168.77.1");
inline const QString L2tpPeer = QStringLiteral("192.168.78.1");

// The case sets of other topics, each in a file of its own (tests/vm/<topic>_cases.cpp) that
// registers its cases with addCase; main() adds them after the dial cases.
void addRotationCases();    // rotation_cases.cpp: the line change
void addOnlineLimitCases(); // online_limit_cases.cpp: the online limit of an account

// Parts of a case that run in another process of this program, such as a second computer in
// a network namespace of its own: `vm_dial_cases --part NAME <addresses>` runs the part named
// NAME and prints PART <name> PASS|FAIL <seconds> <detail>. The case files register them
// beside their cases; the case that starts a part reads its line.
inline std::map<QString, std::function<QString()>>& registeredParts() {
    static std::map<QString, std::function<QString()>> parts;
    return parts;
}
inline void addPart(const QString& name, std::function<QString()> body) {
    registeredParts()[name] = std::move(body);
}
inline int runPart(const QString& name) {
    const auto part = registeredParts().find(name);
    if (part == registeredParts().end()) {
        std::fprintf(stderr, "vm_dial_cases: no part %s\n", qPrintable(name));
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QString outcome = QStringLiteral("PASS");
    QString detail;
    try {
        detail = part->second();
    } catch (const CaseFailed& f) {
        outcome = QStringLiteral("FAIL");
        detail = f.detail;
    }
    VpnConnected = 0;
    std::printf("PART %s %s %.1f %s\n", qPrintable(name), qPrintable(outcome),
                double(timer.elapsed()) / 1000.0, detail.simplified().toUtf8().constData());
    std::fflush(stdout);
    return outcome == u"PASS" ? 0 : 1;
}

// helper_cases.cpp: the dial cases as a user who is not root, through kvt-helperd.
void addHelperCases();
// The user's side of one of those cases (vm_dial_cases --user-side NAME ...), which the case
// runs as that user; the exit status.
int runHelperUserSide(const QString& name);
// leak_cases.cpp: the IPv6 block and the kill switch.
void addLeakCases();

} // namespace kvt::vm
