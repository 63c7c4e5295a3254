// The dial cases through the connection service: a client that runs as a user who is not root
// (kvtuser, a member of the service's group netdev) dials, routes and sets DNS through
// kvt-helperd, which inside.sh starts by hand (the image has no systemd) as root in the
// client's namespace on /run/kvt/helper.sock. Each case runs its client as this program started
// again as the user (--user-side NAME): the user's side drives the client as the main window
// does and checks what a user can see (status texts, routes, the addresses the web host and the
// backend see); the case itself, as root, checks what only root can see (the service's dial
// processes, its entries, the route table and the resolver file afterwards) and kills or
// troubles the client where the case asks for it.

#include "app/client_engines.h"
#include "netcfg/network_platform.h"
#include "vm_support.h"
#include "vpn/linux/helper_remote_access.h"
#include "vpn/linux/unavailable_remote_access.h"

#include <QProcessEnvironment>

#include <cstring>
#include <grp.h>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace kvt::vm {

namespace {

const QString GroupUser = QStringLiteral("kvtuser");       // in the service's group
const QString OutsideUser = QStringLiteral("kvtoutsider"); // not in it
const QString ServiceSocket = QStringLiteral("/run/kvt/helper.sock");
const QString ServicePeers = QStringLiteral("/run/kvt/peers");
const QString ServiceRuns = QStringLiteral("/run/kvt/run");
// What a killed client leaves must be gone this soon after its end.
constexpr qint64 KilledClientCleanMs = 2000;

// ===== The user's side: runs in the child, as the user =====

// The client as ClientStartup puts it together for a user: the remote-access service and the
// network operations both through the connection service.
class UserClient {
public:
    UserClient() {
        ResetAdvancedSettings();
        ResetSharedFlags();
        ras = CreateRemoteAccess();
        service = dynamic_cast<HelperRemoteAccess*>(ras.get());
        serviceNetwork = CreatePrivilegedNetworkFor(*ras);
        if (serviceNetwork)
            setNetworkPlatform(nullptr, serviceNetwork.get());
        engines = std::make_unique<ClientEngines>();
        engines->mainWindow.exitProcess = [](int) {
        };
        network = CreateNetworkConfiguration();
        engines->createConnection(*ras, *network);
        vpn = engines->vpn();
        ConnectMachineNetwork(*network, *vpn);
    }
    ~UserClient() {
        engines.reset();
        ras.reset();
        network.reset();
        setNetworkPlatform(nullptr, nullptr);
        serviceNetwork.reset();
    }

