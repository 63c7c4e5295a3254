// The client's side of kvt-helperd: which remote-access service the client picks, what a dial
// says when no service can dial for it, the connection engine dialling through the helper as it
// does in-process, the network configuration changing routes and DNS through it, and the close
// sequence that a SIGTERM runs. The helper is a child process of the test on a temporary
// socket, with the stand-in pppd of tests/fixtures behind it (this kernel has no PPP). Both run
// in a private network namespace (root) where a veth link "eth0" on 10.1.0.2/24, whose default
// route goes through 10.1.0.1, stands for the physical adapter.

#include "app/client_engines.h"
#include "backend/session_state.h"
#include "common/linux/termination_signals.h"
#include "common/shared_flags.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "file_contents.h"
#include "helper_process.h"
#include "lines/line_catalogue.h"
#include "netcfg/linux/linux_network.h"
#include "netcfg/machine_network_configuration.h"
#include "netcfg/network_configuration.h"
#include "private_network.h"
#include "recording_prompts.h"
#include "route_tables.h"
#include "scrambler.h"
#include "signed_in_session.h"
#include "stand_in_ppp.h"
#include "temp_settings.h"
#include "vpn/linux/helper_privileged_network.h"
#include "vpn/linux/helper_remote_access.h"
#include "vpn/linux/pppd_remote_access.h"
#include "vpn/linux/unavailable_remote_access.h"
#include "vpn/vpn_engine.h"
#include "vpn/vpn_texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kvt;
using namespace kvt::test;

namespace {

constexpr int WaitMs = 20000;
const QString Area = QStringLiteral("测试区");

const QByteArray Resolver = "search example.net\nnameserver 10.1.0.53\n";

bool processAlive(const QString& pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

} // namespace

class TestHelperClient : public QObject {
    Q_OBJECT

    bool networkReady = false;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HelperProcess> helperd;
    std::unique_ptr<RecordingPrompts> prompts;
    std::unique_ptr<TempSettings> settings;

    QString record() const { return dir->filePath(QStringLiteral("record")); }
    QStringList runs() const {
        return QString::fromLatin1(readAll(record() + QStringLiteral("/runs")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<HelperRemoteAccess> newClient() {
        auto channel = std::make_unique<HelperChannel>(helperd->socketPath());
        if (channel->open() != HelperChannel::OpenResult::Open)
            return nullptr;
        return std::make_unique<HelperRemoteAccess>(
            std::move(channel), DialLog(dir->filePath(QStringLiteral("dial.log"))));
    }

    // The connection engine of a signed-in window with one line of the user's own account
    // (mark 1: no pre-dial query).
    struct Engine {
        InactiveNetworkConfiguration network;
        ClientEngines engines;
        VpnEngine* vpn = nullptr;
        int exitCode = -1;
    };
    std::unique_ptr<Engine> makeEngine(RemoteAccess& ras) {
        SignInAs(QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("127.0.0.1:1"));
        ReplaceLineCatalogue(QStringLiteral("[") + Area + QStringLiteral("]\nown=") +
                             QString::fromStdString(server::scrambleShort("127.0.0.11")) +
                             QStringLiteral(",45%,0,1,0\n"));
        auto engine = std::make_unique<Engine>();
        Engine* e = engine.get();
        engine->engines.mainWindow.exitProcess = [e](int code) {
            e->exitCode = code;
        };
        engine->engines.createConnection(ras, engine->network);
        engine->vpn = engine->engines.vpn();
        engine->vpn->pumpWait = [](int) {
        };
        LineChooser& lines = engine->engines.lines;
        lines.AreaTxt2 = {Area};
        lines.AreaTxt2Index = 0;
        lines.AreaTxt2Change();
        lines.IPAddrTxtIndex = int(lines.IPAddrTxt.indexOf(QStringLiteral("own")));
        return engine;
    }

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0 || !PrivateNetworkFailure().empty())
            return;
        QVERIFY(Ip({"link", "add", "eth0", "type", "veth", "peer", "name", "lan0"}));
        for (const char* link : {"eth0", "lan0"})
            QVERIFY(Ip({"link", "set", link, "up"}));
        QVERIFY(Ip({"addr", "add", "10.1.0.2/24", "dev", "eth0"}));
        QVERIFY(Ip({"route", "add", "default", "via", "10.1.0.1", "dev", "eth0"}));
        QVERIFY(Ip({"neigh", "add", "10.1.0.1", "lladdr", "02:00:00:00:00:01", "dev", "eth0", "nud",
                    "permanent"}));
        QVERIFY(WaitForSettledRouteTables());
        networkReady = true;
    }

    void init() {
        if (::geteuid() != 0)
            QSKIP("kvt-helperd runs as root only");
        UiLanguage = 0;
        VpnConnected = 0;
        RoutesAdded = 0;
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(record()));
        helperd = std::make_unique<HelperProcess>(dir->path(), record());
        prompts = std::make_unique<RecordingPrompts>();
        settings = std::make_unique<TempSettings>();
        qputenv("KVT_DIAL_LOG", QFile::encodeName(dir->filePath(QStringLiteral("dial.log"))));
    }
    void cleanup() {
        if (helperd && QTest::currentTestFailed())
            qWarning("kvt-helperd said:\n%s", helperd->output().constData());
        helperd.reset();
        settings.reset();
        prompts.reset();
        dir.reset();
        qunsetenv("KVT_HELPER_SOCKET");
        qunsetenv("KVT_DIAL_LOG");
        UiLanguage = 0;
        VpnConnected = 0;
        RoutesAdded = 0;
    }

