// The traffic block through kvt-helperd: the helper runs as a child of this test in a private
// network namespace made for it (root), with the real nftables, and the clients are the real
// HelperTrafficBlocker over connections of their own. A block belongs to the connection that
// made it: an IPv6 block goes with it, a kill switch's stays (held by nobody) until a client
// lifts it, and the helper's own start lifts only the former. The protocol's form of a block
// checks every value on the way in.

#include "common/helper_protocol.h"
#include "helper_process.h"
#include "netcfg/linux/nftables_blocker.h"
#include "private_network.h"
#include "vpn/linux/helper_traffic_blocker.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

constexpr int WaitMs = 20000;

IpAddr addr(const char* text) {
    return *ParseIpv4(QLatin1String(text));
}

TrafficBlock ipv6Block() {
    TrafficBlock block;
    block.ipv6 = true;
    block.ipv6Local = {{QHostAddress(QStringLiteral("2001:db8:1::")), 64}};
    return block;
}

TrafficBlock killSwitch() {
    TrafficBlock block;
    block.ipv4 = true;
    block.ipv6 = true;
    block.tunnels = {QStringLiteral("ppp0")};
    block.servers = {addr("203.0.113.10"), addr("203.0.113.30")};
    block.localNetwork = true;
    block.ipv4Local = {{addr("192.168.1.0"), 24}};
    block.ipv6Local = {{QHostAddress(QStringLiteral("2001:db8:1::")), 64}};
    return block;
}

} // namespace

class TestHelperTrafficBlock : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<HelperProcess> helperd;
    NftablesTrafficBlocker kernel; // what is in place, seen from this namespace

    void requireHelper() {
        if (!PrivateNetworkFailure().empty())
            QSKIP(PrivateNetworkFailure().c_str());
        const NetworkChange probe = kernel.lift();
        if (!probe.ok())
            QSKIP(qPrintable(QStringLiteral("nftables cannot be used here: ") + probe.text));
        dir = std::make_unique<QTemporaryDir>();
        helperd = std::make_unique<HelperProcess>(dir->path(), dir->filePath(QStringLiteral("r")));
        QVERIFY(helperd->start());
    }
    std::unique_ptr<HelperTrafficBlocker> client() {
        return std::make_unique<HelperTrafficBlocker>(
            std::make_unique<HelperChannel>(helperd->socketPath()));
    }
    TrafficBlockFound inKernel() {
        const TrafficBlockFound found = kernel.inPlace();
        if (!found.ok())
            qWarning("%s", qPrintable(found.error));
        return found;
    }
    bool waitForKernel(bool present) {
        const QDeadlineTimer deadline(WaitMs);
        while (inKernel().present != present) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(50);
        }
        return true;
    }