    void requireService() {
        check(service != nullptr,
              QStringLiteral("the client does not dial through the service: ") +
                  (dynamic_cast<UnavailableRemoteAccess*>(ras.get())
                       ? static_cast<UnavailableRemoteAccess*>(ras.get())->text()
                       : QStringLiteral("it dials by itself")));
    }
    void showInit() {
        engines->mainWindow.ShowInitPending = QStringLiteral("2");
        engines->mainWindow.mainshowTimer();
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
    // Waits for the monitor to decide the dial: connected, or a failure text.
    bool waitConnected() {
        return waitFor(
                   [this] { return VpnConnected == 1 || engines->controls.isEnabled("btn_conn"); },
                   90) &&
               VpnConnected == 1;
    }
    QString interfaceName() {
        return static_cast<HelperConnection&>(ras->connection()).interfaceName(vpn->DialHandle);
    }

    // Connects, then checks what the user sees while connected: the status texts, the tunnel's
    // address, rising counters, the routes (the server and the backend through the home
    // router, everything else through the tunnel, the default route untouched) and the
    // addresses the web host and the backend see.
    QString connectAndVerify(const QString& line, const QString& server) {
        selectLine(line);
        vpn->btn_connClick();
        check(vpn->DialHandle != 0, QStringLiteral("no dial started: ") +
                                        engines->panel.statuslabel() + QStringLiteral(" / ") +
                                        prompts.last);
        check(waitConnected(), QStringLiteral("not connected: ") + engines->panel.statuslabel() +
                                   QStringLiteral(" / ") + ras->connection().StatusStr);
        check(engines->panel.statuslabel() == QStringLiteral("连接成功"),
              QStringLiteral("status ") + engines->panel.statuslabel());
        check(vpn->StatusBar1Panel0 == QStringLiteral("服务器连接成功"),
              QStringLiteral("panel ") + vpn->StatusBar1Panel0);
        RasConnection& connection = ras->connection();
        check(connection.GetProtocolEx(vpn->DialHandle) == 0 && !connection.ClientIP.isEmpty(),
              QStringLiteral("no tunnel address"));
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
        RasTrafficMeter& meter = ras->trafficMeter();
        meter.PerfRasConn[1] = vpn->DialHandle;
        meter.GetPerfStats();
        const quint32 sent = meter.PerfXmitCur[0];
        const QString seen = seenBy(webHost);
        check(seen == server, QStringLiteral("the web host sees ") + seen);
        const QString backendSees = seenBy(backendMainNode);
        check(backendSees == HomeAddress, QStringLiteral("the backend sees ") + backendSees);
        meter.GetPerfStats();
        check(meter.PerfXmitCur[0] > sent, QStringLiteral("the counters did not rise"));
        return QStringLiteral("%1 %2, web host sees %3")
            .arg(interfaceName(), connection.ClientIP, seen);
    }

    void disconnect() {
        vpn->btn_disconnClick();
        check(engines->panel.statuslabel() == QStringLiteral("连接已经断开"),
              QStringLiteral("after disconnect: ") + engines->panel.statuslabel());
        check(vpn->DialHandle == 0 && VpnConnected == 0, QStringLiteral("still connected"));
    }

    std::unique_ptr<RemoteAccess> ras;
    HelperRemoteAccess* service = nullptr;
    std::unique_ptr<PrivilegedNetwork> serviceNetwork;
    std::unique_ptr<MachineNetworkConfiguration> network;
    std::unique_ptr<ClientEngines> engines;
    VpnEngine* vpn = nullptr;
};

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Waits (the event loop running) for a line from the case on standard input.
QByteArray awaitWord() {
    waitFor(
        [] {
            pollfd p{0, POLLIN, 0};
            return ::poll(&p, 1, 0) > 0;
        },
        600);
    QByteArray line;
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

QString connectAndDisconnect(bool modeTwo) {
    signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    ReplaceLineCatalogue(ownCatalogue());
    UserClient c;
    c.requireService();
    if (modeTwo) {
        c.vpn->rb_pptp = false;
        c.vpn->rb_lp2pClick();
    }
    c.showInit();
    c.showArea(QStringLiteral("VM"));
    const QString up = modeTwo ? c.connectAndVerify(QStringLiteral("B"), serverBAddress)
                               : c.connectAndVerify(QStringLiteral("server"), serverAddress);
    c.disconnect();
    return up;
}

QString failedDial(const QString& password, const QString& line, const QString& expected) {
    signInAs(QStringLiteral("demo"), password);
    ReplaceLineCatalogue(ownCatalogue());
    UiLanguage = 2;
    UserClient c;
    c.requireService();
    c.showInit();
    c.showArea(QStringLiteral("VM"));
    c.selectLine(line);
    c.vpn->btn_connClick();
    const bool connected = c.waitConnected();
    check(!connected, QStringLiteral("connected"));
    check(c.engines->panel.statuslabel() == expected,
          QStringLiteral("status ") + c.engines->panel.statuslabel());
    return c.engines->panel.statuslabel();
}

// Connects in mode one and sets Google's DNS servers for the physical adapter, says "UP", and
// waits for the case's word: "down" disconnects (the case may kill it instead).
QString connectAndHold() {
    signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    ReplaceLineCatalogue(ownCatalogue());
    UserClient c;
    c.requireService();
    c.showInit();
    c.showArea(QStringLiteral("VM"));
    const QString up = c.connectAndVerify(QStringLiteral("server"), serverAddress);
    check(c.network->setlocaldns(QStringLiteral("8.8.8.8,8.8.4.4")),
          QStringLiteral("the DNS list was refused"));
    const QStringList servers = networkTables().adapterDns(PhysicalAdapter).staticServers;
    check(servers == QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")},
          QStringLiteral("the physical adapter's DNS servers: ") + servers.join(','));
    say(QStringLiteral("UP ") + up);
    const QByteArray word = awaitWord();
    check(word == "down", QStringLiteral("no word to end"));
    c.disconnect();
    return up + QStringLiteral("; disconnected");
}

// A user outside the service's group: the dial fails at once with the service's refusal.
QString refusedUser() {
    signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    ReplaceLineCatalogue(ownCatalogue());
    UiLanguage = 2;
    UserClient c;
    check(dynamic_cast<UnavailableRemoteAccess*>(c.ras.get()) != nullptr,
          QStringLiteral("the service was not refused"));
    check(!c.serviceNetwork, QStringLiteral("network operations through a refusing service"));
    c.showInit();
    c.showArea(QStringLiteral("VM"));
    c.selectLine(QStringLiteral("server"));
    c.vpn->btn_connClick();
    const QString status = c.engines->panel.statuslabel();
    check(status.contains(QStringLiteral("The connection service refused this user")) &&
              status.contains(OutsideUser),
          QStringLiteral("status ") + status);
    check(c.vpn->DialHandle == 0 && VpnConnected == 0, QStringLiteral("a dial started"));
    return status;
}

std::map<QString, std::function<QString()>>& userSides() {
    static std::map<QString, std::function<QString()>> sides;
    return sides;
}

// ===== The case's side: runs in the case runner, as root =====

// This program started again as `user` for the user's side `name`: its standard output carries
// "UP <detail>" where a side holds, and "RESULT PASS|FAIL <detail>" at its end; its standard
// input takes the case's word.
class UserSide {
public:
    UserSide(const QString& user, const QString& name) {
        const passwd* account = ::getpwnam(user.toLatin1().constData());
        check(account != nullptr, QStringLiteral("no user ") + user);
        const uid_t uid = account->pw_uid;
        const gid_t gid = account->pw_gid;
        std::vector<gid_t> groups(64);
        int count = int(groups.size());
        check(::getgrouplist(account->pw_name, gid, groups.data(), &count) >= 0,
              QStringLiteral("too many groups"));
        groups.resize(size_t(count));
        const QString home = QStringLiteral("/tmp/kvt-users/") + user;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"KVT_PEERS_DIR", "KVT_RUN_DIR", "KVT_VM_ONLY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("USER"), user);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("KVT_HKCU_DIR"), home + QStringLiteral("/hkcu"));
        env.insert(QStringLiteral("KVT_HKLM_DIR"), home + QStringLiteral("/hklm"));
        env.insert(QStringLiteral("KVT_HELPER_SOCKET"), ServiceSocket);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([uid, gid, groups] {
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(126);
        });
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--user-side"), name, serverAddress, serverBAddress,
                        backendMainNode, backendFallbackNode, webHost});
        check(process_.waitForStarted(), QStringLiteral("the user's side did not start"));
    }
    ~UserSide() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The rest of the next line that starts with `prefix`; fails the case when the side ends
    // or `seconds` pass first.
    QString awaitLine(const QString& prefix, int seconds) {
        QString found;
        waitFor(
            [&] {
                output_ += process_.readAllStandardOutput();
                for (qsizetype end; (end = output_.indexOf('\n')) >= 0;) {
                    const QString line = QString::fromUtf8(output_.left(end));
                    output_.remove(0, end + 1);
                    if (line.startsWith(prefix)) {
                        found = line.mid(prefix.size());
                        return true;
                    }
                    if (line.startsWith(QStringLiteral("RESULT ")))
                        throw CaseFailed{QStringLiteral("the user's side ended: ") + line};
                }
                return process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0;
            },
            seconds);
        check(!found.isNull(), QStringLiteral("the user's side said no %1(exit %2)")
                                   .arg(prefix)
                                   .arg(process_.exitCode()));
        return found;
    }
    // Its result, which must be a pass.
    QString result(int seconds = 240) {
        const QString line = awaitLine(QStringLiteral("RESULT "), seconds);
        check(line.startsWith(QStringLiteral("PASS ")), QStringLiteral("the user's side: ") + line);
        process_.waitForFinished(10000);
        return line.mid(5);
    }
    void tell(const QByteArray& word) {
        process_.write(word + '\n');
        process_.waitForBytesWritten(5000);
    }
    void kill() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
    QByteArray output_;
};

QString fileList(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' '));
}