    // The helper when its socket answers, else (as root) the dial layer in this process.
    void theClientPicksTheHelperWhenItAnswers() {
        QVERIFY(helperd->start());
        qputenv("KVT_HELPER_SOCKET", QFile::encodeName(helperd->socketPath()));
        std::unique_ptr<RemoteAccess> ras = CreateRemoteAccess();
        QVERIFY(dynamic_cast<HelperRemoteAccess*>(ras.get()));
        qputenv("KVT_HELPER_SOCKET", QFile::encodeName(dir->filePath(QStringLiteral("none"))));
        ras = CreateRemoteAccess();
        QVERIFY(dynamic_cast<PppdRemoteAccess*>(ras.get()));
    }

    // The network operations follow the remote-access service: over the helper when the client
    // dials through it, the process's own otherwise.
    void theNetworkOperationsFollowTheRemoteAccessService() {
        QVERIFY(helperd->start());
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        const std::unique_ptr<PrivilegedNetwork> network = CreatePrivilegedNetworkFor(*ras);
        const auto* viaHelper = dynamic_cast<HelperPrivilegedNetwork*>(network.get());
        QVERIFY(viaHelper);
        UnavailableRemoteAccess none(UnavailableRemoteAccess::Why::NotRunning, QString());
        QVERIFY(!CreatePrivilegedNetworkFor(none));
        PppdRemoteAccess inProcess(standInPppdConfig(QDir(dir->path()), record()));
        QVERIFY(!CreatePrivilegedNetworkFor(inProcess));
    }

    // The network configuration of a client that dials through the helper: the direct route
    // and the physical adapter's DNS servers are set through the helper, the route goes with
    // the disconnect, and the DNS servers go back when the client's connection ends.
    void theNetworkConfigurationGoesThroughTheHelper() {
        if (!networkReady)
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(writeAll(helperd->resolverFile(), Resolver));
        QVERIFY(helperd->start());
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        std::unique_ptr<PrivilegedNetwork> viaHelper = CreatePrivilegedNetworkFor(*ras);
        QVERIFY(viaHelper);
        LinuxNetworkConfig readConfig;
        readConfig.dns = LinuxNetworkConfig::Dns::ResolverFile;
        readConfig.resolverFile = helperd->resolverFile();
        LinuxNetwork tables(readConfig);
        const QByteArray before = RouteTables();
        {
            MachineNetworkConfiguration c(tables, *viaHelper);
            c.directRouteAddress = [] {
                return QStringLiteral("198.51.100.7");
            };
            c.routetypeChange(0);
            c.getlocaldns();
            QCOMPARE(c.LocalDns, QStringLiteral("10.1.0.53"));
            c.addrouterlist();
            QCOMPARE(c.addedRoutes().size(), 1);
            QCOMPARE(RoutesTo(QStringLiteral("198.51.100.7")),
                     QStringLiteral("198.51.100.7 via 10.1.0.1 dev eth0 proto 75"));
            QVERIFY(c.setlocaldns(QStringLiteral("8.8.8.8,8.8.4.4")));
            QCOMPARE(readAll(helperd->resolverFile()),
                     "search example.net\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n");
            // The helper takes IPv4 servers only; the client does not ask it for others.
            QCOMPARE(viaHelper
                         ->setAdapterDns(QStringLiteral("eth0"),
                                         {QHostAddress(QStringLiteral("2001:db8::53"))})
                         .error,
                     EAFNOSUPPORT);
            c.delrouterlist();
            QCOMPARE(RouteTables(), before);
        }
        viaHelper.reset();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(helperd->resolverFile()), Resolver, WaitMs);
    }

