// Addresses as texts, the listings' line formats and the DNS server lists the settings dialog
// passes: what the route and DNS management match on.

#include "netcfg/ipv4_text.h"
#include "netcfg/network_records.h"
#include "netcfg/network_tables.h"
#include "netcfg/privileged_network.h"

#include <QTest>

using namespace kvt;

namespace {

IpAddr bytes(int a, int b, int c, int d) {
    return IpAddr(a) | IpAddr(b) << 8 | IpAddr(c) << 16 | IpAddr(d) << 24;
}

// Tables whose rows a test sets.
class FixedTables final : public NetworkTables {
public:
    TableRead<AdapterInfo> adapters() override { return adapterRows; }
    TableRead<ArpEntry> neighbours() override { return arpRows; }
    TableRead<RouteRow> routes() override { return routeRows; }
    RouteChoice routeTo(IpAddr) override { return {}; }
    AdapterDns adapterDns(const QString&) override { return {}; }
    TableRead<AdapterInfo> adapterRows;
    TableRead<ArpEntry> arpRows;
    TableRead<RouteRow> routeRows;
};

QString spacesRemoved(QString text) {
    return text.remove(QLatin1Char(' '));
}

} // namespace

class TestNetworkTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ipTextToAddr_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("address");
        QTest::newRow("plain") << "10.1.2.3" << bytes(10, 1, 2, 3);
        QTest::newRow("missing fourth piece") << "1.2.3" << 0u;
        QTest::newRow("letter in the fourth piece") << "1.2.3.x" << 0u;
        QTest::newRow("letter in the first piece") << "x.2.3.4" << bytes(0, 2, 3, 4);
        QTest::newRow("empty piece") << "1..3.4" << bytes(0, 0, 3, 4);
        QTest::newRow("trailing dot") << "1.2.3." << 0u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("a fifth piece is not read") << "1.2.3.4.5" << bytes(1, 2, 3, 4);
        QTest::newRow("256 keeps its low byte") << "256.1.1.1" << bytes(0, 1, 1, 1);
        QTest::newRow("negative") << "-1.0.0.0" << bytes(255, 0, 0, 0);
        QTest::newRow("spaces do not parse") << " 10.  0.  0.  5" << 0u;
    }
    void ipTextToAddr() {
        QFETCH(QString, text);
        QFETCH(quint32, address);
        QCOMPARE(IpTextToAddr(text), address);
    }

    void addrToIpText() {
        QCOMPARE(AddrToIpText(bytes(10, 0, 0, 5)), QStringLiteral(" 10.  0.  0.  5"));
        QCOMPARE(AddrToIpText(bytes(10, 0, 0, 5)).size(), 15);
        QCOMPARE(AddrToIpText(bytes(192, 168, 1, 1)), QStringLiteral("192.168.  1.  1"));
        QCOMPARE(AddrToIpText(0), QStringLiteral("  0.  0.  0.  0"));
        // The callers' way of comparing: remove the spaces.
        QCOMPARE(spacesRemoved(AddrToIpText(IpTextToAddr(QStringLiteral("172.16.254.3")))),
                 QStringLiteral("172.16.254.3"));
    }

    void strictAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("address") << "203.0.113.7" << true;
        QTest::newRow("zero") << "0.0.0.0" << true;
        QTest::newRow("three pieces") << "1.2.3" << false;
        QTest::newRow("five pieces") << "1.2.3.4.5" << false;
        QTest::newRow("octet too big") << "1.2.3.256" << false;
        QTest::newRow("sign") << "1.2.3.-4" << false;
        QTest::newRow("space") << "1.2.3.4 " << false;
        QTest::newRow("host name") << "vpn.example.net" << false;
        QTest::newRow("ipv6") << "2001:db8::1" << false;
        QTest::newRow("four digits") << "1.2.3.0004" << false;
        QTest::newRow("empty") << "" << false;
    }
    void strictAddresses() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<IpAddr> address = ParseIpv4(text);
        QCOMPARE(address.has_value(), accepted);
        if (accepted)
            QCOMPARE(Ipv4Text(*address), text);
    }

    void addressKinds() {
        QVERIFY(!IsRoutableHost(bytes(127, 0, 0, 1)));
        QVERIFY(!IsRoutableHost(bytes(169, 254, 10, 1)));
        QVERIFY(!IsRoutableHost(bytes(0, 0, 0, 0)));
        QVERIFY(!IsRoutableHost(bytes(224, 0, 0, 1)));
        QVERIFY(!IsRoutableHost(bytes(255, 255, 255, 255)));
        QVERIFY(IsRoutableHost(bytes(203, 0, 113, 7)));
        QCOMPARE(PrefixLengthOfMask(bytes(255, 255, 255, 255)), std::optional<int>(32));
        QCOMPARE(PrefixLengthOfMask(bytes(255, 255, 240, 0)), std::optional<int>(20));
        QCOMPARE(PrefixLengthOfMask(0), std::optional<int>(0));
        QVERIFY(!PrefixLengthOfMask(bytes(255, 0, 255, 0)));
        QCOMPARE(MaskOfPrefixLength(1), bytes(128, 0, 0, 0));
        QVERIFY(InNetwork(bytes(10, 1, 0, 9), bytes(10, 1, 0, 2), 24));
        QVERIFY(!InNetwork(bytes(10, 1, 1, 9), bytes(10, 1, 0, 2), 24));
    }

    // What the settings dialog may pass as servers: IPv4 addresses and commas, nothing else.
    void dnsServerLists_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("servers");
        QTest::newRow("google") << "8.8.8.8,8.8.4.4" << 2;
        QTest::newRow("custom default") << "202.96.209.5,202.96.128.143" << 2;
        QTest::newRow("spaces after commas") << "202.96.209.5, 202.96.128.143" << 2;
        QTest::newRow("one") << "114.114.114.119" << 1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("line break adds a line") << "8.8.8.8\nnameserver 6.6.6.6" << -1;
        QTest::newRow("carriage return") << "8.8.8.8\r" << -1;
        QTest::newRow("tab") << "8.8.8.8\t" << -1;
        QTest::newRow("semicolon") << "8.8.8.8;8.8.4.4" << -1;
        QTest::newRow("space separated") << "8.8.8.8 8.8.4.4" << -1;
        QTest::newRow("trailing comma") << "8.8.8.8," << -1;
        QTest::newRow("empty item") << "8.8.8.8,,8.8.4.4" << -1;
        QTest::newRow("host name") << "dns.google" << -1;
        QTest::newRow("ipv6") << "2001:4860:4860::8888" << -1;
        QTest::newRow("options line") << "options ndots:15" << -1;
    }
    void dnsServerLists() {
        QFETCH(QString, text);
        QFETCH(int, servers);
        const std::optional<QList<IpAddr>> parsed = ParseDnsServerList(text);
        QCOMPARE(parsed ? int(parsed->size()) : -1, servers);
    }

    // The four lines of an adapter, as the DNS management reads them: the fifth piece of the
    // record line is the first gateway, the address line's first piece holds the first address.
    void adapterBlock() {
        AdapterInfo a;
        a.AdapterName = QStringLiteral("eth0");
        a.Description = QStringLiteral("veth");
        a.MacAddress = QStringLiteral("02-00-00-00-00-01");
        a.Index = 2;
        a.aType = AdapterTypeEthernet;
        a.DHCPEnabled = 1;
        a.IPAddressList = {QStringLiteral("10.1.0.2"), QStringLiteral("10.1.5.2")};
        a.IPMaskList = {QStringLiteral("255.255.255.0"), QStringLiteral("255.255.0.0")};
        a.IPAddressTot = 2;
        a.GatewayList = {QStringLiteral("10.1.0.1")};
        a.DNSServerList = {QStringLiteral("10.1.0.53")};
        a.OperStatus = OperStateUp;
        const QStringList lines = AdapterLines(a);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("eth0|veth|"));
        QCOMPARE(lines[1], QStringLiteral("00000002|ether |02-00-00-00-00-01| 1|        10.1.0.1|"
                                          "                |                |       10.1.0.53|"
                                          "up                            "));
        QCOMPARE(spacesRemoved(lines[1].split(QLatin1Char('|')).value(4)),
                 QStringLiteral("10.1.0.1"));
        QCOMPARE(lines[2], QStringLiteral("2 IP Addresse(s): 10.1.0.2/255.255.255.0 | "
                                          "10.1.5.2/255.255.0.0 | "));
        QCOMPARE(lines[3], QStringLiteral("  "));

        // Without an address the block still has its address line.
        AdapterInfo bare;
        bare.AdapterName = QStringLiteral("ppp0");
        const QStringList bareLines = AdapterLines(bare);
        QCOMPARE(bareLines.size(), 4);
        QCOMPARE(bareLines[2], QStringLiteral("1 IP Addresse(s): 0.0.0.0/0.0.0.0 | "));
    }

    void arpAndRouteLines() {
        ArpEntry arp;
        arp.index = 0x1c;
        arp.physical = QByteArray::fromHex("0200000000aa");
        arp.address = bytes(10, 1, 0, 1);
        arp.type = ArpTypeDynamic;
        QCOMPARE(ArpLine(arp),
                 QStringLiteral("      1c | 0200000000AA |   10.  1.  0.  1|    dynamic"));

        RouteRow row;
        row.destination = 0;
        row.mask = 0;
        row.nextHop = bytes(10, 1, 0, 1);
        row.interfaceIndex = 2;
        row.type = RouteTypeIndirect;
        row.protocol = OwnRouteProtocol;
        row.metric1 = 5;
        const QString line = RouteLine(row);
        QCOMPARE(line, QStringLiteral("  0.  0.  0.  0|  0.  0.  0.  0| 10.  1.  0.  1|00000002|"
                                      " remote|   00075|        kvt|        05"));
        const QStringList pieces = line.split(QLatin1Char('|'));
        QCOMPARE(spacesRemoved(pieces[2]), QStringLiteral("10.1.0.1"));
    }

    // The default route heads the sorted table, ahead of the tunnel's 0.0.0.0/1.
    void sortedRouteTable() {
        const auto row = [](IpAddr destination, int prefix, quint32 metric, quint32 table) {
            RouteRow r;
            r.destination = destination;
            r.mask = MaskOfPrefixLength(prefix);
            r.metric1 = metric;
            r.table = table;
            return r;
        };
        QList<RouteRow> rows = {row(bytes(10, 0, 0, 0), 8, 0, 254),
                                row(bytes(9, 0, 0, 0), 8, 0, 254),
                                row(0, 1, 0, 254),
                                row(0, 0, 600, 254),
                                row(bytes(127, 0, 0, 0), 8, 0, 255),
                                row(0, 0, 100, 254)};
        SortRouteRows(rows);
        QCOMPARE(rows[0].metric1, 100u); // the default route in use
        QCOMPARE(rows[1].metric1, 600u);
        QCOMPARE(rows[2].mask, MaskOfPrefixLength(1));
        QCOMPARE(rows[3].destination, bytes(9, 0, 0, 0));
        QCOMPARE(rows[4].destination, bytes(10, 0, 0, 0));
        QCOMPARE(rows[5].table, 255u);
    }

    void listingsOfEmptyAndFailedTables() {
        FixedTables tables;
        QStringList lines{QStringLiteral("left over")};
        ListAdapters(tables, lines);
        QCOMPARE(lines, QStringList{QStringLiteral("no entries.")});
        ListArpTable(tables, lines);
        QCOMPARE(lines, QStringList{QStringLiteral(" ARP-cache empty.")});
        ListRouteTable(tables, lines);
        QCOMPARE(lines, QStringList{QStringLiteral("no entries.")});

        tables.adapterRows.error = QStringLiteral("netlink: Permission denied");
        tables.arpRows.error = tables.adapterRows.error;
        tables.routeRows.error = tables.adapterRows.error;
        using Listing = void (*)(NetworkTables&, QStringList&);
        for (const Listing listing :
             {Listing(&ListAdapters), Listing(&ListArpTable), Listing(&ListRouteTable)}) {
            listing(tables, lines);
            QCOMPARE(lines, QStringList{QStringLiteral("netlink: Permission denied")});
        }
    }

    void adapterNames() {
        QVERIFY(IsValidAdapterName(QStringLiteral("ppp0")));
        QVERIFY(IsValidAdapterName(QStringLiteral("enp0s31f6")));
        QVERIFY(!IsValidAdapterName(QString()));
        QVERIFY(!IsValidAdapterName(QStringLiteral("..")));
        QVERIFY(!IsValidAdapterName(QStringLiteral("a/b")));
        QVERIFY(!IsValidAdapterName(QStringLiteral("ppp0\nnameserver")));
        QVERIFY(!IsValidAdapterName(QStringLiteral("a b")));
        QVERIFY(!IsValidAdapterName(QStringLiteral("sixteen-chars-xx")));
    }
};

QTEST_GUILESS_MAIN(TestNetworkTexts)
#include "tst_network_texts.moc"