// What the service's dials and the client's requests leave: nothing. No dial process of the
// service, no PPP interface, no entry or run folder, none of the program's routes, the route
// table and the resolver file as they were.
bool serviceLeftNothing(const QString& routesBefore, const QByteArray& resolverBefore) {
    return quiet() && pppInterfaces().isEmpty() && fileList(ServicePeers).isEmpty() &&
           fileList(ServiceRuns).isEmpty() && ownRoutesLeft().isEmpty() &&
           routeTables() == routesBefore && readFile(ResolverFile) == resolverBefore;
}

QString whatIsLeft(const QString& routesBefore, const QByteArray& resolverBefore) {
    return QStringLiteral(
               "processes [%1], interfaces [%2], entries [%3], run [%4], routes [%5]%6%7")
        .arg(processDetails(), pppInterfaces().join(QLatin1Char(',')), fileList(ServicePeers),
             fileList(ServiceRuns), ownRoutesLeft(),
             routeTables() == routesBefore ? QString()
                                           : QStringLiteral(", the route table changed"),
             readFile(ResolverFile) == resolverBefore
                 ? QString()
                 : QStringLiteral(", resolver file: ") +
                       QString::fromLatin1(readFile(ResolverFile)).replace('\n', " / "));
}

void verifyServiceLeftNothing(const QString& routesBefore, const QByteArray& resolverBefore) {
    check(waitFor([&] { return serviceLeftNothing(routesBefore, resolverBefore); }, 30),
          QStringLiteral("left behind: ") + whatIsLeft(routesBefore, resolverBefore));
}

