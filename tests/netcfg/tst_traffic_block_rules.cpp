// The nftables script of the traffic block, built from typed values: what each kind of block
// lets through, how overlapping networks become one set, and the values it refuses to write
// (so that nothing a backend or a client sends reaches nft unchecked). The netns test runs
// these scripts against the kernel.

#include "netcfg/traffic_block.h"

#include <QTest>

using namespace kvt;

namespace {

IpAddr addr(const char* text) {
    return *ParseIpv4(QLatin1String(text));
}

Ipv6Network v6(const char* text, int prefixLength) {
    return {QHostAddress(QLatin1String(text)), prefixLength};
}

const QByteArray Head = "add table inet kvt\n"
                        "delete table inet kvt\n"
                        "table inet kvt {\n";

QByteArray baseChains(const QByteArray& jumps) {
    return "\tchain output {\n"
           "\t\ttype filter hook output priority filter; policy accept;\n"
           "\t\toifname \"lo\" accept\n" +
           jumps +
           "\t}\n"
           "\tchain forward {\n"
           "\t\ttype filter hook forward priority filter; policy accept;\n" +
           jumps + "\t}\n";
}

const QByteArray JumpV6 = "\t\tmeta nfproto ipv6 jump ipv6\n";
const QByteArray JumpV4 = "\t\tmeta nfproto ipv4 jump killswitch\n";
const QByteArray Refuse = "\t\tmeta l4proto tcp reject with tcp reset\n"
                          "\t\treject with icmpx type admin-prohibited\n";
const QByteArray Dhcp = "\t\tudp sport 68 udp dport 67 return\n";

TrafficBlock killSwitch() {
    TrafficBlock block;
    block.ipv4 = true;
    block.tunnels = {QStringLiteral("ppp0")};
    block.servers = {addr("203.0.113.10"), addr("203.0.113.30")};
    block.localNetwork = true;
    block.ipv4Local = {{addr("192.168.1.0"), 24}};
    return block;
}

} // namespace

class TestTrafficBlockRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void script_data() {
        QTest::addColumn<TrafficBlock>("block");
        QTest::addColumn<QByteArray>("expected");

        TrafficBlock v6only;
        v6only.ipv6 = true;
        QTest::newRow("IPv6: link-local and the link's multicast pass")
            << v6only
            << Head + baseChains(JumpV6) +
                   "\tchain ipv6 {\n"
                   "\t\tip6 daddr { fe80::/10, ff02::/16 } return\n" +
                   Refuse + "\t}\n}\n";

        TrafficBlock v6local = v6only;
        // Host bits go; a network inside another is left out of the set.
        v6local.ipv6Local = {v6("2001:db8:1::5", 64), v6("fe80::", 64)};
        QTest::newRow("IPv6: the local networks too")
            << v6local
            << Head + baseChains(JumpV6) +
                   "\tchain ipv6 {\n"
                   "\t\tip6 daddr { fe80::/10, ff02::/16, 2001:db8:1::/64 } return\n" +
                   Refuse + "\t}\n}\n";

        QTest::newRow("kill switch: tunnel, servers, local network, DHCP")
            << killSwitch()
            << Head + baseChains(JumpV4) +
                   "\tchain killswitch {\n"
                   "\t\toifname { \"ppp0\" } return\n"
                   "\t\tip daddr { 192.168.1.0/24, 224.0.0.0/24, 203.0.113.10, 203.0.113.30, "
                   "255.255.255.255 } return\n" +
                   Dhcp + Refuse + "\t}\n}\n";

        TrafficBlock noLocal = killSwitch();
        noLocal.localNetwork = false;
        noLocal.tunnels.clear();
        QTest::newRow("kill switch without the local network or a tunnel")
            << noLocal
            << Head + baseChains(JumpV4) +
                   "\tchain killswitch {\n"
                   "\t\tip daddr { 203.0.113.10, 203.0.113.30 } return\n" +
                   Dhcp + Refuse + "\t}\n}\n";

        TrafficBlock overlapping = killSwitch();
        overlapping.tunnels.clear();
        overlapping.servers = {addr("192.168.1.5"), addr("203.0.113.10")};
        overlapping.ipv4Local = {{addr("192.168.1.77"), 24}, {addr("192.168.0.0"), 16}};
        QTest::newRow("kill switch: a server inside a local network, networks inside others")
            << overlapping
            << Head + baseChains(JumpV4) +
                   "\tchain killswitch {\n"
                   "\t\tip daddr { 192.168.0.0/16, 224.0.0.0/24, 203.0.113.10, "
                   "255.255.255.255 } return\n" +
                   Dhcp + Refuse + "\t}\n}\n";

        TrafficBlock bare;
        bare.ipv4 = true;
        QTest::newRow("kill switch with nothing to let through")
            << bare
            << Head + baseChains(JumpV4) + "\tchain killswitch {\n" + Dhcp + Refuse + "\t}\n}\n";

