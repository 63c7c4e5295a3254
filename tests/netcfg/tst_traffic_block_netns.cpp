// The traffic block over the real kernel's nftables, in a private network namespace made for
// this test (root). A second namespace, held by a thread of this test, stands for the network
// outside: a veth link "eth0" (here, 10.1.0.2/24 and 2001:db8:1::2/64) reaches "lan0" there
// (10.1.0.1, 2001:db8:1::1, fe80::1), which also holds the far addresses 198.51.100.7,
// 198.51.100.9 and 2001:db8:2::7, and accepts TCP on every address. A connection the block
// refuses is reset at once (everything outside listens, so a reset can only be the block's);
// one it lets pass is accepted. Other packets (UDP) get ICMP "administratively prohibited".

#include "netcfg/linux/nftables_blocker.h"
#include "private_network.h"
#include "route_tables.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kvt;
using namespace kvt::test;

namespace {

constexpr quint16 Port = 7777;
constexpr int ConnectLimitMs = 10000;

IpAddr addr(const char* text) {
    return *ParseIpv4(QLatin1String(text));
}

// A listening TCP socket on every address of its family, or -1.
int listenOn(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(Port);
        size = sizeof *a;
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(Port);
        size = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The network outside: a thread in a network namespace of its own that accepts (and closes)
// every TCP connection on Port until it is stopped.
class OutsideNetwork {
public:
    ~OutsideNetwork() { stop(); }

    // Starts the thread; its thread id (for `ip link set ... netns`), or 0.
    pid_t start() {
        if (::pipe2(stopPipe_, O_CLOEXEC) != 0)
            return 0;
        thread_ = std::thread([this] { run(); });
        while (state_ == 0)
            std::this_thread::yield();
        return state_ > 0 ? state_.load() : 0;
    }
    // Configures the namespace from its own thread (ip(8) started there runs there) and starts
    // accepting; an empty text on success.
    std::string configure(const std::vector<std::vector<std::string>>& commands) {
        commands_ = commands;
        configureNow_ = true;
        while (!configured_)
            std::this_thread::yield();
        return configureError_;
    }
    void stop() {
        if (!thread_.joinable())
            return;
        const char byte = 0;
        (void)!::write(stopPipe_[1], &byte, 1);
        configureNow_ = true;
        thread_.join();
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

private:
    void run() {
        if (::unshare(CLONE_NEWNET) != 0) {
            state_ = -1;
            return;
        }
        state_ = pid_t(::syscall(SYS_gettid));
        while (!configureNow_)
            std::this_thread::yield();
        for (const std::vector<std::string>& command : commands_)
            if (RunProgram(command) != 0 && configureError_.empty())
                configureError_ = "failed: " + command.back();
        const int v4 = listenOn(AF_INET);
        const int v6 = listenOn(AF_INET6);
        if ((v4 < 0 || v6 < 0) && configureError_.empty())
            configureError_ = std::string("cannot listen: ") + std::strerror(errno);
        configured_ = true;
        pollfd fds[3] = {{stopPipe_[0], POLLIN, 0}, {v4, POLLIN, 0}, {v6, POLLIN, 0}};
        while (::poll(fds, 3, -1) >= 0 && !(fds[0].revents & POLLIN)) {
            for (int i = 1; i < 3; ++i)
                if (fds[i].revents & POLLIN) {
                    const int accepted = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (accepted >= 0)
                        ::close(accepted);
                }
        }
        ::close(v4);
        ::close(v6);
    }

    std::thread thread_;
    int stopPipe_[2] = {-1, -1};
    std::atomic<pid_t> state_{0};
    std::atomic<bool> configureNow_{false};
    std::atomic<bool> configured_{false};
    std::vector<std::vector<std::string>> commands_;
    std::string configureError_;
};

// The socket address of `address` on Port (an IPv6 link-local one through eth0).
socklen_t socketAddress(const QString& address, sockaddr_storage& storage, int& family) {
    storage = {};
    socklen_t size = 0;
    family = AF_INET;
    const QByteArray text = address.toLatin1();
    if (address.contains(QLatin1Char(':'))) {
        family = AF_INET6;
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(Port);
        ::inet_pton(AF_INET6, text.constData(), &a->sin6_addr);
        if (address.startsWith(QLatin1String("fe80:")))
            a->sin6_scope_id = ::if_nametoindex("eth0");
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(Port);
        ::inet_pton(AF_INET, text.constData(), &a->sin_addr);
        size = sizeof *a;
    }
    return size;
}

// A TCP connection to `address`, made as most programs make one (a blocking connect): 0 when
// it was accepted, else the error it failed with.
int connectTo(const QString& address) {
    sockaddr_storage storage;
    int family = 0;
    const socklen_t size = socketAddress(address, storage, family);
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{ConnectLimitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const int result = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), size) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// A UDP datagram to `address`: the error the next receive reports (0 for none in time).
int datagramTo(const QString& address) {
    sockaddr_storage storage;
    int family = 0;
    const socklen_t size = socketAddress(address, storage, family);
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 ||
        ::send(fd, "x", 1, 0) != 1) {
        result = errno;
    } else {
        pollfd wait{fd, POLLIN, 0};
        char byte = 0;
        if (::poll(&wait, 1, ConnectLimitMs) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) < 0)
            result = errno;
    }
    ::close(fd);
    return result;
}

// The error a TCP connection the block refuses fails with: its reset.
bool refusedByTheBlock(int error) {
    return error == ECONNREFUSED;
}

QString errorText(int error) {
    return error == 0 ? QStringLiteral("accepted") : QString::fromLocal8Bit(std::strerror(error));
}

// What nft(8) lists of the whole rule set; empty when nft is missing.
QByteArray ruleset() {
    QProcess nft;
    nft.start(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("ruleset")});
    if (!nft.waitForFinished(10000))
        return {};
    return nft.readAllStandardOutput();
}