// How long after now each part of what a dial and its client's requests leave takes to go,
// waited for one after the other, the cheapest to look at first (a part gone before the one
// waited for ahead of it counts with that one's time).
QString timesToClean(const QString& routesBefore, const QByteArray& resolverBefore) {
    const std::vector<std::pair<QString, std::function<bool()>>> parts{
        {QStringLiteral("DNS"),
         [&] {
             return readFile(ResolverFile) == resolverBefore;
         }},
        {QStringLiteral("entries"),
         [] {
             return fileList(ServicePeers).isEmpty() && fileList(ServiceRuns).isEmpty();
         }},
        {QStringLiteral("own routes"),
         [] {
             return ownRoutesLeft().isEmpty();
         }},
        {QStringLiteral("processes"),
         [] {
             return quiet();
         }},
        {QStringLiteral("interfaces"),
         [] {
             return pppInterfaces().isEmpty();
         }},
        {QStringLiteral("route table"),
         [&] {
             return routeTables() == routesBefore;
         }},
    };
    QElapsedTimer timer;
    timer.start();
    QStringList texts;
    for (const auto& [name, gone] : parts) {
        const bool went = waitFor(gone, 30);
        const qint64 ms = timer.elapsed();
        texts << name + QStringLiteral(" %1 s").arg(double(ms) / 1000.0, 0, 'f', 2);
        check(went, name + QStringLiteral(" never went: ") + texts.join(QStringLiteral(", ")));
        // The service ends the dial with SIGKILL 0.75 s after the end of the connection and
        // undoes the rest at once; the bound leaves room for emulation on a busy host. The
        // route table is looked at last, and slowly.
        check(name == u"route table" || ms <= KilledClientCleanMs,
              name + QStringLiteral(" went too late: ") + texts.join(QStringLiteral(", ")));
    }
    return texts.join(QStringLiteral(", "));
}

// The pid of the service in this namespace; 0 when it does not run.
qint64 servicePid() {
    const QList<qint64> pids = processes("kvt-helperd");
    return pids.size() == 1 ? pids.first() : 0;
}

// Sends `bytes` to the service on a connection of its own and returns the last message before
// the service closes it.
std::optional<helper::Message> sendRaw(const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(ServiceSocket);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    std::optional<helper::Message> last;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size()) {
        helper::FrameReader frames;
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        ssize_t n = 0;
        while (::poll(&p, 1, 15000) > 0 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            frames.append(QByteArrayView(buffer, n));
            QByteArray payload;
            while (frames.next(payload) == helper::FrameReader::Status::Ready)
                last = helper::DecodePayload(payload);
        }
    }
    ::close(fd);
    return last;
}

QString refusalOf(const std::optional<helper::Message>& message) {
    const auto* refusal = message ? std::get_if<helper::Refusal>(&*message) : nullptr;
    return refusal ? refusal->text : QStringLiteral("(no refusal)");
}

// A case whose user's side runs to its end by itself; afterwards nothing is left.
QString wholeUserCase(const QString& side) {
    const QString routes = routeTables();
    const QByteArray resolver = readFile(ResolverFile);
    UserSide user(GroupUser, side);
    const QString detail = user.result();
    verifyServiceLeftNothing(routes, resolver);
    return detail + QStringLiteral("; nothing left, route table as before");
}

} // namespace

