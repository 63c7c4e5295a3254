// The dial cases of tests/vm/run, run inside the virtual machine as root in the client's
// network namespace, behind a home router with NAT, with real pppd, pptp and xl2tpd dialling
// server A (pptpd) and server B (xl2tpd) on a small internet where a web host tells each
// caller its address. The connection engine runs as the main window drives it: the window's
// timers fire on the event loop, and the clicks are the window's handlers. The network
// configuration is the real one. Cases of other topics live in files of their own beside this
// one (vm_support.h holds what they share); main() runs them all.
//
// Prints one line per case: CASE <name> PASS|FAIL|SKIP <seconds> <detail>.
//
//   vm_dial_cases <server A> <server B> <backend main host:port> <backend fallback host:port>
//                 <web host:port>
//   vm_dial_cases --part NAME <the same addresses>   one part of a case, in another process
//   vm_dial_cases --change-line                      as `kvt-client --change-line`
//   vm_dial_cases --list                             the names of the cases

#include "vm_support.h"

#include "app/client_command_channel.h"

#include <QRegularExpression>

#include <string_view>

using namespace kvt;
using namespace kvt::vm;

namespace {

// The dial cases: connect and disconnect in both modes, failed dials, drops and redials, DNS,
// and a whole session against the backend. (Rotations in a row are the line change's: see
// rotation_cases.cpp.)
void addDialCases(const QString& mainNode, const QString& fallbackNode);

} // namespace

int main(int argc, char** argv) {
    // --list: the names of the cases, one per line (tests/vm/run reads them on the host).
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        addDialCases({}, {});
        addHelperCases();
        addRotationCases();
        addOnlineLimitCases();
        addLeakCases();
        for (const VmCase& c : registeredCases())
            std::printf("%s\n", qPrintable(c.name));
        return 0;
    }
    // --change-line: what `kvt-client --change-line` does, to the case that plays the running
    // client.
    if (WantsChangeLineCommand(argc, argv)) {
        QCoreApplication app(argc, argv);
        return RunChangeLineCommand();
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // --user-side NAME: a case's client run as a user who is not root (helper_cases.cpp).
    QString userSide;
    if (args.size() > 2 && args[1] == QStringLiteral("--user-side")) {
        userSide = args.takeAt(2);
        args.removeAt(1);
    }
    // --part NAME: a part of a case, started by that case in another process.
    QString part;
    if (args.size() > 2 && args[1] == u"--part") {
        part = args[2];
        args.remove(1, 2);
    }
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: vm_dial_cases SERVER-A SERVER-B MAIN-NODE FALLBACK-NODE "
                             "WEB-HOST\n       vm_dial_cases --part NAME SERVER-A ...\n"
                             "       vm_dial_cases --user-side NAME SERVER-A ...\n"
                             "       vm_dial_cases --change-line\n       vm_dial_cases --list\n");
        return 2;
    }
    serverAddress = args[1];
    serverBAddress = args[2];
    backendMainNode = args[3];
    backendAddress = backendMainNode.section(QLatin1Char(':'), 0, 0);
    backendFallbackNode = args[4];
    webHost = args[5];
    UiLanguage = 0;
    InstallPrompts(&prompts);
    addDialCases(args[3], args[4]);
    addHelperCases();
    addRotationCases();
    addOnlineLimitCases();
    addLeakCases();
    if (!userSide.isEmpty())
        return runHelperUserSide(userSide);
    if (!part.isEmpty())
        return runPart(part);

    // KVT_VM_ONLY: a regular expression; only the cases whose names match run.
    const QRegularExpression only(qEnvironmentVariable("KVT_VM_ONLY"));
    warmUp();
    for (const VmCase& c : registeredCases())
        if (only.pattern().isEmpty() || only.match(c.name).hasMatch())
            runCase(c.name, c.body);
    return failures == 0 ? 0 : 1;
}

namespace {

void addDialCases(const QString& mainNode, const QString& fallbackNode) {
    addCase(QStringLiteral("internet-before-connect"), [] {
        const QString web = seenBy(webHost);
        check(web == HomeAddress, QStringLiteral("the web host sees ") + web);
        const QString backend = seenBy(backendMainNode);
        check(backend == HomeAddress, QStringLiteral("the backend sees ") + backend);
        return QStringLiteral("web host and backend see %1").arg(web);
    });

    addCase(QStringLiteral("mode-one-connect-disconnect"), [] {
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

    addCase(QStringLiteral("wrong-password"), [] {
        return failedDial(QStringLiteral("not-the-password"), QStringLiteral("server"),
                          QStringLiteral("Error:691 Username or password cannot be verified"),
                          QStringLiteral("connected with a wrong password"));
    });

    addCase(QStringLiteral("server-down"), [] {
        return failedDial(QStringLiteral("demo123"), QStringLiteral("refused"),
                          QStringLiteral("Error:800 May your network to limit or the line fault"),
                          QStringLiteral("connected to a closed port"));
    });

    addCase(QStringLiteral("server-pppd-killed-redial"), [] {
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

    addCase(QStringLiteral("link-lost"), [] {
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
                      QStringList{"route", "replace", "10.99.0.0/16", "via", HomeGateway},
                      QStringList{"-6", "route", "replace", "default", "via", "2001:db8:1::1"}})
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

    addCase(QStringLiteral("mode-two-connect-disconnect"), [] {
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

    addCase(QStringLiteral("dns-both-adapters"), [] {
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

    addCase(QStringLiteral("backend-session"), [mainNode, fallbackNode] {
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
}

} // namespace