        TrafficBlock both = killSwitch();
        both.ipv6 = true;
        both.localNetwork = false;
        both.tunnels = {QStringLiteral("ppp0"), QStringLiteral("ppp1")};
        QTest::newRow("both") << both
                              << Head + baseChains(JumpV6 + JumpV4) +
                                     "\tchain ipv6 {\n"
                                     "\t\tip6 daddr { fe80::/10, ff02::/16 } return\n" +
                                     Refuse +
                                     "\t}\n"
                                     "\tchain killswitch {\n"
                                     "\t\toifname { \"ppp0\", \"ppp1\" } return\n"
                                     "\t\tip daddr { 203.0.113.10, 203.0.113.30 } return\n" +
                                     Dhcp + Refuse + "\t}\n}\n";
    }
    void script() {
        QFETCH(TrafficBlock, block);
        QFETCH(QByteArray, expected);
        QString error;
        const std::optional<QByteArray> script = TrafficBlockScript(block, &error);
        QVERIFY2(script, qPrintable(error));
        QCOMPARE(*script, expected);
        // The script starts by lifting the table it replaces.
        QVERIFY(script->startsWith(LiftTrafficBlockScript()));
    }

    void refused_data() {
        QTest::addColumn<TrafficBlock>("block");
        QTest::addColumn<QString>("reason");
        const auto with = [](const std::function<void(TrafficBlock&)>& change) {
            TrafficBlock block = killSwitch();
            block.ipv6 = true;
            change(block);
            return block;
        };
        QTest::newRow("nothing blocked") << TrafficBlock{} << "the block blocks nothing";
        QTest::newRow("a quote in a tunnel's name")
            << with([](TrafficBlock& b) { b.tunnels = {QStringLiteral("ppp0\" accept")}; })
            << "not a tunnel's interface name: ppp0\" accept";
        QTest::newRow("a brace in a tunnel's name")
            << with([](TrafficBlock& b) { b.tunnels = {QStringLiteral("ppp0}")}; })
            << "not a tunnel's interface name: ppp0}";
        QTest::newRow("a space in a tunnel's name")
            << with([](TrafficBlock& b) { b.tunnels = {QStringLiteral("ppp 0")}; })
            << "not a tunnel's interface name: ppp 0";
        QTest::newRow("an empty tunnel's name")
            << with([](TrafficBlock& b) { b.tunnels = {QString()}; })
            << "not a tunnel's interface name: ";
        QTest::newRow("a tunnel's name of 16 characters")
            << with([](TrafficBlock& b) { b.tunnels = {QStringLiteral("abcdefghijklmnop")}; })
            << "not a tunnel's interface name: abcdefghijklmnop";
        QTest::newRow("too many tunnels")
            << with([](TrafficBlock& b) { b.tunnels = QStringList(9, QStringLiteral("ppp0")); })
            << "9 tunnels";
        for (const char* server :
             {"0.0.0.0", "127.0.0.1", "169.254.1.1", "224.0.0.1", "255.255.255.255"})
            QTest::addRow("server %s", server)
                << with([server](TrafficBlock& b) { b.servers = {addr(server)}; })
                << QStringLiteral("not a server address: ") + QLatin1String(server);
        QTest::newRow("too many servers") << with([](TrafficBlock& b) {
            b.servers = QList<IpAddr>(MaxBlockServers + 1, addr("203.0.113.10"));
        }) << QStringLiteral("%1 servers").arg(MaxBlockServers + 1);
        QTest::newRow("an IPv4 network of 7 bits") << with([](TrafficBlock& b) {
            b.ipv4Local = {{addr("10.0.0.0"), 7}};
        }) << "an IPv4 prefix of 7 bits: 10.0.0.0";
        QTest::newRow("an IPv4 network of 33 bits") << with([](TrafficBlock& b) {
            b.ipv4Local = {{addr("10.0.0.1"), 33}};
        }) << "an IPv4 prefix of 33 bits: 10.0.0.1";
        QTest::newRow("loopback as a local network") << with([](TrafficBlock& b) {
            b.ipv4Local = {{addr("127.0.0.0"), 8}};
        }) << "not a local IPv4 network: 127.0.0.0";
        QTest::newRow("multicast as a local network") << with([](TrafficBlock& b) {
            b.ipv4Local = {{addr("239.0.0.0"), 8}};
        }) << "not a local IPv4 network: 239.0.0.0";
        QTest::newRow("the whole IPv6 internet")
            << with([](TrafficBlock& b) { b.ipv6Local = {v6("::", 16)}; })
            << "not a local IPv6 network: ::";
        QTest::newRow("an IPv6 network of 15 bits")
            << with([](TrafficBlock& b) { b.ipv6Local = {v6("2000::", 15)}; })
            << "an IPv6 prefix of 15 bits: 2000::";
        QTest::newRow("IPv6 multicast as a local network")
            << with([](TrafficBlock& b) { b.ipv6Local = {v6("ff05::", 16)}; })
            << "not a local IPv6 network: ff05::";
        QTest::newRow("IPv6 loopback")
            << with([](TrafficBlock& b) { b.ipv6Local = {v6("::1", 128)}; })
            << "not a local IPv6 network: ::1";
        QTest::newRow("an IPv4 address among the IPv6 networks")
            << with([](TrafficBlock& b) { b.ipv6Local = {v6("192.168.1.0", 24)}; })
            << "not an IPv6 network: 192.168.1.0";
        QTest::newRow("an IPv6 address with a scope")
            << with([](TrafficBlock& b) { b.ipv6Local = {v6("fe80::1%eth0", 64)}; })
            << "an IPv6 network with a scope: fe80::1%eth0";
        QTest::newRow("too many local networks") << with([](TrafficBlock& b) {
            b.ipv4Local = QList<Ipv4Network>(MaxBlockNetworks + 1, {addr("10.0.0.0"), 8});
        }) << QStringLiteral("%1 local networks").arg(MaxBlockNetworks + 1);
    }
    void refused() {
        QFETCH(TrafficBlock, block);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!TrafficBlockScript(block, &error));
        QCOMPARE(error, reason);
    }

    void liftingScript() {
        QCOMPARE(LiftTrafficBlockScript(),
                 QByteArray("add table inet kvt\ndelete table inet kvt\n"));
    }
};

QTEST_GUILESS_MAIN(TestTrafficBlockRules)
#include "tst_traffic_block_rules.moc"