TrafficBlock ipv6Block() {
    TrafficBlock block;
    block.ipv6 = true;
    block.ipv6Local = {{QHostAddress(QStringLiteral("2001:db8:1::")), 64}};
    return block;
}

TrafficBlock killSwitch(bool localNetwork) {
    TrafficBlock block;
    block.ipv4 = true;
    block.servers = {addr("198.51.100.9")};
    block.localNetwork = localNetwork;
    block.ipv4Local = {{addr("10.1.0.0"), 24}};
    return block;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<kvt::TrafficBlock>)

class TestTrafficBlockNetns : public QObject {
    Q_OBJECT

    OutsideNetwork outside;
    NftablesTrafficBlocker blocker;

private Q_SLOTS:
    void initTestCase() {
        if (!PrivateNetworkFailure().empty())
            QSKIP(PrivateNetworkFailure().c_str());
        const NetworkChange probe = blocker.lift();
        if (!probe.ok())
            QSKIP(qPrintable(QStringLiteral("nftables cannot be used here: ") + probe.text));
        const pid_t thread = outside.start();
        QVERIFY2(thread != 0, "no thread with a network namespace of its own");
        QVERIFY(Ip({"link", "add", "eth0", "type", "veth", "peer", "name", "lan0"}));
        QVERIFY(Ip({"link", "set", "lan0", "netns", QString::number(thread)}));
        // No duplicate address detection: the addresses are usable at once.
        QVERIFY(Ip({"link", "set", "eth0", "up"}));
        QVERIFY(Ip({"addr", "add", "10.1.0.2/24", "dev", "eth0"}));
        QVERIFY(Ip({"addr", "add", "2001:db8:1::2/64", "dev", "eth0", "nodad"}));
        const std::string configured = outside.configure({
            {"ip", "link", "set", "lo", "up"},
            {"ip", "link", "set", "lan0", "up"},
            {"ip", "addr", "add", "10.1.0.1/24", "dev", "lan0"},
            {"ip", "addr", "add", "2001:db8:1::1/64", "dev", "lan0", "nodad"},
            {"ip", "addr", "add", "fe80::1/64", "dev", "lan0", "nodad"},
            {"ip", "addr", "add", "198.51.100.7/32", "dev", "lo"},
            {"ip", "addr", "add", "198.51.100.9/32", "dev", "lo"},
            {"ip", "addr", "add", "2001:db8:2::7/128", "dev", "lo"},
        });
        QVERIFY2(configured.empty(), configured.c_str());
        QVERIFY(Ip({"route", "add", "default", "via", "10.1.0.1"}));
        QVERIFY(Ip({"-6", "route", "add", "default", "via", "2001:db8:1::1"}));
        // Everything answers before anything is blocked.
        for (const char* address :
             {"10.1.0.1", "198.51.100.7", "198.51.100.9", "2001:db8:1::1", "2001:db8:2::7"})
            QCOMPARE(errorText(connectTo(QLatin1String(address))), errorText(0));
    }
    void cleanup() { QVERIFY(blocker.lift().ok()); }
    void cleanupTestCase() { outside.stop(); }

