// The DNS servers per link through systemd-resolved's bus interface. This machine does not run
// resolved (installing it would take over the machine's own resolver), so a stand-in serves
// org.freedesktop.resolve1 on a private bus that the test starts: it answers GetLink,
// SetLinkDNS, RevertLink and the Link's DNS property as resolved does, and records the calls.

#include "netcfg/linux/linux_network.h"
#include "netcfg/linux/resolved_dns.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <net/if.h>
#include <sys/socket.h>

using namespace kvt;

namespace {

const QString LinkPrefix = QStringLiteral("/org/freedesktop/resolve1/link/_");

class StandInResolved final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        QMutexLocker lock(&mutex);
        calls << message.member();
        QDBusMessage reply;
        if (message.interface() == u"org.freedesktop.resolve1.Manager" &&
            message.member() == u"GetLink" && message.signature() == u"i") {
            reply = message.createReply(QVariant::fromValue(
                QDBusObjectPath(LinkPrefix + QString::number(args[0].toInt()))));
        } else if (message.member() == u"SetLinkDNS" && message.signature() == u"ia(iay)") {
            ResolvedAddressList list;
            args[1].value<QDBusArgument>() >> list;
            links[args[0].toInt()] = list;
            reply = message.createReply();
        } else if (message.member() == u"RevertLink" && message.signature() == u"i") {
            links.remove(args[0].toInt());
            reply = message.createReply();
        } else if (message.interface() == u"org.freedesktop.DBus.Properties" &&
                   message.member() == u"Get" && message.path().startsWith(LinkPrefix) &&
                   args.value(1).toString() == u"DNS") {
            const int index = message.path().mid(LinkPrefix.size()).toInt();
            reply = message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(links.value(index)))));
        } else {
            reply = message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
        }
        return connection.send(reply);
    }

    QMutex mutex;
    QHash<int, ResolvedAddressList> links;
    QStringList calls;
};

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values)
        bytes.append(char(v));
    return bytes;
}

} // namespace

class TestResolvedDns : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    QThread serviceThread;
    std::unique_ptr<StandInResolved> service;
    std::unique_ptr<LinuxNetwork> network;
    int lo = 0;

private Q_SLOTS:
    void initTestCase() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon)");
        address = QStringLiteral("unix:path=") + dir.filePath("bus");
        daemon.start(program, {"--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                               "--nopidfile", "--address=" + address, "--print-address"});
        QVERIFY(daemon.waitForStarted());
        QVERIFY(daemon.waitForReadyRead(10000));
        address = QString::fromLatin1(daemon.readLine()).trimmed();
        ResolvedDns::registerTypes();

        // Served from a thread of its own, so that this thread's blocking calls get answers.
        serviceThread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("standin"));
        QVERIFY(bus.isConnected());
        {
            QDBusConnection client =
                QDBusConnection::connectToBus(address, QStringLiteral("probe"));
            QVERIFY(!ResolvedDns::runsOn(client));
        }
        service = std::make_unique<StandInResolved>();
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"),
                                          service.get(), QDBusConnection::SubPath));
        service->moveToThread(&serviceThread);
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.resolve1")));

        LinuxNetworkConfig config;
        config.resolvedBusAddress = address;
        config.resolverFile = dir.filePath("resolv.conf"); // must stay untouched
        network = std::make_unique<LinuxNetwork>(config);
        lo = int(::if_nametoindex("lo"));
        QVERIFY(lo > 0);
    }

    void cleanupTestCase() {
        network.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("standin"));
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        serviceThread.quit();
        serviceThread.wait();
        service.reset();
        daemon.terminate();
        daemon.waitForFinished();
    }

    // Where resolved runs it keeps the servers of each link; the resolver file is not used.
    void setReadAndRevertALinksServers() {
        QVERIFY(network->usesResolved());
        const NetworkChange set = network->setAdapterDns(
            "lo", {QHostAddress("8.8.8.8"), QHostAddress("2001:4860:4860::8888")});
        QVERIFY2(set.ok(), qPrintable(set.text));
        {
            QMutexLocker lock(&service->mutex);
            const ResolvedAddressList list = service->links.value(lo);
            QCOMPARE(list.size(), 2);
            QCOMPARE(list[0].family, AF_INET);
            QCOMPARE(list[0].address, bytesOf({8, 8, 8, 8}));
            QCOMPARE(list[1].family, AF_INET6);
            QCOMPARE(list[1].address, bytesOf({0x20, 0x01, 0x48, 0x60, 0x48, 0x60, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0x88, 0x88}));
        }
        const AdapterDns dns = network->adapterDns("lo");
        QVERIFY2(dns.error.isEmpty(), qPrintable(dns.error));
        QCOMPARE(dns.staticServers, QStringList({"8.8.8.8", "2001:4860:4860::8888"}));
        QVERIFY(dns.dhcpServers.isEmpty());

        QVERIFY(network->setAdapterDns("lo", {}).ok());
        QCOMPARE(network->adapterDns("lo").staticServers, QStringList());

        QVERIFY(network->revertAdapterDns("lo").ok());
        {
            QMutexLocker lock(&service->mutex);
            QCOMPARE(service->calls.last(), QStringLiteral("RevertLink"));
        }
        QVERIFY(!QFile::exists(dir.filePath("resolv.conf")));
    }

    // A link that is gone needs no revert; names that cannot be links are refused before any
    // call.
    void goneLinksAndBadNames() {
        qsizetype calls = 0;
        {
            QMutexLocker lock(&service->mutex);
            calls = service->calls.size();
        }
        QVERIFY(network->revertAdapterDns("kvtgone0").ok());
        QVERIFY(!network->setAdapterDns("kvtgone0", {QHostAddress("8.8.8.8")}).ok());
        QVERIFY(!network->setAdapterDns("lo\nx", {QHostAddress("8.8.8.8")}).ok());
        QVERIFY(!network->setAdapterDns("lo", {QHostAddress()}).ok());
        QVERIFY(!network->adapterDns("../lo").error.isEmpty());
        QMutexLocker lock(&service->mutex);
        QCOMPARE(service->calls.size(), calls);
    }
};

QTEST_GUILESS_MAIN(TestResolvedDns)
#include "tst_resolved_dns.moc"