    // A client that dials by itself (root, no helper) writes its dial log too.
    void dialsInProcessAreLogged() {
        qputenv("KVT_HELPER_SOCKET", QFile::encodeName(dir->filePath(QStringLiteral("none"))));
        const PppdConfig config = standInPppdConfig(QDir(dir->path()), record());
        qputenv("KVT_PEERS_DIR", QFile::encodeName(config.peersDir));
        qputenv("KVT_RUN_DIR", QFile::encodeName(config.runDir));
        qputenv("KVT_PPTP", QFile::encodeName(config.pptp));
        std::unique_ptr<RemoteAccess> ras = CreateRemoteAccess();
        for (const char* name : {"KVT_PEERS_DIR", "KVT_RUN_DIR", "KVT_PPTP", "KVT_PPPD"})
            qunsetenv(name);
        QVERIFY(dynamic_cast<PppdRemoteAccess*>(ras.get()));
        RasEntryEditor& editor = ras->entryEditor();
        editor.PPPDefault();
        editor.VpnStrategy = VpnStrategyPptpOnly;
        editor.LocalPhoneNumber = QStringLiteral("203.0.113.7");
        editor.UserName = QStringLiteral("demo");
        editor.Password = QStringLiteral("secret");
        QCOMPARE(editor.PutAllEntryProps(QStringLiteral("e1")), 0);
        ras->connection().EntryName = QStringLiteral("e1");
        RasHandle handle = 0;
        QCOMPARE(ras->connection().AutoConnectEx(handle), 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(ras->connection().ConnectState), RasStateConnected, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(dir->filePath(QStringLiteral("dial.log")))
                                     .contains("e1 remote IP address 10.100.0.1"),
                                 WaitMs);
    }