private Q_SLOTS:
    void cleanup() {
        helperd.reset();
        dir.reset();
        if (PrivateNetworkFailure().empty())
            kernel.lift();
    }

    void requestRoundTrip() {
        for (const TrafficBlock& block : {ipv6Block(), killSwitch()}) {
            QString error;
            const std::optional<TrafficBlock> back =
                TrafficBlockOfRequest(TrafficBlockRequest(block), &error);
            QVERIFY2(back, qPrintable(error));
            QCOMPARE(*back, block);
        }
        // Host order on the wire.
        QCOMPARE(TrafficBlockRequest(killSwitch()).servers.value(0), 0xCB00710Au);
    }

    void requestRefused_data() {
        QTest::addColumn<helper::SetTrafficBlock>("request");
        QTest::addColumn<QString>("reason");
        const helper::SetTrafficBlock base = TrafficBlockRequest(killSwitch());
        const auto withV6 = [&base](const char* text) {
            helper::SetTrafficBlock r = base;
            r.ipv6Local = {{QLatin1String(text), 64}};
            return r;
        };
        QTest::newRow("an IPv6 network with its prefix in the text")
            << withV6("2001:db8::/64") << "not an IPv6 address: 2001:db8::/64";
        QTest::newRow("a scope") << withV6("fe80::1%eth0") << "not an IPv6 address: fe80::1%eth0";
        QTest::newRow("a host name") << withV6("example.com") << "not an IPv6 address: example.com";
        QTest::newRow("a rule after the address")
            << withV6("2001:db8::1 accept") << "not an IPv6 address: 2001:db8::1 accept";
        QTest::newRow("empty") << withV6("") << "not an IPv6 address: ";
        helper::SetTrafficBlock tunnel = base;
        tunnel.tunnels = {{QStringLiteral("ppp0\"; flush ruleset")}};
        QTest::newRow("a tunnel's name that ends the string")
            << tunnel << "not a tunnel's interface name: ppp0\"; flush ruleset";
        helper::SetTrafficBlock server = base;
        server.servers = {0x7F000001u};
        QTest::newRow("a loopback server") << server << "not a server address: 127.0.0.1";
        helper::SetTrafficBlock prefix = base;
        prefix.ipv4Local = {{0x0A000000u, 0xFFFFFFFFu}};
        QTest::newRow("a prefix past any length")
            << prefix << "an IPv4 prefix of 99 bits: 10.0.0.0";
    }
    void requestRefused() {
        QFETCH(helper::SetTrafficBlock, request);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!TrafficBlockOfRequest(request, &error));
        QCOMPARE(error, reason);
    }

    void aBlockThatDoesNotValidateIsRefusedByTheHelper() {
        requireHelper();
        HelperChannel channel(helperd->socketPath());
        helper::SetTrafficBlock request = TrafficBlockRequest(killSwitch());
        request.tunnels = {{QStringLiteral("ppp0\" accept")}};
        const std::optional<helper::Message> answer = channel.request(request);
        QVERIFY2(answer, qPrintable(channel.reason()));
        const auto* result = std::get_if<helper::Result>(&*answer);
        QVERIFY(result);
        QCOMPARE(result->error, quint32(EINVAL));
        QCOMPARE(result->text, QStringLiteral("not a tunnel's interface name: ppp0\" accept"));
        QVERIFY(!inKernel().present);
    }

    void anIpv6BlockEndsWithItsConnection() {
        requireHelper();
        auto a = client();
        const NetworkChange made = a->apply(ipv6Block());
        QVERIFY2(made.ok(), qPrintable(made.text));
        TrafficBlockFound found = inKernel();
        QVERIFY(found.present && !found.killSwitch);
        found = a->inPlace();
        QVERIFY(found.ok() && found.present && !found.heldByAnother);
        a.reset(); // the connection ends, as a killed client's would
        QVERIFY2(waitForKernel(false), "the IPv6 block outlived its connection");
    }

    void aKillSwitchOutlivesItsClientUntilAnotherLiftsIt() {
        requireHelper();
        auto a = client();
        auto b = client();
        QVERIFY(a->apply(killSwitch()).ok());
        TrafficBlockFound found = b->inPlace();
        QVERIFY2(found.ok(), qPrintable(found.error));
        QVERIFY(found.present && found.killSwitch && found.heldByAnother);
        // Another running client may neither replace nor lift it.
        QCOMPARE(b->apply(ipv6Block()).error, EBUSY);
        QCOMPARE(b->lift().error, EBUSY);
        QVERIFY(inKernel().killSwitch);

        a.reset();
        const QDeadlineTimer deadline(WaitMs);
        while (b->inPlace().heldByAnother && !deadline.hasExpired())
            QTest::qWait(50);
        found = b->inPlace();
        QVERIFY(found.present && found.killSwitch && !found.heldByAnother);
        QVERIFY(inKernel().killSwitch);
        // Held by nobody: the next client may lift it (its user said so).
        const NetworkChange lifted = b->lift();
        QVERIFY2(lifted.ok(), qPrintable(lifted.text));
        QVERIFY(!inKernel().present);
    }

    void aClientTakesOverABlockNobodyHolds() {
        requireHelper();
        auto a = client();
        QVERIFY(a->apply(killSwitch()).ok());
        a.reset();
        auto b = client();
        QVERIFY(waitForKernel(true));
        const QDeadlineTimer deadline(WaitMs);
        while (b->inPlace().heldByAnother && !deadline.hasExpired())
            QTest::qWait(50);
        // Its own block replaces the one left, and then goes with its connection.
        QVERIFY(b->apply(ipv6Block()).ok());
        QVERIFY(!inKernel().killSwitch);
        b.reset();
        QVERIFY2(waitForKernel(false), "the block taken over outlived its connection");
    }

    void theHelpersStartLiftsOnlyAnIpv6Block() {
        requireHelper();
        auto a = client();
        QVERIFY(a->apply(killSwitch()).ok());
        helperd->kill();
        QVERIFY(helperd->start());
        QVERIFY2(inKernel().killSwitch, "the helper's start lifted a kill switch's block");
        // It says so in its log.
        QTRY_VERIFY_WITH_TIMEOUT(helperd->output().contains("a kill switch's block is in place"),
                                 WaitMs);

        // The same client, connected anew, may lift it.
        QVERIFY(a->lift().ok());
        QVERIFY(a->apply(ipv6Block()).ok());
        helperd->kill();
        a.reset(); // gone before a helper could hear of it
        QVERIFY(inKernel().present);
        QVERIFY(helperd->start());
        QVERIFY2(!inKernel().present, "the helper's start kept an IPv6 block");
    }

    // A client that still runs when its helper comes back puts its block in place again.
    void aBlockIsPutBackWhenTheHelperComesBack() {
        requireHelper();
        auto a = client();
        QVERIFY(a->apply(ipv6Block()).ok());
        helperd->kill();
        QVERIFY(helperd->start());
        QTRY_VERIFY_WITH_TIMEOUT(inKernel().present, WaitMs);
        // It is the client's again: it goes with the client.
        a.reset();
        QVERIFY2(waitForKernel(false), "the block put back outlived its client");
    }
};

int main(int argc, char** argv) {
    // Before anything starts a thread: the namespace belongs to the thread that makes it, and
    // the helper started later inherits it.
    EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestHelperTrafficBlock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_helper_traffic_block.moc"
