// The machine's tables, the direct route, the tunnel's routes and the DNS of both adapters
// over the real kernel, in a private network namespace made for this test (root): a veth link
// "eth0" on 10.1.0.2/24 whose default route goes through 10.1.0.1 stands for the physical
// adapter, a veth link "ppp0" for the tunnel's interface (this kernel has no PPP).

#include "common/shared_flags.h"
#include "common/ui_language.h"
#include "file_contents.h"
#include "netcfg/linux/linux_network.h"
#include "netcfg/machine_network_configuration.h"
#include "netcfg/network_platform.h"
#include "netcfg/network_tables.h"
#include "netcfg/tunnel_routes.h"
#include "private_network.h"
#include "recording_prompts.h"
#include "route_tables.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

IpAddr addr(const char* text) {
    return *ParseIpv4(QLatin1String(text));
}

const QByteArray Resolver = "search example.net\nnameserver 10.1.0.53\n";

} // namespace

class TestNetworkNetns : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<LinuxNetwork> network;
    QString resolverPath;
    int ethIndex = 0;
    int pppIndex = 0;

    std::unique_ptr<MachineNetworkConfiguration> configuration(const QString& directRoute) {
        auto c = std::make_unique<MachineNetworkConfiguration>(*network, *network);
        c->directRouteAddress = [directRoute] {
            return directRoute;
        };
        c->clientAddress = [] {
            return QStringLiteral("10.100.0.10");
        };
        return c;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!PrivateNetworkFailure().empty())
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(AddAdapterAndTunnelLinks());
        QVERIFY(Ip({"neigh", "add", "10.1.0.1", "lladdr", "02:00:00:00:00:01", "dev", "eth0", "nud",
                    "permanent"}));
        QVERIFY(WaitForSettledRouteTables());
        resolverPath = dir.filePath("resolv.conf");
        LinuxNetworkConfig config;
        config.dns = LinuxNetworkConfig::Dns::ResolverFile;
        config.resolverFile = resolverPath;
        network = std::make_unique<LinuxNetwork>(config);
        for (const AdapterInfo& a : network->adapters().rows) {
            if (a.AdapterName == u"eth0")
                ethIndex = int(a.Index);
            if (a.AdapterName == u"ppp0")
                pppIndex = int(a.Index);
        }
        QVERIFY(ethIndex > 0 && pppIndex > 0);
    }

    void init() {
        QVERIFY(writeAll(resolverPath, Resolver));
        RoutesAdded = 0;
        UiLanguage = 0;
    }

    void adaptersNeighboursAndRoutes() {
        QStringList lines;
        ListAdapters(*network, lines);
        QCOMPARE(lines.size() % 4, 0);
        // The DNS management finds the physical adapter by the fifth piece of its record line
        // and the tunnel's by the first piece of its address line.
        const qsizetype eth = lines.indexOf(QStringLiteral("eth0|veth|"));
        QVERIFY(eth >= 0);
        QCOMPARE(lines[eth + 1].split('|').value(4).remove(' '), QStringLiteral("10.1.0.1"));
        QCOMPARE(lines[eth + 1].split('|').value(7).remove(' '), QStringLiteral("10.1.0.53"));
        QVERIFY(lines[eth + 2].startsWith(
            QStringLiteral("1 IP Addresse(s): 10.1.0.2/255.255.255.0 | ")));
        const qsizetype ppp = lines.indexOf(QStringLiteral("ppp0|veth|"));
        QVERIFY(ppp >= 0);
        QCOMPARE(lines[ppp + 1].split('|').value(4).remove(' '), QString());
        QVERIFY(lines[ppp + 2].split('|').value(0).remove(' ').contains("10.100.0.10"));
        QVERIFY(!lines.contains(QStringLiteral("lo|loopback|")));

        ListArpTable(*network, lines);
        bool gatewayListed = false;
        for (const QString& line : lines) {
            const QStringList pieces = line.split('|');
            if (pieces.value(2).remove(' ') == u"10.1.0.1") {
                gatewayListed = true;
                QCOMPARE(pieces.value(0).trimmed().toInt(nullptr, 16), ethIndex);
                QCOMPARE(pieces.value(1).trimmed(), QStringLiteral("020000000001"));
            }
        }
        QVERIFY(gatewayListed);

        // The first row of the sorted table is the default route, its next hop the gateway.
        ListRouteTable(*network, lines);
        const QStringList first = lines.value(0).split('|');
        QCOMPARE(first.value(0).remove(' '), QStringLiteral("0.0.0.0"));
        QCOMPARE(first.value(1).remove(' '), QStringLiteral("0.0.0.0"));
        QCOMPARE(first.value(2).remove(' '), QStringLiteral("10.1.0.1"));
        QVERIFY(lines.size() >= 4); // the link's network and the local table's rows follow
    }

    void routeLookup() {
        RouteChoice far = network->routeTo(addr("198.51.100.7"));
        QVERIFY(far.found);
        QCOMPARE(Ipv4Text(far.gateway), QStringLiteral("10.1.0.1"));
        QCOMPARE(int(far.interfaceIndex), ethIndex);
        const RouteChoice near = network->routeTo(addr("10.1.0.9"));
        QVERIFY(near.found && near.gateway == 0 && !near.local);
        QVERIFY(network->routeTo(addr("10.1.0.2")).local);
        QVERIFY(network->routeTo(addr("127.0.0.1")).local);
    }

    // The direct route: a host route to the backend through the gateway in use, marked as the
    // program's; removal takes exactly it, and the table is what it was.
    void directRouteAddedAndRemoved() {
        const QByteArray before = RouteTables();
        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->routetypeChange(0);
        QCOMPARE(c->routerlist.size(), 2000);
        QCOMPARE(c->routerlist[0].destionation, QStringLiteral("198.51.100.7"));
        QCOMPARE(c->routerlist[0].mask, QStringLiteral("255.255.255.255"));
        QCOMPARE(c->routerlist[0].gateway, QStringLiteral("10.1.0.1"));
        c->addrouterlist();
        QCOMPARE(RoutesTo("198.51.100.7"),
                 QStringLiteral("198.51.100.7 via 10.1.0.1 dev eth0 proto 75"));
        QCOMPARE(c->addedRoutes().size(), 1);
        c->delrouterlist();
        QCOMPARE(RoutesTo("198.51.100.7"), QString());
        QCOMPARE(RouteTables(), before);
    }

    // Without the gateway in the neighbour table the kernel finds the interface itself; the
    // metric of the first row carries over.
    void directRouteWithoutNeighbour() {
        QVERIFY(Ip({"neigh", "del", "10.1.0.1", "dev", "eth0"}));
        QVERIFY(
            Ip({"route", "replace", "default", "via", "10.1.0.1", "dev", "eth0", "metric", "100"}));
        QVERIFY(Ip({"route", "del", "default", "via", "10.1.0.1", "dev", "eth0", "metric", "0"}));
        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->routetypeChange(0);
        c->addrouterlist();
        const QString shown = RoutesTo("198.51.100.7");
        c->delrouterlist();
        QVERIFY(Ip({"route", "add", "default", "via", "10.1.0.1", "dev", "eth0"}));
        QVERIFY(Ip({"route", "del", "default", "via", "10.1.0.1", "dev", "eth0", "metric", "100"}));
        QVERIFY(Ip({"neigh", "add", "10.1.0.1", "lladdr", "02:00:00:00:00:01", "dev", "eth0", "nud",
                    "permanent"}));
        QCOMPARE(shown, QStringLiteral("198.51.100.7 via 10.1.0.1 dev eth0 proto 75 metric 100"));
    }

    // Addresses that get no direct route, and nothing is raised: the backend's own machine, a
    // neighbour on the link, the machine itself, and what is not an IPv4 address at all.
    void noDirectRouteFor_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("loopback (a backend on this machine)") << "127.0.0.1";
        QTest::newRow("link-local") << "169.254.10.1";
        QTest::newRow("directly connected") << "10.1.0.9";
        QTest::newRow("own address") << "10.1.0.2";
        QTest::newRow("tunnel's peer") << "10.100.0.10";
        QTest::newRow("host name") << "backend.example.net";
        QTest::newRow("short form") << "1.2.3";
        QTest::newRow("ipv6") << "2001:db8::7";
        QTest::newRow("multicast") << "224.0.0.251";
        QTest::newRow("empty") << "";
    }
    void noDirectRouteFor() {
        QFETCH(QString, address);
        const QByteArray before = RouteTables();
        auto c = configuration(address);
        c->routetypeChange(0);
        c->addrouterlist();
        QVERIFY(c->addedRoutes().isEmpty());
        QCOMPARE(RouteTables(), before);
        c->delrouterlist();
        QCOMPARE(RouteTables(), before);
    }

    // A route the user made to the same address, and one to another network, stay.
    void handMadeRoutesSurvive() {
        QVERIFY(Ip({"route", "add", "198.51.100.7", "via", "10.1.0.1", "metric", "50"}));
        QVERIFY(Ip({"route", "add", "172.20.0.0/16", "via", "10.1.0.1"}));
        const QByteArray before = RouteTables();
        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->routetypeChange(0);
        c->addrouterlist();
        QCOMPARE(c->addedRoutes().size(), 1);
        c->delrouterlist();
        QCOMPARE(RouteTables(), before);
        QCOMPARE(RoutesTo("198.51.100.7"),
                 QStringLiteral("198.51.100.7 via 10.1.0.1 dev eth0 metric 50"));
        QVERIFY(Ip({"route", "del", "198.51.100.7", "via", "10.1.0.1", "metric", "50"}));
        QVERIFY(Ip({"route", "del", "172.20.0.0/16"}));
    }

    // What a killed run left (its routes, the DNS block of a tunnel that is gone) is removed
    // at the next start; the user's routes and a live adapter's block stay.
    void leftoversRemovedAtStart() {
        const QByteArray clean = RouteTables();
        QVERIFY(Ip({"route", "add", "172.21.0.0/16", "via", "10.1.0.1"}));
        const QByteArray withUserRoute = RouteTables();
        QVERIFY(Ip({"route", "add", "203.0.113.5", "via", "10.1.0.1", "proto", "75"}));
        QVERIFY(Ip({"route", "add", "0.0.0.0/1", "dev", "ppp0", "proto", "75"}));
        QVERIFY(Ip({"route", "add", "128.0.0.0/1", "dev", "ppp0", "proto", "75"}));
        QCOMPARE(network->ownRoutes().size(), 3);
        const QByteArray stale = "# kvt-client begin ppp7\nnameserver 8.8.8.8\n"
                                 "# kvt-client end ppp7\n"
                                 "# kvt-client begin ppp0\nnameserver 8.8.4.4\n"
                                 "# kvt-client end ppp0\n";
        QVERIFY(writeAll(resolverPath, stale + Resolver));
        setNetworkPlatform(network.get(), network.get());
        const std::unique_ptr<MachineNetworkConfiguration> c = CreateNetworkConfiguration();
        setNetworkPlatform(nullptr, nullptr);
        QVERIFY(network->ownRoutes().isEmpty());
        QCOMPARE(RouteTables(), withUserRoute);
        QCOMPARE(readAll(resolverPath), "# kvt-client begin ppp0\nnameserver 8.8.4.4\n"
                                        "# kvt-client end ppp0\n" +
                                            Resolver);
        QVERIFY(Ip({"route", "del", "172.21.0.0/16"}));
        QCOMPARE(RouteTables(), clean);
    }

    // The dial's routes: the server through the gateway in use before the dial, the two
    // halves of the address space through the tunnel; afterwards the table is what it was and
    // the tunnel's DNS servers are gone with it.
    void tunnelRoutes() {
        const QByteArray before = RouteTables();
        {
            TunnelRoutes routes(*network, *network);
            routes.routeServer(QStringLiteral("198.51.100.20"));
            routes.routeServer(QStringLiteral("10.1.0.9"));  // on the link: no route needed
            routes.routeServer(QStringLiteral("127.0.0.1")); // this machine
            QCOMPARE(routes.added().size(), 1);
            QCOMPARE(RoutesTo("198.51.100.20"),
                     QStringLiteral("198.51.100.20 via 10.1.0.1 dev eth0 proto 75"));
            routes.routeThroughTunnel(QStringLiteral("ppp0"));
            QCOMPARE(routes.added().size(), 3);
            QCOMPARE(RoutesTo("0.0.0.0/1"),
                     QStringLiteral("0.0.0.0/1 dev ppp0 proto 75 scope link"));
            QCOMPARE(RoutesTo("128.0.0.0/1"),
                     QStringLiteral("128.0.0.0/1 dev ppp0 proto 75 scope link"));
            // Everything else leaves through the tunnel; the server and the link do not.
            QCOMPARE(int(network->routeTo(addr("203.0.113.40")).interfaceIndex), pppIndex);
            QCOMPARE(int(network->routeTo(addr("198.51.100.20")).interfaceIndex), ethIndex);
            QCOMPARE(int(network->routeTo(addr("10.1.0.9")).interfaceIndex), ethIndex);
            // The user's default route is still there, untouched.
            QCOMPARE(RoutesTo("default"), QStringLiteral("default via 10.1.0.1 dev eth0"));
            QVERIFY(network->setAdapterDns("ppp0", {QHostAddress("8.8.8.8")}).ok());
        }
        QCOMPARE(RouteTables(), before);
        QCOMPARE(readAll(resolverPath), Resolver);
    }

    // A route of the user's to the same destination is not replaced, and not removed with ours.
    void tunnelRoutesLeaveTheUsersRoute() {
        QVERIFY(Ip({"route", "add", "0.0.0.0/1", "via", "10.1.0.1"}));
        const QByteArray before = RouteTables();
        {
            TunnelRoutes routes(*network, *network);
            routes.routeThroughTunnel(QStringLiteral("ppp0"));
            QCOMPARE(routes.added().size(), 1); // 128.0.0.0/1 only
        }
        QCOMPARE(RouteTables(), before);
        QVERIFY(Ip({"route", "del", "0.0.0.0/1", "via", "10.1.0.1"}));
    }

    // getlocaldns records the physical adapter's servers; "Set to GoogleDNS" writes both
    // adapters; restore puts back what was recorded.
    void dnsOfBothAdaptersAndRestore() {
        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->routetypeChange(0);
        c->getlocaldns();
        QCOMPARE(c->LocalDns, QStringLiteral("10.1.0.53"));
        QCOMPARE(c->LocalDnsSource, QStringLiteral("2"));
        QVERIFY(c->DnsChanged.isEmpty());
        QVERIFY(c->setlocaldns(QStringLiteral("8.8.8.8,8.8.4.4")));
        QVERIFY(c->setvpndns(QStringLiteral("8.8.8.8,8.8.4.4")));
        QCOMPARE(c->DnsChanged, QStringLiteral("2"));
        QCOMPARE(network->adapterDns("eth0").staticServers, QStringList({"8.8.8.8", "8.8.4.4"}));
        QCOMPARE(network->adapterDns("ppp0").staticServers, QStringList({"8.8.8.8", "8.8.4.4"}));
        QVERIFY(readAll(resolverPath).startsWith("# kvt-client begin ppp0\n"));
        c->restorelocaldns();
        QCOMPARE(network->adapterDns("eth0").staticServers, QStringList{"10.1.0.53"});
        // The tunnel's servers stay until the tunnel goes.
        QCOMPARE(network->adapterDns("ppp0").staticServers, QStringList({"8.8.8.8", "8.8.4.4"}));
        QVERIFY(network->revertAdapterDns("ppp0").ok());
        QCOMPARE(readAll(resolverPath), Resolver);
    }

    // An adapter without servers of its own: restore clears the list again.
    void dnsRestoreOfAnAdapterWithoutServers() {
        QVERIFY(writeAll(resolverPath, "search example.net\n"));
        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->routetypeChange(0);
        c->getlocaldns();
        QCOMPARE(c->LocalDns, QString());
        QCOMPARE(c->LocalDnsSource, QStringLiteral("3"));
        QVERIFY(c->setlocaldns(QStringLiteral("114.114.114.119,114.114.115.119")));
        c->restorelocaldns();
        QCOMPARE(readAll(resolverPath), QByteArray("search example.net\n"));
    }

    // Without a direct route nothing is written and nothing counts as changed; a tunnel
    // adapter is matched by its whole first address, never by a piece of it.
    void dnsLeftAlone() {
        RecordingPrompts prompts;
        auto none = configuration(QString());
        none->routetypeChange(0);
        none->getlocaldns();
        QVERIFY(none->setlocaldns(QStringLiteral("8.8.8.8")));
        QVERIFY(none->setvpndns(QStringLiteral("8.8.8.8")));
        none->restorelocaldns();
        QVERIFY(none->DnsChanged.isEmpty() && none->LocalDnsSource.isEmpty());
        QCOMPARE(readAll(resolverPath), Resolver);

        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->clientAddress = [] {
            return QStringLiteral("10.100.0.1");
        }; // 10.100.0.10 holds it
        c->routetypeChange(0);
        QVERIFY(c->setvpndns(QStringLiteral("8.8.8.8")));
        QCOMPARE(c->DnsChanged, QStringLiteral("2"));
        QCOMPARE(readAll(resolverPath), Resolver);
        c->clientAddress = [] {
            return QString();
        }; // not connected
        QVERIFY(c->setvpndns(QStringLiteral("8.8.8.8")));
        QCOMPARE(readAll(resolverPath), Resolver);
        QVERIFY(prompts.messages.isEmpty());
    }

    // The custom text is refused with a message unless it is IPv4 addresses and commas; the
    // resolver file never sees it.
    void customDnsRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("language");
        QTest::newRow("line break, English") << "8.8.8.8\nnameserver 6.6.6.6" << 2;
        QTest::newRow("line break, Chinese") << "8.8.8.8\nnameserver 6.6.6.6" << 1;
        QTest::newRow("options") << "8.8.8.8\noptions ndots:15" << 2;
        QTest::newRow("host name") << "dns.google" << 2;
        QTest::newRow("semicolons") << "8.8.8.8;8.8.4.4" << 1;
        QTest::newRow("trailing comma") << "8.8.8.8," << 2;
    }
    void customDnsRefused() {
        QFETCH(QString, text);
        QFETCH(int, language);
        UiLanguage = language;
        RecordingPrompts prompts;
        auto c = configuration(QStringLiteral("198.51.100.7"));
        c->routetypeChange(0);
        QVERIFY(!c->setlocaldns(text));
        QVERIFY(!c->setvpndns(text));
        QCOMPARE(prompts.messages.size(), 2);
        QCOMPARE(prompts.messages[0].text,
                 language == 2 ? QStringLiteral("The DNS servers must be IPv4 addresses separated "
                                                "by commas, for example 8.8.8.8,8.8.4.4")
                               : QStringLiteral("DNS服务器必须是用英文逗号分隔的IPv4地址，例如 "
                                                "8.8.8.8,8.8.4.4"));
        QCOMPARE(prompts.messages[0].icon, UserPrompts::Icon::Warning);
        QVERIFY(c->DnsChanged.isEmpty());
        QCOMPARE(readAll(resolverPath), Resolver);
    }

    void cleanupTestCase() { UiLanguage = 0; }
};

int main(int argc, char** argv) {
    // Before anything starts a thread: the namespace belongs to the thread that makes it.
    EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestNetworkNetns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_network_netns.moc"