void addHelperCases() {
    userSides()[QStringLiteral("mode-one")] = [] {
        return connectAndDisconnect(false);
    };
    userSides()[QStringLiteral("mode-two")] = [] {
        return connectAndDisconnect(true);
    };
    userSides()[QStringLiteral("wrong-password")] = [] {
        return failedDial(QStringLiteral("not-the-password"), QStringLiteral("server"),
                          QStringLiteral("Error:691 Username or password cannot be verified"));
    };
    userSides()[QStringLiteral("server-down")] = [] {
        return failedDial(QStringLiteral("demo123"), QStringLiteral("refused"),
                          QStringLiteral("Error:800 May your network to limit or the line fault"));
    };
    userSides()[QStringLiteral("hold")] = connectAndHold;
    userSides()[QStringLiteral("refused")] = refusedUser;

    addCase(QStringLiteral("helper-mode-one-connect-disconnect"),
            [] { return wholeUserCase(QStringLiteral("mode-one")); });
    addCase(QStringLiteral("helper-mode-two-connect-disconnect"),
            [] { return wholeUserCase(QStringLiteral("mode-two")); });
    addCase(QStringLiteral("helper-wrong-password"),
            [] { return wholeUserCase(QStringLiteral("wrong-password")); });
    addCase(QStringLiteral("helper-server-down"),
            [] { return wholeUserCase(QStringLiteral("server-down")); });

    addCase(QStringLiteral("helper-client-killed"), [] {
        // A client killed while connected (with its direct route and the DNS servers it set):
        // the service ends its dial and undoes its changes as soon as the connection ends.
        const QString routes = routeTables();
        const QByteArray resolver = readFile(ResolverFile);
        UserSide user(GroupUser, QStringLiteral("hold"));
        const QString up = user.awaitLine(QStringLiteral("UP "), 240);
        check(dialProcesses().size() == 1 && processes("pptpgw").size() == 1,
              QStringLiteral("the service's dial while connected: ") + processDetails());
        check(readFile(ResolverFile) != resolver, QStringLiteral("no DNS change to undo"));
        user.kill();
        const QString times = timesToClean(routes, resolver);
        return QStringLiteral("%1; killed, then gone after: %2").arg(up, times);
    });

    addCase(QStringLiteral("helper-user-outside-group"), [] {
        const qint64 pid = servicePid();
        UserSide user(OutsideUser, QStringLiteral("refused"));
        const QString detail = user.result();
        check(servicePid() == pid && pid != 0, QStringLiteral("the service did not survive"));
        return detail;
    });

    addCase(QStringLiteral("helper-malformed-frame"), [] {
        // Broken frames on connections of their own while a user's dial is up: each such
        // connection is refused and closed, the service and the dial go on.
        const QString routes = routeTables();
        const QByteArray resolver = readFile(ResolverFile);
        const qint64 pid = servicePid();
        check(pid != 0, QStringLiteral("the service does not run"));
        UserSide user(GroupUser, QStringLiteral("hold"));
        user.awaitLine(QStringLiteral("UP "), 240);
        const QByteArray hello = *helper::EncodeFrame(helper::Hello{});
        const QString overCap =
            refusalOf(sendRaw(hello + QByteArray("\x00\x01\x00\x01", 4) + QByteArray(64, 'x')));
        check(overCap.contains(QStringLiteral("over 65536")),
              QStringLiteral("a frame over the cap: ") + overCap);
        const QString unknown =
            refusalOf(sendRaw(hello + QByteArray("\x00\x00\x00\x02\x03\xe7", 6)));
        check(unknown.contains(QStringLiteral("unknown message type")),
              QStringLiteral("an unknown message: ") + unknown);
        check(servicePid() == pid, QStringLiteral("the service did not survive"));
        check(dialProcesses().size() == 1 && !pppInterfaces().isEmpty(),
              QStringLiteral("the user's dial ended: ") + processDetails());
        user.tell("down");
        const QString detail = user.result();
        verifyServiceLeftNothing(routes, resolver);
        return QStringLiteral("refused: \"%1\", \"%2\"; the user's dial went on: %3")
            .arg(overCap, unknown, detail);
    });
}

int runHelperUserSide(const QString& name) {
    QString outcome = QStringLiteral("PASS");
    QString detail;
    try {
        check(::geteuid() != 0, QStringLiteral("the user's side runs as root"));
        const auto side = userSides().find(name);
        check(side != userSides().end(), QStringLiteral("no user's side ") + name);
        detail = side->second();
    } catch (const CaseFailed& f) {
        outcome = QStringLiteral("FAIL");
        detail = f.detail;
    }
    say(QStringLiteral("RESULT ") + outcome + QLatin1Char(' ') + detail.simplified());
    return outcome == u"PASS" ? 0 : 1;
}

} // namespace kvt::vm