    // The client refuses a helper of another protocol version, saying so.
    void anotherProtocolVersionIsRefused() {
        const QString path = dir->filePath(QStringLiteral("other.sock"));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listening, 1) == 0);
        // A helper of a later release: it greets with its own version.
        std::thread other([listening] {
            const int fd = ::accept(listening, nullptr, nullptr);
            const QByteArray welcome = *helper::EncodeFrame(helper::Welcome{99});
            char buffer[64];
            [[maybe_unused]] const ssize_t hello = ::read(fd, buffer, sizeof buffer);
            [[maybe_unused]] const ssize_t sent = ::write(fd, welcome.constData(), welcome.size());
            [[maybe_unused]] const ssize_t end = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
        });
        HelperChannel channel(path);
        QCOMPARE(channel.open(), HelperChannel::OpenResult::Refused);
        other.join();
        ::close(listening);
        QVERIFY2(channel.reason().contains(QStringLiteral("protocol version 99")),
                 qPrintable(channel.reason()));
        QVERIFY(!channel.isOpen());
    }

    // A user the helper does not serve, or with no helper running, gets a dial that fails at
    // once and says why.
    void aUserWithoutTheHelperIsToldWhy_data() {
        QTest::addColumn<bool>("helperRuns");
        QTest::addColumn<bool>("socketOpenToAll");
        QTest::addColumn<QString>("text");
        QTest::newRow("no helper") << false << false << "sudo systemctl start kvt-helperd.socket";
        QTest::newRow("not in the group, refused by the helper")
            << true << true << "refused this user: the user nobody may not dial";
        // The socket belongs to the helper's group (here: staff) with mode 0660.
        QTest::newRow("not in the group, kept out by the socket")
            << true << false
            << "refused this user: the user nobody may not dial: only root and the members of "
               "the group staff may dial; add the user to it (sudo adduser nobody staff)";
    }
    void aUserWithoutTheHelperIsToldWhy() {
        QFETCH(bool, helperRuns);
        QFETCH(bool, socketOpenToAll);
        QFETCH(QString, text);
        if (!::getgrnam("nogroup") || !::getgrnam("staff"))
            QSKIP("this system has no user nobody in the group nogroup, or no group staff");
        QVERIFY(::chmod(QFile::encodeName(dir->path()).constData(), 0755) == 0);
        if (helperRuns) {
            QVERIFY(helperd->start({QStringLiteral("--group"), QStringLiteral("staff")}));
            if (socketOpenToAll)
                QVERIFY(::chmod(QFile::encodeName(helperd->socketPath()).constData(), 0666) == 0);
        }
        qputenv("KVT_HELPER_SOCKET", QFile::encodeName(helperd->socketPath()));
        UiLanguage = 2;
        // Written by the child, which is nobody.
        const QString statusFile = dir->filePath(QStringLiteral("status"));
        QFile(statusFile).open(QIODevice::WriteOnly);
        QVERIFY(::chmod(QFile::encodeName(statusFile).constData(), 0666) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                _exit(10);
            std::unique_ptr<RemoteAccess> ras = CreateRemoteAccess();
            if (!dynamic_cast<UnavailableRemoteAccess*>(ras.get()))
                _exit(11);
            // What the connect procedure does: the entry, then the dial.
            if (ras->entryEditor().PutAllEntryProps(QStringLiteral("e")) != 0 ||
                ras->connection().GetDialParams() != 0)
                _exit(12);
            RasHandle handle = 0;
            if (ras->connection().AutoConnectEx(handle) != RasErrorPortNotAvailable)
                _exit(13);
            QFile out(statusFile);
            if (!out.open(QIODevice::WriteOnly))
                _exit(14);
            out.write(ras->connection().StatusStr.toUtf8());
            out.close();
            _exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QString said = QString::fromUtf8(readAll(statusFile));
        QVERIFY2(said.contains(text), qPrintable(said));
    }

    void theServiceTextInEachLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("start");
        QTest::newRow("English") << 2 << "The connection service is not running. Start it with: ";
        QTest::newRow("simplified Chinese") << 1 << "连接服务没有运行。请用以下命令启动它：";
        QTest::newRow("traditional Chinese")
            << 3 << ToTraditional(QStringLiteral("连接服务没有运行。请用以下命令启动它："));
    }
    void theServiceTextInEachLanguage() {
        QFETCH(int, language);
        QFETCH(QString, start);
        UiLanguage = language;
        UnavailableRemoteAccess ras(UnavailableRemoteAccess::Why::NotRunning, QString());
        QCOMPARE(ras.text(), start + QStringLiteral("sudo systemctl start kvt-helperd.socket"));
    }

    // The connection engine sees the same outcomes through the helper as in-process.
    void theEngineDialsThroughTheHelper_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("error");
        QTest::newRow("connected, then disconnected") << "connected" << 0;
        QTest::newRow("wrong password") << "wrong-password" << 691;
        QTest::newRow("server down") << "refused" << 800;
    }
    void theEngineDialsThroughTheHelper() {
        QFETCH(QString, scenario);
        QFETCH(int, error);
        QVERIFY(helperd->start({}, {QStringLiteral("KVT_STANDIN_SCENARIO=") + scenario}));
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        std::unique_ptr<Engine> engine = makeEngine(*ras);
        VpnEngine& vpn = *engine->vpn;
        vpn.btn_connClick();
        QVERIFY(vpn.DialHandle != 0);
        if (error != 0) {
            QTRY_COMPARE_WITH_TIMEOUT(engine->engines.panel.statuslabel(), DialErrorText(error),
                                      WaitMs);
            QVERIFY(engine->engines.controls.isEnabled(QStringLiteral("btn_conn")));
            QCOMPARE(VpnConnected, 0);
            QTRY_VERIFY_WITH_TIMEOUT(QDir(helperd->peersDir()).isEmpty(), WaitMs);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(VpnConnected, 1, WaitMs);
        // The monitor deleted the entry once the link was up.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(helperd->peersDir()).isEmpty(), WaitMs);
        const QString pppd = runs().value(0);
        QVERIFY(processAlive(pppd));
        vpn.btn_disconnClick();
        QCOMPARE(VpnConnected, 0);
        QCOMPARE(engine->engines.panel.statuslabel(), QStringLiteral("连接已经断开"));
        QVERIFY(!processAlive(pppd));
    }

    // SIGTERM (a logout) runs the close sequence as main() wires it: the dial ends with the
    // program instead of running on.
    void aTerminationSignalRunsTheCloseSequence() {
        QVERIFY(helperd->start());
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        std::unique_ptr<Engine> engine = makeEngine(*ras);
        engine->vpn->btn_connClick();
        QTRY_COMPARE_WITH_TIMEOUT(VpnConnected, 1, WaitMs);
        const QString pppd = runs().value(0);
        QVERIFY(processAlive(pppd));

        VpnConnected = 1; // the close question would be asked: a signal never asks it
        TerminationSignals termination;
        MainWindowEngine& mw = engine->engines.mainWindow;
        connect(&termination, &TerminationSignals::received, this, [&mw] { mw.FormClose(); });
        ::raise(SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(engine->exitCode, 0, WaitMs);
        QVERIFY(prompts->questions.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pppd), WaitMs);
        QVERIFY(QDir(helperd->peersDir()).isEmpty());
    }
};

int main(int argc, char** argv) {
    // Before anything starts a thread: the namespace belongs to the thread that makes it, and
    // the helpers the test starts inherit it.
    if (::geteuid() == 0)
        EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestHelperClient test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_helper_client.moc"