    void whatPasses_data() {
        QTest::addColumn<std::optional<TrafficBlock>>("block");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("passes");
        const std::optional<TrafficBlock> none;
        const TrafficBlock v6 = ipv6Block();
        const TrafficBlock kill = killSwitch(true);
        TrafficBlock tunnel = killSwitch(false);
        tunnel.tunnels = {QStringLiteral("eth0")};
        TrafficBlock both = killSwitch(true);
        both.ipv6 = true;
        QTest::newRow("nothing blocked: far IPv4") << none << "198.51.100.7" << true;
        QTest::newRow("nothing blocked: far IPv6") << none << "2001:db8:2::7" << true;
        QTest::newRow("IPv6 block: far IPv6") << std::optional(v6) << "2001:db8:2::7" << false;
        QTest::newRow("IPv6 block: the local network")
            << std::optional(v6) << "2001:db8:1::1" << true;
        QTest::newRow("IPv6 block: link-local") << std::optional(v6) << "fe80::1" << true;
        QTest::newRow("IPv6 block: IPv4 untouched") << std::optional(v6) << "198.51.100.7" << true;
        QTest::newRow("kill switch: far IPv4") << std::optional(kill) << "198.51.100.7" << false;
        QTest::newRow("kill switch: a VPN server") << std::optional(kill) << "198.51.100.9" << true;
        QTest::newRow("kill switch: the local network")
            << std::optional(kill) << "10.1.0.1" << true;
        QTest::newRow("kill switch: IPv6 untouched")
            << std::optional(kill) << "2001:db8:2::7" << true;
        QTest::newRow("kill switch without the local network: the local network")
            << std::optional(killSwitch(false)) << "10.1.0.1" << false;
        QTest::newRow("kill switch: through the tunnel's interface")
            << std::optional(tunnel) << "198.51.100.7" << true;
        QTest::newRow("both: far IPv6") << std::optional(both) << "2001:db8:2::7" << false;
        QTest::newRow("both: far IPv4") << std::optional(both) << "198.51.100.7" << false;
        QTest::newRow("both: a VPN server") << std::optional(both) << "198.51.100.9" << true;
    }
    void whatPasses() {
        QFETCH(std::optional<TrafficBlock>, block);
        QFETCH(QString, destination);
        QFETCH(bool, passes);
        if (block) {
            const NetworkChange made = blocker.apply(*block);
            QVERIFY2(made.ok(), qPrintable(made.text));
        }
        const int result = connectTo(destination);
        if (passes)
            QCOMPARE(errorText(result), errorText(0));
        else
            QVERIFY2(refusedByTheBlock(result), qPrintable(errorText(result)));
    }

    void loopbackAlwaysPasses() {
        const int here = listenOn(AF_INET);
        QVERIFY(here >= 0);
        TrafficBlock block = killSwitch(false);
        block.ipv6 = true;
        QVERIFY(blocker.apply(block).ok());
        QCOMPARE(errorText(connectTo(QStringLiteral("127.0.0.1"))), errorText(0));
        ::close(here);
    }

    // What is not TCP is refused as it is sent; a datagram the block lets pass reaches the
    // outside, which answers that nothing listens there.
    void datagramsAreRefusedToo() {
        TrafficBlock block = killSwitch(false);
        block.ipv6 = true;
        QVERIFY(blocker.apply(block).ok());
        QCOMPARE(errorText(datagramTo(QStringLiteral("198.51.100.7"))), errorText(EPERM));
        QCOMPARE(errorText(datagramTo(QStringLiteral("2001:db8:2::7"))), errorText(EPERM));
        QCOMPARE(errorText(datagramTo(QStringLiteral("198.51.100.9"))), errorText(ECONNREFUSED));
    }

    void aChangeReplacesTheBlockInOneTable() {
        QVERIFY(blocker.apply(ipv6Block()).ok());
        TrafficBlockFound found = blocker.inPlace();
        QVERIFY2(found.ok(), qPrintable(found.error));
        QVERIFY(found.present);
        QVERIFY(!found.killSwitch);

        TrafficBlock both = killSwitch(true);
        both.ipv6 = true;
        QVERIFY(blocker.apply(both).ok());
        found = blocker.inPlace();
        QVERIFY(found.present && found.killSwitch && !found.heldByAnother);
        QVERIFY2(refusedByTheBlock(connectTo(QStringLiteral("198.51.100.7"))), "IPv4 passes");

        QVERIFY(blocker.apply(ipv6Block()).ok());
        found = blocker.inPlace();
        QVERIFY(found.present && !found.killSwitch);
        QCOMPARE(errorText(connectTo(QStringLiteral("198.51.100.7"))), errorText(0));
        const QByteArray rules = ruleset();
        if (!rules.isEmpty())
            QCOMPARE(rules.count("table "), 1);
    }

    void liftingRemovesTheTable() {
        TrafficBlock both = killSwitch(true);
        both.ipv6 = true;
        QVERIFY(blocker.apply(both).ok());
        QVERIFY(blocker.lift().ok());
        const TrafficBlockFound found = blocker.inPlace();
        QVERIFY2(found.ok(), qPrintable(found.error));
        QVERIFY(!found.present);
        QCOMPARE(errorText(connectTo(QStringLiteral("198.51.100.7"))), errorText(0));
        QCOMPARE(errorText(connectTo(QStringLiteral("2001:db8:2::7"))), errorText(0));
        if (!QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty())
            QVERIFY2(!ruleset().contains("kvt"), ruleset().constData());
        // Nothing to lift is no failure.
        QVERIFY(blocker.lift().ok());
    }

    void aBlockThatDoesNotValidateChangesNothing() {
        QVERIFY(blocker.apply(ipv6Block()).ok());
        TrafficBlock bad = killSwitch(true);
        bad.tunnels = {QStringLiteral("eth0\" accept")};
        const NetworkChange refused = blocker.apply(bad);
        QCOMPARE(refused.error, EINVAL);
        const TrafficBlockFound found = blocker.inPlace();
        QVERIFY(found.present && !found.killSwitch);
        QCOMPARE(errorText(connectTo(QStringLiteral("198.51.100.7"))), errorText(0));
    }
};

int main(int argc, char** argv) {
    // Before anything starts a thread: the namespace belongs to the thread that makes it.
    EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestTrafficBlockNetns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traffic_block_netns.moc"
