// The online limit of an account on real dials. Two computers log in with the same account
// ("demo", one computer online) and dial a line whose account the backend supplies, so each
// connection reports to the backend. Each computer sits behind a home router of its own: two
// computers behind one router share its public address, which the backend takes for the same
// computer (one place, taken over by each report). The first computer is this program; the
// second is this program again, started by the case in the second home's network namespace
// (`--part`, inside.sh builds that home).
//
// The backend is a kvt-server of the case's own, with a short online window and the report
// interval shortened to match (KVT_TEST_STATUSCHECK_MS). It runs on the web host's machine and
// names the other backend as its direct-route address, so the reports travel through the
// tunnels and reach it from server A's address, as they do wherever the direct route leads
// elsewhere: the backend tells the computers apart by the public address each reports.

#include "vm_support.h"

#include "common/pump_wait.h"
#include "rotation/status_report.h"
#include "sqlite_db.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace kvt::vm {

namespace {

constexpr int ReportMs = 3000;    // the status report's interval here (the product's: 218 s)
constexpr int WindowSeconds = 12; // the backend's online window: four report intervals
const QString SecondHomeAddress = QStringLiteral("203.0.113.3");
const QString Account = QStringLiteral("demo");
const QString AccountPassword = QStringLiteral("demo123");
const QString OverLimitMessage =
    QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开");
// Where the case's backend keeps its database: passed on to the second computer.
const char* const DatabaseVariable = "KVT_VM_LIMIT_DB";

QString limitHost() {
    return webHost.section(QLatin1Char(':'), 0, 0);
}
QString limitMainNode() {
    return limitHost() + QStringLiteral(":8106");
}
QString limitFallbackNode() {
    return limitHost() + QStringLiteral(":8105");
}

// What the backend recorded of one dial's session.
struct OnlineSession {
    QString peer; // "userpeerip": the computer's public address
    int accepted = -1;
    qint64 reports = 0;
    QString text() const {
        return QStringLiteral("%1 reports from %2, the last %3")
            .arg(reports)
            .arg(peer, accepted == 1 ? QStringLiteral("accepted") : QStringLiteral("refused"));
    }
};

OnlineSession sessionOf(const QString& uniqueId) {
    OnlineSession session;
    try {
        server::SqliteDb db(qEnvironmentVariable(DatabaseVariable).toStdString());
        server::SqliteStatement query(
            db, "SELECT user_peer_ip, accepted, reports FROM online_sessions WHERE unique_id = ?1");
        query.bind(1, uniqueId.toStdString());
        if (query.step()) {
            session.peer = QString::fromStdString(query.text(0));
            session.accepted = int(query.integer(1));
            session.reports = query.integer(2);
        }
    } catch (const server::SqliteError& e) {
        std::fprintf(stderr, "online sessions: %s\n", e.what());
    }
    return session;
}

// The case's backend: kvt-server on the web host's machine (ports 8106 and 8105) with a
// database of its own, whose only line is server A's pool line (the backend supplies its
// account), an online window of WindowSeconds and a log of its requests.
class LimitBackend {
public:
    LimitBackend() {
        check(folder_.isValid(), QStringLiteral("no folder for the backend"));
        const QString lines = folder_.filePath(QStringLiteral("lines.ini"));
        QFile file(lines);
        check(file.open(QIODevice::WriteOnly) &&
                  file.write("[VM]\npool=" + serverAddress.toLatin1() + ",80%,2\n") > 0,
              QStringLiteral("cannot write ") + lines);
        file.close();
        qputenv(DatabaseVariable, QFile::encodeName(folder_.filePath(QStringLiteral("kvt.db"))));
        QObject::connect(&server_, &QProcess::readyReadStandardError,
                         [this] { log_ += server_.readAllStandardError(); });
        server_.start(QStringLiteral("ip"),
                      {"netns",
                       "exec",
                       "web",
                       QCoreApplication::applicationDirPath() + QStringLiteral("/kvt-server"),
                       "--listen",
                       limitHost(),
                       "--main-port",
                       "8106",
                       "--fallback-port",
                       "8105",
                       "--db",
                       qEnvironmentVariable(DatabaseVariable),
                       "--lines-file",
                       lines,
                       "--backend-host",
                       limitMainNode(),
                       "--direct-route",
                       backendAddress,
                       "--online-window",
                       QString::number(WindowSeconds),
                       "--log"});
        check(waitFor(
                  [this] {
                      output_ += server_.readAllStandardOutput();
                      return output_.contains("listening") ||
                             server_.state() == QProcess::NotRunning;
                  },
                  30) &&
                  output_.contains("listening"),
              QStringLiteral("the backend did not start: ") + QString::fromUtf8(log_));
    }
    ~LimitBackend() {
        server_.terminate();
        if (!waitFor([this] { return server_.state() == QProcess::NotRunning; }, 10))
            server_.kill();
        server_.waitForFinished(5000);
        qunsetenv(DatabaseVariable);
    }
    LimitBackend(const LimitBackend&) = delete;
    LimitBackend& operator=(const LimitBackend&) = delete;

