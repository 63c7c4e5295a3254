// The routes a dial adds, over the real kernel in a private network namespace (root): before
// the dial a host route to the server through the gateway in use, once the link is up
// 0.0.0.0/1 and 128.0.0.0/1 through the tunnel's interface, and afterwards, however the dial
// ended, the route table exactly as it was. This kernel has no PPP: pppd and xl2tpd are the
// stand-ins of tests/fixtures, and a veth link named "ppp0" is the interface they announce.

#include "file_contents.h"
#include "netcfg/linux/linux_network.h"
#include "netcfg/network_platform.h"
#include "netcfg/network_tables.h"
#include "private_network.h"
#include "route_tables.h"
#include "stand_in_ppp.h"
#include "vpn/linux/pppd_remote_access.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

constexpr int WaitMs = 20000;
const QString Server = QStringLiteral("198.51.100.20");

const QByteArray Resolver = "nameserver 10.1.0.53\n";

} // namespace

class TestDialRoutesNetns : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LinuxNetwork> network;
    PppdConfig config;
    std::unique_ptr<PppdRemoteAccess> ras;
    QByteArray before;

    QString record() const { return dir->filePath(QStringLiteral("record")); }
    RasConnection& connection() { return ras->connection(); }

    RasHandle dial(bool l2tp = false, bool remoteDefaultGateway = true) {
        const QString name = QStringLiteral("0105973460");
        RasEntryEditor& editor = ras->entryEditor();
        editor.PPPDefault();
        editor.RemoteDefaultGateway = remoteDefaultGateway;
        editor.VpnStrategy = l2tp ? VpnStrategyL2tpOnly : VpnStrategyPptpOnly;
        editor.LocalPhoneNumber = Server;
        editor.UserName = QStringLiteral("demo");
        editor.Password = QStringLiteral("demo123");
        if (editor.PutAllEntryProps(name) != 0)
            return 0;
        connection().EntryName = name;
        RasHandle handle = 0;
        if (connection().GetDialParams() != 0 || connection().AutoConnectEx(handle) != 0)
            return 0;
        return handle;
    }

    bool tunnelRouted() {
        return RoutesTo("0.0.0.0/1") == u"0.0.0.0/1 dev ppp0 proto 75 scope link" &&
               RoutesTo("128.0.0.0/1") == u"128.0.0.0/1 dev ppp0 proto 75 scope link";
    }
    bool serverRouted() {
        return RoutesTo(Server) == Server + QStringLiteral(" via 10.1.0.1 dev eth0 proto 75");
    }

private Q_SLOTS:
    void initTestCase() {
        if (!PrivateNetworkFailure().empty())
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(AddAdapterAndTunnelLinks());
        // A route the user made: it must survive every dial.
        QVERIFY(Ip({"route", "add", "172.20.0.0/16", "via", "10.1.0.1"}));
        QVERIFY(WaitForSettledRouteTables());
    }

    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(record()));
        QFile resolver(dir->filePath("resolv.conf"));
        QVERIFY(resolver.open(QIODevice::WriteOnly) && resolver.write(Resolver) > 0);
        resolver.close();
        LinuxNetworkConfig netConfig;
        netConfig.dns = LinuxNetworkConfig::Dns::ResolverFile;
        netConfig.resolverFile = resolver.fileName();
        network = std::make_unique<LinuxNetwork>(netConfig);
        setNetworkPlatform(network.get(), network.get());
        config = standInPppdConfig(QDir(dir->path()), record());
        config.tunnelRoutes = true;
        ras = std::make_unique<PppdRemoteAccess>(config);
        before = RouteTables();
    }
    void cleanup() {
        ras.reset();
        setNetworkPlatform(nullptr, nullptr);
        network.reset();
        dir.reset();
        qunsetenv("KVT_STANDIN_SCENARIO");
    }

    // Connected, then hung up in both modes: the routes are in place when the link is up and
    // gone after; the tunnel adapter's DNS servers go with it.
    void connectedThenHungUp_data() {
        QTest::addColumn<bool>("l2tp");
        QTest::newRow("mode one") << false;
        QTest::newRow("mode two") << true;
    }
    void connectedThenHungUp() {
        QFETCH(bool, l2tp);
        const RasHandle handle = dial(l2tp);
        QVERIFY(handle != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
        QVERIFY(serverRouted());
        QVERIFY(tunnelRouted());
        QCOMPARE(RoutesTo("default"), QStringLiteral("default via 10.1.0.1 dev eth0"));
        QVERIFY(network->setAdapterDns("ppp0", {QHostAddress("8.8.8.8")}).ok());
        QCOMPARE(connection().DisconnectEx(handle, true, 3000), 0);
        QCOMPARE(int(connection().ConnectState), RasStateDisconnected);
        QCOMPARE(RouteTables(), before);
        QCOMPARE(readAll(dir->filePath("resolv.conf")), Resolver);
    }

    // The link drops, the dial fails, pppd is killed, the program closes: the table is what it
    // was each time.
    void endedOtherwise_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("ending"); // 0 by itself, a signal to pppd, -1 closing the program
        QTest::newRow("peer drops the link") << QByteArray("connected") << int(SIGUSR1);
        QTest::newRow("pppd killed") << QByteArray("connected") << int(SIGKILL);
        QTest::newRow("program closed") << QByteArray("connected") << -1;
        QTest::newRow("wrong password") << QByteArray("wrong-password") << 0;
        QTest::newRow("server unreachable") << QByteArray("unreachable") << 0;
        QTest::newRow("undecided, then closed") << QByteArray("undecided") << -1;
    }
    void endedOtherwise() {
        QFETCH(QByteArray, scenario);
        QFETCH(int, ending);
        qputenv("KVT_STANDIN_SCENARIO", scenario);
        const RasHandle handle = dial();
        QVERIFY(handle != 0);
        if (scenario == "connected") {
            QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
            QVERIFY(tunnelRouted());
        } else if (scenario == "undecided") {
            QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                      WaitMs);
            QVERIFY(serverRouted());
        }
        if (ending > 0)
            QVERIFY(::kill(pid_t(ras->dialer().processId(handle)), ending) == 0);
        if (ending < 0)
            ras->destroy();
        QTRY_VERIFY_WITH_TIMEOUT(!ras->dialer().isRunning(handle), WaitMs);
        QCOMPARE(RouteTables(), before);
    }

    // An entry without the remote default gateway: the tunnel is not the machine's route, and
    // the dial adds no route at all.
    void withoutRemoteDefaultGateway() {
        const RasHandle handle = dial(false, false);
        QVERIFY(handle != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
        QCOMPARE(RouteTables(), before);
        QCOMPARE(connection().DisconnectEx(handle, true, 3000), 0);
        QCOMPARE(RouteTables(), before);
    }

    // The stand-in's service takes no routes: tests that dial without asking for routes leave
    // the table alone.
    void noRoutesUnlessAskedFor() {
        ras.reset();
        config.tunnelRoutes = false;
        ras = std::make_unique<PppdRemoteAccess>(config);
        const RasHandle handle = dial();
        QVERIFY(handle != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
        QCOMPARE(RouteTables(), before);
    }
};

int main(int argc, char** argv) {
    // Before anything starts a thread: the namespace belongs to the thread that makes it.
    EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestDialRoutesNetns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dial_routes_netns.moc"