    // The addresses the status reports came from, one per report, as its log names them.
    QStringList reportCallers() {
        log_ += server_.readAllStandardError();
        QStringList callers;
        for (const QByteArray& line : log_.split('\n'))
            if (line.contains("statuscheckkvt802"))
                callers << QString::fromLatin1(line.left(line.indexOf(' ')));
        return callers;
    }

private:
    QTemporaryDir folder_;
    QProcess server_;
    QByteArray output_;
    QByteArray log_;
};

// The report interval of the test setting, for the engines made while this object lives.
class ShortReports {
public:
    ShortReports() { qputenv("KVT_TEST_STATUSCHECK_MS", QByteArray::number(ReportMs)); }
    ~ShortReports() { qunsetenv("KVT_TEST_STATUSCHECK_MS"); }
    ShortReports(const ShortReports&) = delete;
    ShortReports& operator=(const ShortReports&) = delete;
};

// pptp runs one call manager per server for the whole machine, found by its socket in
// /var/run/pptp: the second computer's dial would join the first computer's call manager, in
// the other namespace. An empty folder of its own there (in the mount namespace that
// `ip netns exec` made for this process) keeps the two computers apart, as two machines are.
void ownPptpCallManagers() {
    const char* const folder = "/var/run/pptp";
    QDir().mkpath(QLatin1String(folder));
    check(::mount("tmpfs", folder, "tmpfs", 0, "mode=0755") == 0,
          QStringLiteral("cannot mount a folder of its own on %1: %2")
              .arg(QLatin1String(folder), QString::fromLocal8Bit(std::strerror(errno))));
}

// Logs in with the account through the case's backend, shows the main window and connects the
// pool line. Returns the tunnel's interface and address.
QString logInAndConnect(Client& c) {
    Session() = {};
    ReplaceLineCatalogue(QString());
    endpoints() = Endpoints::defaults();
    endpoints().mainNode = limitMainNode();
    endpoints().fallbackNode = limitFallbackNode();
    const std::unique_ptr<LoginEngine> login = c.engines->makeLoginEngine();
    login->edt_user = Account;
    login->edt_pass = AccountPassword;
    login->btn_loginClick();
    check(Session().LoginSucceeded == 1, QStringLiteral("login failed: ") + login->Label3);
    c.engines->mainWindow.FormShow();
    check(waitFor([&] { return c.engines->mainWindow.ShowInitPending != QStringLiteral("2"); }, 30),
          QStringLiteral("the main window's show step did not run"));
    c.showArea(QStringLiteral("VM"));
    c.connectLine(QStringLiteral("pool"));
    check(c.vpn->OwnAccountDial == 0, QStringLiteral("dialled without the backend's account"));
    const QTimer& statuscheck = c.engines->statusReport()->statuscheck;
    check(statuscheck.isActive() && statuscheck.interval() == ReportMs,
          QStringLiteral("the status report runs every %1 ms").arg(statuscheck.interval()));
    return c.verifyConnected(PptpPeer);
}

// Runs a part of this case as the second computer: this program again, in the second home's
// namespace, with folders of its own, the short report interval and the backend's database.
// Returns the part's detail; a part that failed fails the case.
QString runSecondComputer(const QString& part) {
    const QString root = QStringLiteral("/tmp/kvt2");
    for (const char* folder : {"home", "hkcu", "hklm"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    environment.insert(QStringLiteral("KVT_HKCU_DIR"), root + QStringLiteral("/hkcu"));
    environment.insert(QStringLiteral("KVT_HKLM_DIR"), root + QStringLiteral("/hklm"));
    environment.insert(QStringLiteral("KVT_PEERS_DIR"), root + QStringLiteral("/peers"));
    environment.insert(QStringLiteral("KVT_RUN_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("KVT_TEST_STATUSCHECK_MS"), QString::number(ReportMs));
    environment.insert(QLatin1String(DatabaseVariable), qEnvironmentVariable(DatabaseVariable));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral("ip"),
                 {"netns", "exec", "cli2", QCoreApplication::applicationFilePath(), "--part", part,
                  serverAddress, serverBAddress, backendMainNode, backendFallbackNode, webHost});
    // The event loop runs meanwhile: this computer's connection goes on reporting.
    if (!waitFor([&] { return second.state() == QProcess::NotRunning; }, 180)) {
        second.kill();
        second.waitForFinished(5000);
    }
    const QString prefix = QStringLiteral("PART ") + part + QLatin1Char(' ');
    QString result;
    for (const QString& line : QString::fromUtf8(second.readAllStandardOutput()).split('\n'))
        if (line.startsWith(prefix))
            result = line;
    check(result.startsWith(prefix + QStringLiteral("PASS ")),
          QStringLiteral("the second computer: ") +
              (result.isEmpty() ? QStringLiteral("no result (exit %1)").arg(second.exitCode())
                                : result.mid(5)));
    return result.section(QLatin1Char(' '), 4);
}

} // namespace

void addOnlineLimitCases() {
    addCase(QStringLiteral("online-limit"), [] {
        LimitBackend backend;
        const QString before = routeTables();
        const ShortReports shortReports;
        Client c;
        const QString up = logInAndConnect(c);
        check(Session().ClientAddress == HomeAddress,
              QStringLiteral("the first computer's public address ") + Session().ClientAddress);
        c.verifyInternet(serverAddress);
        const RasHandle handle = c.vpn->DialHandle;
        const QString first = c.vpn->DialUniqueId;
        check(waitFor([&] { return sessionOf(first).accepted == 1; }, 30),
              QStringLiteral("the first computer's report: ") + sessionOf(first).text());

        // The second computer's first report finds the account's one place taken.
        const QString refused = runSecondComputer(QStringLiteral("online-limit-second-refused"));

        // The first computer stays: connected, and its next report is accepted.
        const qint64 reports = sessionOf(first).reports;
        check(waitFor([&] { return sessionOf(first).reports > reports; }, 30) &&
                  sessionOf(first).accepted == 1,
              QStringLiteral("the first computer's report after the refusal: ") +
                  sessionOf(first).text());
        check(VpnConnected == 1 && c.vpn->DialHandle == handle &&
                  c.engines->panel.statuslabel() == QStringLiteral("连接成功"),
              QStringLiteral("the first computer: ") + c.engines->panel.statuslabel() +
                  QStringLiteral(" / ") + prompts.last);
        const OnlineSession firstSession = sessionOf(first);

        // The first computer disconnects; its place frees itself once its session has aged
        // out (its last report was before the disconnect).
        c.disconnect();
        QElapsedTimer sinceDisconnect;
        sinceDisconnect.start();
        c.verifyNothingLeft("after the first computer's disconnect");
        const QString after = routeTables();
        check(after == before,
              QStringLiteral("the route table after the disconnect: %1; before: %2")
                  .arg(after, before));
        PumpWait(int(qMax<qint64>(0, WindowSeconds * 1000 + 2000 - sinceDisconnect.elapsed())));
        const QString stays = runSecondComputer(QStringLiteral("online-limit-second-stays"));

        const QStringList callers = backend.reportCallers();
        check(!callers.isEmpty() && callers.count(serverAddress) == callers.size(),
              QStringLiteral("reports came from ") + callers.join(QLatin1Char(',')));
        return QStringLiteral("first computer (%1) up on %2, %3; second computer (%4): %5; after "
                              "the first disconnected and %6 s: %7; %8 reports, all from server "
                              "A's address")
            .arg(HomeAddress, up, firstSession.text(), SecondHomeAddress, refused)
            .arg(WindowSeconds)
            .arg(stays)
            .arg(callers.size());
    });

    addPart(QStringLiteral("online-limit-second-refused"), [] {
        ownPptpCallManagers();
        Client c;
        const QString up = logInAndConnect(c);
        check(Session().ClientAddress == SecondHomeAddress,
              QStringLiteral("public address ") + Session().ClientAddress);
        const QString uniqueId = c.vpn->DialUniqueId;
        check(waitFor([] { return VpnConnected == 0; }, 4 * ReportMs / 1000 + 30),
              QStringLiteral("still connected: ") + sessionOf(uniqueId).text());
        check(c.engines->panel.statuslabel() == QStringLiteral("已经断开"),
              QStringLiteral("status ") + c.engines->panel.statuslabel());
        check(prompts.last == QStringLiteral("message: ") + OverLimitMessage,
              QStringLiteral("the user was told ") + prompts.last);
        const OnlineSession session = sessionOf(uniqueId);
        check(session.reports == 1 && session.accepted == 0 && session.peer == SecondHomeAddress,
              QStringLiteral("the backend recorded ") + session.text());
        c.verifyNothingLeft("after the refusal");
        return QStringLiteral("up on %1, ended after its first report (%2): %3")
            .arg(up, session.text(), OverLimitMessage);
    });

    addPart(QStringLiteral("online-limit-second-stays"), [] {
        ownPptpCallManagers();
        Client c;
        const QString up = logInAndConnect(c);
        const RasHandle handle = c.vpn->DialHandle;
        const QString uniqueId = c.vpn->DialUniqueId;
        check(waitFor([&] { return VpnConnected == 0 || sessionOf(uniqueId).reports >= 3; },
                      6 * ReportMs / 1000 + 30),
              QStringLiteral("three reports did not come: ") + sessionOf(uniqueId).text());
        // The third answer reaches the client a moment after the backend recorded the report.
        PumpWait(2000);
        const OnlineSession session = sessionOf(uniqueId);
        check(VpnConnected == 1 && c.vpn->DialHandle == handle && session.accepted == 1,
              QStringLiteral("ended: %1 / %2; the backend recorded %3")
                  .arg(c.engines->panel.statuslabel(), prompts.last, session.text()));
        c.disconnect();
        c.verifyNothingLeft("after the disconnect");
        return QStringLiteral("up on %1 and stayed (%2)").arg(up, session.text());
    });
}

} // namespace kvt::vm
