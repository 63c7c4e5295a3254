// kvt-helperd run as a child of the test on a temporary socket, with the stand-in pppd, pptp and
// xl2tpd of tests/fixtures behind it (this kernel has no PPP). The client side is the real
// remote-access service and network operations over the helper; hostile and broken clients
// write raw bytes. The test and its helpers run in a private network namespace (root): a veth
// link "eth0" on 10.1.0.2/24 whose default route goes through 10.1.0.1 stands for the physical
// adapter, a veth link "ppp0" for a tunnel's interface; the resolver file is the helper's own.

#include "common/helper_protocol.h"
#include "file_contents.h"
#include "helper_process.h"
#include "helper_settings.h"
#include "peer_access.h"
#include "private_network.h"
#include "route_tables.h"
#include "test_paths.h"
#include "vpn/linux/helper_privileged_network.h"
#include "vpn/linux/helper_remote_access.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <net/if.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kvt;
using namespace kvt::helper;
using namespace kvt::test;

namespace {

// For a forked child, in plain POSIX: connects to the service's socket at `path` and sends
// `frames`. The connected socket, or -1.
int connectAndSend(const QByteArray& path, const QByteArray& frames) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, frames.constData(), size_t(frames.size()), MSG_NOSIGNAL) !=
            ssize_t(frames.size()))
        return -1;
    return fd;
}

constexpr int WaitMs = 20000;
const QString Entry = QStringLiteral("0105973456");

const QByteArray Resolver = "search example.net\nnameserver 10.1.0.53\n";
const QString DirectDestination = QStringLiteral("198.51.100.7");

// The direct route a client adds: the backend through the gateway of the default route.
OwnRoute directRoute() {
    OwnRoute route;
    route.destination = *ParseIpv4(DirectDestination);
    route.gateway = *ParseIpv4(QStringLiteral("10.1.0.1"));
    return route;
}

// Whether a process runs: it exists and is not a zombie waiting for whoever adopted it.
bool processAlive(const QByteArray& pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client that writes and reads raw bytes, as a broken or hostile one would; plain POSIX, so
// nothing reads for it behind its back.
class RawClient {
public:
    explicit RawClient(const QString& path) : fd_(connectTo(path)) {}
    ~RawClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    bool send(const Message& message) { return write(*EncodeFrame(message)); }

    // The next message; none when the helper closed the connection or `ms` passed.
    std::optional<Message> next(int ms = WaitMs) {
        const QDeadlineTimer deadline(ms);
        QByteArray payload;
        while (frames_.next(payload) != FrameReader::Status::Ready) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed = true;
                return std::nullopt;
            }
            frames_.append(QByteArrayView(buffer, n));
        }
        return DecodePayload(payload);
    }
    // Reads until the helper closes the connection; the last message before the end.
    std::optional<Message> lastBeforeClose(int ms = WaitMs) {
        std::optional<Message> last;
        while (std::optional<Message> message = next(ms))
            last = message;
        return last;
    }

    bool closed = false;

private:
    int fd_;
    FrameReader frames_;
};

QString refusalText(const std::optional<Message>& message) {
    const auto* refusal = message ? std::get_if<Refusal>(&*message) : nullptr;
    return refusal ? refusal->text : QString();
}

} // namespace

class TestHelperd : public QObject {
    Q_OBJECT

    bool networkReady = false;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<test::HelperProcess> helperd;

    QString record() const { return dir->filePath(QStringLiteral("record")); }
    QStringList runs() const {
        return QString::fromLatin1(readAll(record() + QStringLiteral("/runs")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList entries() const {
        return QDir(helperd->peersDir()).entryList(QDir::Files | QDir::Hidden);
    }

    bool startHelper(const QStringList& variables = {}, const QStringList& arguments = {}) {
        return helperd->start(arguments, variables);
    }

    std::unique_ptr<HelperRemoteAccess> newClient(const QString& logPath = QString()) {
        auto channel = std::make_unique<HelperChannel>(helperd->socketPath());
        if (channel->open() != HelperChannel::OpenResult::Open)
            return nullptr;
        return std::make_unique<HelperRemoteAccess>(
            std::move(channel),
            DialLog(logPath.isEmpty() ? dir->filePath(QStringLiteral("dial.log")) : logPath),
            dir->filePath(QStringLiteral("sys")));
    }

    std::unique_ptr<HelperPrivilegedNetwork> newNetworkClient() {
        return std::make_unique<HelperPrivilegedNetwork>(
            std::make_unique<HelperChannel>(helperd->socketPath()));
    }

    static int putEntry(RemoteAccess& ras, const QString& name, bool l2tp = false) {
        RasEntryEditor& editor = ras.entryEditor();
        editor.PPPDefault();
        editor.VpnStrategy = l2tp ? VpnStrategyL2tpOnly : VpnStrategyPptpOnly;
        editor.LocalPhoneNumber = QStringLiteral("203.0.113.7");
        editor.UserName = QStringLiteral("demo");
        editor.Password = QStringLiteral("secret 123");
        editor.RequireDataEncryption = true;
        editor.EncryptionType = EncryptionType128Bit;
        editor.RequireMsCHAP2 = true;
        const int r = editor.PutAllEntryProps(name);
        return r != 0 ? r : editor.PutDialProps(name);
    }

    static RasHandle dial(RemoteAccess& ras, const QString& name) {
        RasConnection& connection = ras.connection();
        connection.EntryName = name;
        RasHandle handle = 0;
        if (connection.GetDialParams() != 0 || connection.AutoConnectEx(handle) != 0)
            return 0;
        return handle;
    }

    // Hello, an entry and its dial, as raw frames.
    static QByteArray dialFrames() {
        WriteEntry entry;
        entry.entryName = Entry;
        entry.server = QStringLiteral("203.0.113.7");
        entry.userName = QStringLiteral("demo");
        entry.password = QStringLiteral("secret");
        entry.vpnStrategy = VpnStrategyPptpOnly;
        return *EncodeFrame(Hello{}) + *EncodeFrame(entry) + *EncodeFrame(Dial{Entry});
    }

    // Nothing of a dial is left: no stand-in pppd, no entry, no run folder.
    void verifyNothingLeft(const QString& pppd) {
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pppd.toLatin1()), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(entries().isEmpty(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(helperd->stateDir() + QStringLiteral("/run"))
                                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                     .isEmpty(),
                                 WaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        if (::geteuid() != 0 || !PrivateNetworkFailure().empty())
            return;
        QVERIFY(AddAdapterAndTunnelLinks());
        QVERIFY(WaitForSettledRouteTables());
        networkReady = true;
    }

    void init() {
        if (::geteuid() != 0)
            QSKIP("kvt-helperd runs as root only");
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir().mkpath(record()));
        helperd = std::make_unique<test::HelperProcess>(dir->path(), record());
    }
    void cleanup() {
        if (helperd && QTest::currentTestFailed())
            qWarning("kvt-helperd said:\n%s", helperd->output().constData());
        helperd.reset();
        dir.reset();
    }

    // The dial outcomes the connection engine tells apart, as the in-process service gives
    // them.
    void dialOutcomes_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("l2tp");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("logged");
        QTest::newRow("connected")
            << "connected" << false << RasStateConnected << "remote IP address 10.100.0.1";
        QTest::newRow("wrong password")
            << "wrong-password" << false << 691 << "MS-CHAP authentication failed";
        QTest::newRow("server refused") << "refused" << false << 800 << "Connection refused";
        QTest::newRow("server not authenticated")
            << "peer-auth" << false << 930 << "peer refused to authenticate";
        QTest::newRow("mode two, wrong password")
            << "wrong-password" << true << 691 << "pppd exited for call 3 with code 19";
    }
    void dialOutcomes() {
        QFETCH(QString, scenario);
        QFETCH(bool, l2tp);
        QFETCH(int, state);
        QFETCH(QString, logged);
        QVERIFY(startHelper({QStringLiteral("KVT_STANDIN_SCENARIO=") + scenario}));
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        RasConnection& connection = ras->connection();
        QCOMPARE(connection.ValidateName(Entry), 0);
        QCOMPARE(putEntry(*ras, Entry, l2tp), 0);
        QCOMPARE(connection.ValidateName(Entry), RasErrorAlreadyExists);
        // The entry is a peers file only root can read.
        QCOMPARE(entries().size(), 1);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(helperd->peersDir()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        QVERIFY(readAll(helperd->peersDir() + QLatin1Char('/') + entries().first())
                    .contains("password \"secret 123\""));
        connection.EntryName = Entry;
        QCOMPARE(connection.GetEntryProperties(), 0);
        QCOMPARE(connection.PhoneCanonical, QStringLiteral("203.0.113.7"));

        const RasHandle handle = dial(*ras, Entry);
        QVERIFY(handle != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection.ConnectState), state, WaitMs);
        QCOMPARE(connection.CurrentStatusEx(handle), 0);
        QCOMPARE(int(connection.ConnectState), state);
        // The dial's own messages reach the client's dial log; its password never does.
        const QString log = dir->filePath(QStringLiteral("dial.log"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(logged.toUtf8()), WaitMs);
        QVERIFY(readAll(log).contains(("--- dial " + Entry).toUtf8()));
        QVERIFY(!readAll(log).contains("secret 123"));

        if (state != RasStateConnected) {
            QCOMPARE(connection.GetProtocolEx(handle), RasErrorPortNotConnected);
            // Mode two's daemon ends shortly after its pppd.
            QTRY_VERIFY_WITH_TIMEOUT(connection.GetConnection() == 0 && connection.CurRasConn == 0,
                                     WaitMs);
            return;
        }
        QCOMPARE(connection.GetProtocolEx(handle), 0);
        QCOMPARE(connection.ClientIP, QStringLiteral("10.100.0.10"));
        QCOMPARE(connection.GetConnection(), 0);
        QCOMPARE(connection.CurConnName, Entry);
        QCOMPARE(connection.CurRasConn, handle);
        // Once the link is up the entry goes, as the monitor does it.
        QCOMPARE(connection.DeletePhonebook(), 0);
        QVERIFY(connection.EntryName.isEmpty());
        QVERIFY(entries().isEmpty());
        const QString pppd = runs().value(0);
        QVERIFY(processAlive(pppd.toLatin1()));
        QCOMPARE(connection.DisconnectEx(handle, true, 3000), 0);
        QCOMPARE(int(connection.ConnectState), RasStateDisconnected);
        QVERIFY(!processAlive(pppd.toLatin1()));
        QCOMPARE(connection.GetConnection(), 0);
        QCOMPARE(connection.CurRasConn, RasHandle(0));
    }

    // The client reads the tunnel's counters itself, from the interface the helper reports.
    void trafficFromTheTunnelInterface() {
        const QString stats = dir->filePath(QStringLiteral("sys/ppp7/statistics"));
        QVERIFY(QDir().mkpath(stats));
        const auto write = [&](const char* name, const QByteArray& value) {
            QFile file(stats + QLatin1Char('/') + QLatin1String(name));
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(value) == value.size();
        };
        QVERIFY(write("tx_bytes", "5000\n") && write("rx_bytes", "7000\n"));
        QVERIFY(startHelper({QStringLiteral("KVT_STANDIN_INTERFACE=ppp7")}));
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        QCOMPARE(putEntry(*ras, Entry), 0);
        const RasHandle handle = dial(*ras, Entry);
        QTRY_COMPARE_WITH_TIMEOUT(int(ras->connection().ConnectState), RasStateConnected, WaitMs);
        RasTrafficMeter& meter = ras->trafficMeter();
        meter.PerfRasConn[1] = handle;
        meter.GetPerfStats();
        QCOMPARE(meter.PerfXmitCur[0], 5000u);
        QCOMPARE(meter.PerfRecvCur[0], 7000u);
        meter.ResetPerfStats();
        QVERIFY(write("tx_bytes", "6500\n") && write("rx_bytes", "7100\n"));
        meter.GetPerfStats();
        QCOMPARE(meter.PerfXmitCur[0], 1500u);
        QCOMPARE(meter.PerfRecvCur[0], 100u);
    }

    // Started by systemd, the helper takes the listening socket passed as descriptor 3.
    void socketActivation() {
        const QString path = dir->filePath(QStringLiteral("activated.sock"));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listening, 8) == 0);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.setChildProcessModifier([listening] { ::dup2(listening, 3); });
        // sh's $$ is the pid the helper keeps after exec, as LISTEN_PID must be.
        helper.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" --config /dev/null "
                                     "--state-dir \"$1\""),
                      test::helperBinary(), dir->filePath(QStringLiteral("activated"))});
        QVERIFY(helper.waitForStarted());
        ::close(listening);
        RawClient client(path);
        QVERIFY(client.connected());
        QVERIFY(client.send(Hello{}));
        QVERIFY2(client.next() == Message(Welcome{}), helper.readAll().constData());
        helper.terminate();
        QVERIFY(helper.waitForFinished(WaitMs));
        QCOMPARE(helper.exitCode(), 0);
    }

    // A value the dial layer would refuse is refused by the helper in the same words.
    void refusedValuesWriteNothing() {
        QVERIFY(startHelper());
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        RasEntryEditor& editor = ras->entryEditor();
        editor.PPPDefault();
        editor.VpnStrategy = VpnStrategyPptpOnly;
        editor.LocalPhoneNumber = QStringLiteral("1.2.3.4");
        editor.UserName = QStringLiteral("demo");
        editor.Password = QStringLiteral("x\nplugin /tmp/evil.so");
        QCOMPARE(editor.PutAllEntryProps(Entry), RasErrorValueRefused);
        QVERIFY(editor.StatusStr.contains(QStringLiteral("password")));
        editor.Password = QStringLiteral("x");
        editor.LocalPhoneNumber = QStringLiteral("$(reboot)");
        QCOMPARE(editor.PutAllEntryProps(Entry), RasErrorValueRefused);
        editor.LocalPhoneNumber = QStringLiteral("1.2.3.4");
        editor.VpnStrategy = 2;
        QCOMPARE(editor.PutAllEntryProps(Entry), RasErrorValueRefused);
        editor.VpnStrategy = VpnStrategyPptpOnly;
        QCOMPARE(editor.PutAllEntryProps(QStringLiteral("../etc/passwd")), RasErrorInvalidName);
        QCOMPARE(editor.PutDialProps(Entry), RasErrorEntryNotFound);
        QVERIFY(entries().isEmpty());
    }

    // Each connection sees and touches only its own entries and dials.
    void entriesAndDialsBelongToTheirConnection() {
        QVERIFY(startHelper());
        std::unique_ptr<HelperRemoteAccess> a = newClient();
        std::unique_ptr<HelperRemoteAccess> b = newClient();
        QVERIFY(a && b);
        QCOMPARE(putEntry(*a, Entry), 0);
        const RasHandle handle = dial(*a, Entry);
        QVERIFY(handle != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(a->connection().ConnectState), RasStateConnected, WaitMs);

        RasConnection& other = b->connection();
        QCOMPARE(other.ValidateName(Entry), 0);
        other.EntryName = Entry;
        QCOMPARE(other.GetDialParams(), RasErrorEntryNotFound);
        QCOMPARE(other.DeletePhonebook(), RasErrorEntryNotFound);
        QCOMPARE(other.CurrentStatusEx(handle), RasErrorInvalidHandle);
        QCOMPARE(int(other.ConnectState), RasStateUnknown);
        QCOMPARE(other.GetProtocolEx(handle), RasErrorInvalidHandle);
        QCOMPARE(other.DisconnectEx(handle, true, 3000), RasErrorInvalidHandle);
        QCOMPARE(other.GetConnection(), 0);
        QCOMPARE(other.CurRasConn, RasHandle(0));
        // The same name is another entry.
        QCOMPARE(putEntry(*b, Entry), 0);
        QCOMPARE(entries().size(), 2);

        QCOMPARE(a->connection().CurrentStatusEx(handle), 0);
        QCOMPARE(int(a->connection().ConnectState), RasStateConnected);
    }

    // A client's dials and entries end with its connection, however the client ends.
    void aClientThatEndsLeavesNothing_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("closes its remote access") << false;
        QTest::newRow("killed with SIGKILL") << true;
    }
    void aClientThatEndsLeavesNothing() {
        QFETCH(bool, killed);
        QVERIFY(startHelper());
        std::unique_ptr<HelperRemoteAccess> ras;
        pid_t child = 0;
        if (killed) {
            const QByteArray frames = dialFrames();
            const QByteArray path = QFile::encodeName(helperd->socketPath());
            child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // Plain POSIX only in the child: it dials, then reads until it is killed.
                const int fd = connectAndSend(path, frames);
                if (fd < 0)
                    _exit(1);
                char buffer[4096];
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
                _exit(0);
            }
        } else {
            ras = newClient();
            QVERIFY(ras);
            QCOMPARE(putEntry(*ras, Entry), 0);
            QVERIFY(dial(*ras, Entry) != 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, WaitMs);
        const QString pppd = runs().first();
        QTRY_VERIFY_WITH_TIMEOUT(processAlive(pppd.toLatin1()), WaitMs);
        QCOMPARE(entries().size(), 1);

        if (killed) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        } else {
            ras.reset();
        }
        verifyNothingLeft(pppd);
        // And the helper serves on.
        std::unique_ptr<HelperRemoteAccess> next = newClient();
        QVERIFY(next);
        QCOMPARE(putEntry(*next, Entry), 0);
    }

    // A helper that was killed leaves its dials running; the next one ends them and removes
    // their entries before it serves.
    void leftoversOfAKilledHelperAreEnded() {
        QVERIFY(startHelper());
        std::unique_ptr<HelperRemoteAccess> ras = newClient();
        QVERIFY(ras);
        QCOMPARE(putEntry(*ras, Entry), 0);
        QVERIFY(dial(*ras, Entry) != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(ras->connection().ConnectState), RasStateConnected, WaitMs);
        const QString pppd = runs().value(0);

        helperd->kill();
        // The client learns that its dial is gone with the helper.
        QTRY_COMPARE_WITH_TIMEOUT(int(ras->connection().ConnectState), RasStateDisconnected,
                                  WaitMs);
        QVERIFY(processAlive(pppd.toLatin1()));
        QCOMPARE(entries().size(), 1);

        QVERIFY(startHelper());
        verifyNothingLeft(pppd);
        // The client connects again on its next request.
        QCOMPARE(putEntry(*ras, Entry), 0);
    }

    // The peer's uid decides, whatever the socket's mode lets through.
    void usersOutsideTheGroupAreRefused_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("primary group") << "nogroup"
                                       << "";
        QTest::newRow("not a member") << "root"
                                      << "only root and the members of the group root may dial";
        QTest::newRow("no such group") << "kvt-no-such-group"
                                       << "does not exist";
    }
    void usersOutsideTheGroupAreRefused() {
        QFETCH(QString, group);
        QFETCH(QString, refusal);
        if (!::getgrnam("nogroup"))
            QSKIP("this system has no group nogroup for the user nobody");
        QVERIFY(startHelper({}, {QStringLiteral("--group"), group}));
        QVERIFY(::chmod(QFile::encodeName(dir->path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(helperd->socketPath()).constData(), 0666) == 0);

        // The child, as nobody, greets and writes what comes back to a file.
        const QString answerFile = dir->filePath(QStringLiteral("answer"));
        const int out =
            ::open(QFile::encodeName(answerFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        QVERIFY(out >= 0);
        const QByteArray hello = *EncodeFrame(Hello{});
        const QByteArray path = QFile::encodeName(helperd->socketPath());
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                _exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                _exit(3);
            // A helper that refuses by the caller's credentials answers and closes without
            // reading: the greeting may then fail to go out, while the refusal is still there to
            // be read.
            (void)::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            ssize_t n = 0;
            while (::poll(&p, 1, 5000) > 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                if (::write(out, buffer, size_t(n)) != n)
                    _exit(4);
            _exit(0);
        }
        ::close(out);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(WEXITSTATUS(status), 0);
        FrameReader reader;
        reader.append(readAll(answerFile));
        QByteArray payload;
        QCOMPARE(reader.next(payload), FrameReader::Status::Ready);
        const std::optional<Message> answer = DecodePayload(payload);
        QVERIFY(answer);
        if (refusal.isEmpty()) {
            QVERIFY(std::holds_alternative<Welcome>(*answer));
            return;
        }
        QVERIFY2(refusalText(answer).contains(refusal), qPrintable(refusalText(answer)));
        QVERIFY(refusalText(answer).contains(QStringLiteral("nobody")));
        // Root is served all the same.
        QVERIFY(newClient());
    }

    void whoMayUseTheHelper_data() {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("root, any group") << 0u << "kvt-no-such-group"
                                         << "";
        QTest::newRow("primary group") << 65534u << "nogroup"
                                       << "";
        QTest::newRow("outside the group") << 65534u << "root"
                                           << "sudo adduser nobody root";
        QTest::newRow("no such user") << 4000123u << "nogroup"
                                      << "has no name";
    }
    void whoMayUseTheHelper() {
        QFETCH(uint, uid);
        QFETCH(QString, group);
        QFETCH(QString, refusal);
        if (!::getgrnam("nogroup") || !::getpwnam("nobody"))
            QSKIP("this system has no user nobody in the group nogroup");
        QString name;
        const QString why = helperd::RefusalFor(uid_t(uid), group, &name);
        if (refusal.isEmpty())
            QVERIFY2(why.isEmpty(), qPrintable(why));
        else
            QVERIFY2(why.contains(refusal), qPrintable(why));
    }

    // Bad input ends the bad connection with a refusal; every other client is served on.
    void badInputIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        const QByteArray hello = *EncodeFrame(Hello{});
        const QByteArray dial = *EncodeFrame(Dial{Entry});
        QByteArray wrongKind = dial;
        wrongKind[6] = '\x01'; // the entry name's tag says "number"
        QTest::newRow("frame over the cap")
            << hello + QByteArray("\x00\x01\x00\x01", 4) + QByteArray(100, 'x') << "over 65536";
        QTest::newRow("truncated frame") << hello + dial.left(7) << "never finished";
        QTest::newRow("unknown request")
            << hello + QByteArray("\x00\x00\x00\x02\x03\xe7", 6) << "unknown message type 999";
        QTest::newRow("field of the wrong type") << hello + wrongKind << "where kind 3 belongs";
        QTest::newRow("request before the greeting") << dial << "greeting";
        QTest::newRow("another version")
            << *EncodeFrame(Hello{ProtocolVersion + 1}) << "speaks protocol version";
        QTest::newRow("an answer as a request")
            << hello + *EncodeFrame(Result{0, QString()}) << "is not a request";
    }
    void badInputIsRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QVERIFY(startHelper());
        std::unique_ptr<HelperRemoteAccess> good = newClient();
        QVERIFY(good);
        QCOMPARE(putEntry(*good, Entry), 0);
        const RasHandle handle = dial(*good, Entry);
        QTRY_COMPARE_WITH_TIMEOUT(int(good->connection().ConnectState), RasStateConnected, WaitMs);

        RawClient bad(helperd->socketPath());
        QVERIFY(bad.connected());
        QVERIFY(bad.write(bytes));
        const std::optional<Message> last = bad.lastBeforeClose();
        QVERIFY2(refusalText(last).contains(refusal), qPrintable(refusalText(last)));
        QVERIFY(bad.closed);

        QCOMPARE(good->connection().CurrentStatusEx(handle), 0);
        QCOMPARE(int(good->connection().ConnectState), RasStateConnected);
        QVERIFY(newClient());
    }

    // A client that sends and never reads is dropped once its unread answers pile up; the
    // others are served meanwhile.
    void aClientThatNeverReadsIsDropped() {
        QVERIFY(startHelper());
        std::unique_ptr<HelperRemoteAccess> good = newClient();
        QVERIFY(good);
        RawClient flood(helperd->socketPath());
        QVERIFY(flood.send(Hello{}));
        QByteArray batch;
        for (int i = 0; i < 5000; ++i)
            batch += *EncodeFrame(QueryConnection{});
        ::fcntl(flood.fd(), F_SETFL, O_NONBLOCK);
        bool dropped = false;
        for (qint64 sent = 0; !dropped && sent < 200 * 1024 * 1024;) {
            const ssize_t n =
                ::send(flood.fd(), batch.constData(), size_t(batch.size()), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (errno == EAGAIN) {
                pollfd p{flood.fd(), POLLOUT, 0};
                ::poll(&p, 1, 100);
                // The good client's requests are answered while the flood goes on.
                QCOMPARE(good->connection().GetConnection(), 0);
            } else {
                dropped = true; // EPIPE, ECONNRESET: the helper closed the connection
            }
        }
        QVERIFY(dropped);
        QCOMPARE(putEntry(*good, Entry), 0);
    }

    // A route belongs to the connection that added it: every connection sees it in the list,
    // only its own deletes it.
    void routesBelongToTheirConnection() {
        if (!networkReady)
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(startHelper());
        const QByteArray before = RouteTables();
        std::unique_ptr<HelperPrivilegedNetwork> a = newNetworkClient();
        std::unique_ptr<HelperPrivilegedNetwork> b = newNetworkClient();
        const NetworkChange added = a->addOwnRoute(directRoute());
        QVERIFY2(added.ok(), qPrintable(added.text));
        QCOMPARE(RoutesTo(DirectDestination),
                 DirectDestination + " via 10.1.0.1 dev eth0 proto 75");
        // As the kernel keeps it: with the interface it chose from the gateway.
        for (HelperPrivilegedNetwork* client : {a.get(), b.get()}) {
            const QList<OwnRoute> listed = client->ownRoutes();
            QCOMPARE(listed.size(), 1);
            QCOMPARE(Ipv4Text(listed[0].destination), DirectDestination);
            QCOMPARE(listed[0].prefixLength, 32);
            QCOMPARE(Ipv4Text(listed[0].gateway), QStringLiteral("10.1.0.1"));
            QCOMPARE(listed[0].interfaceIndex, ::if_nametoindex("eth0"));
        }
        // The same route again is refused by the kernel, and is no second route of a's.
        QVERIFY(!a->addOwnRoute(directRoute()).ok());
        const NetworkChange other = b->deleteOwnRoute(directRoute());
        QCOMPARE(other.error, ESRCH);
        QVERIFY2(other.text.contains(QStringLiteral("not a route this connection added")),
                 qPrintable(other.text));
        QCOMPARE(RoutesTo(DirectDestination),
                 DirectDestination + " via 10.1.0.1 dev eth0 proto 75");
        QVERIFY(a->deleteOwnRoute(directRoute()).ok());
        QCOMPARE(RouteTables(), before);
        QCOMPARE(a->deleteOwnRoute(directRoute()).error, ESRCH);
    }

    // When a connection ends, however it ends, its routes go and its adapters get back the
    // DNS servers they had: the physical adapter's lines of the resolver file and the tunnel
    // adapter's block alike.
    void whatAConnectionChangedGoesWithIt_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the client closes the connection") << false;
        QTest::newRow("the client is killed with SIGKILL") << true;
    }
    void whatAConnectionChangedGoesWithIt() {
        QFETCH(bool, killed);
        if (!networkReady)
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(writeAll(helperd->resolverFile(), Resolver));
        QVERIFY(startHelper());
        const QByteArray before = RouteTables();
        const QByteArray frames =
            *EncodeFrame(Hello{}) + *EncodeFrame(AddOwnRoute{WireRoute(directRoute())}) +
            *EncodeFrame(SetAdapterDns{QStringLiteral("eth0"), {0x08080808}}) +
            *EncodeFrame(SetAdapterDns{QStringLiteral("ppp0"), {0x09090909}});
        const QByteArray path = QFile::encodeName(helperd->socketPath());
        int go[2];
        QVERIFY(::pipe(go) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Plain POSIX only in the child: it asks, then waits for the word to end.
            const int fd = connectAndSend(path, frames);
            if (fd < 0)
                _exit(1);
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(go[0], &byte, 1);
            ::close(fd);
            _exit(0);
        }
        ::close(go[0]);
        const QByteArray changed = "# kvt-client begin ppp0\nnameserver 9.9.9.9\n"
                                   "# kvt-client end ppp0\nsearch example.net\n"
                                   "nameserver 8.8.8.8\n";
        QTRY_COMPARE_WITH_TIMEOUT(readAll(helperd->resolverFile()), changed, WaitMs);
        QCOMPARE(RoutesTo(DirectDestination),
                 DirectDestination + " via 10.1.0.1 dev eth0 proto 75");

        if (killed)
            ::kill(child, SIGKILL);
        else
            QCOMPARE(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        ::waitpid(child, nullptr, 0);
        QTRY_COMPARE_WITH_TIMEOUT(RouteTables(), before, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(helperd->resolverFile()), Resolver, WaitMs);
    }

    // A value the network layer must not see is refused by the helper with the reason, and
    // changes nothing; the connection is served on.
    void badNetworkRequestsChangeNothing_data() {
        QTest::addColumn<Message>("request");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        const quint32 destination = 0xC6336407; // 198.51.100.7
        const quint32 gateway = 0x0A010001;     // 10.1.0.1
        QTest::newRow("prefix over 32")
            << Message(AddOwnRoute{{destination, 33, gateway, 0, 0}}) << EINVAL << "over 32";
        QTest::newRow("bits outside the prefix")
            << Message(AddOwnRoute{{destination, 24, gateway, 0, 0}}) << EINVAL
            << "bits outside its prefix";
        QTest::newRow("neither gateway nor interface")
            << Message(AddOwnRoute{{destination, 32, 0, 0, 0}}) << EINVAL
            << "a gateway or an interface";
        QTest::newRow("loopback gateway")
            << Message(AddOwnRoute{{destination, 32, 0x7F000001, 0, 0}}) << EINVAL
            << "not a host address";
        QTest::newRow("interface index out of range")
            << Message(AddOwnRoute{{destination, 32, 0, 0x80000000, 0}}) << EINVAL
            << "out of range";
        QTest::newRow("a route nobody added here")
            << Message(DeleteOwnRoute{{destination, 32, gateway, 0, 0}}) << ESRCH
            << "not a route this connection added";
        QTest::newRow("adapter name with a slash")
            << Message(SetAdapterDns{QStringLiteral("../eth0"), {0x08080808}}) << EINVAL
            << "not an adapter name";
        QTest::newRow("adapter name with a space")
            << Message(SetAdapterDns{QStringLiteral("eth0 x"), {0x08080808}}) << EINVAL
            << "not an adapter name";
        QTest::newRow("no such adapter")
            << Message(SetAdapterDns{QStringLiteral("nosuch0"), {0x08080808}}) << ENODEV
            << "no adapter nosuch0";
        QTest::newRow("0.0.0.0 as a server")
            << Message(SetAdapterDns{QStringLiteral("eth0"), {0x08080808, 0}}) << EINVAL
            << "0.0.0.0 cannot be a DNS server";
        QTest::newRow("multicast server")
            << Message(SetAdapterDns{QStringLiteral("eth0"), {0xE0000001}}) << EINVAL
            << "cannot be a DNS server";
        QTest::newRow("too many servers")
            << Message(SetAdapterDns{QStringLiteral("eth0"), QList<quint32>(17, 0x08080808)})
            << EINVAL << "more than 16";
        QTest::newRow("revert of an adapter this connection did not change")
            << Message(RevertAdapterDns{QStringLiteral("eth0")}) << EPERM << "has not set";
    }
    void badNetworkRequestsChangeNothing() {
        QFETCH(Message, request);
        QFETCH(int, error);
        QFETCH(QString, reason);
        if (!networkReady)
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(writeAll(helperd->resolverFile(), Resolver));
        QVERIFY(startHelper());
        const QByteArray before = RouteTables();
        RawClient client(helperd->socketPath());
        QVERIFY(client.send(Hello{}));
        QVERIFY(client.next() == Message(Welcome{}));
        QVERIFY(client.send(request));
        const std::optional<Message> answer = client.next();
        const auto* result = answer ? std::get_if<Result>(&*answer) : nullptr;
        QVERIFY(result);
        QCOMPARE(int(result->error), error);
        QVERIFY2(result->text.contains(reason), qPrintable(result->text));
        QCOMPARE(RouteTables(), before);
        QCOMPARE(readAll(helperd->resolverFile()), Resolver);
        QVERIFY(client.send(QueryConnection{}));
        QVERIFY(client.next() == Message(ConnectionInfo{}));
    }

    // A helper that was killed leaves its clients' routes behind, and DNS servers it set for a
    // tunnel; the next one removes both before it serves. The user's own route stays.
    void networkLeftoversOfAKilledHelperAreRemoved() {
        if (!networkReady)
            QSKIP(PrivateNetworkFailure().c_str());
        QVERIFY(Ip({"route", "add", "172.20.0.0/16", "via", "10.1.0.1"}));
        const QByteArray before = RouteTables();
        QVERIFY(writeAll(helperd->resolverFile(), "# kvt-client begin ppp7\nnameserver 8.8.8.8\n"
                                                  "# kvt-client end ppp7\n" +
                                                      Resolver));
        QVERIFY(startHelper());
        std::unique_ptr<HelperPrivilegedNetwork> client = newNetworkClient();
        QVERIFY(client->addOwnRoute(directRoute()).ok());
        helperd->kill();
        QVERIFY(!RoutesTo(DirectDestination).isEmpty());
        QVERIFY(startHelper());
        QCOMPARE(RouteTables(), before);
        QCOMPARE(readAll(helperd->resolverFile()), Resolver);
        QVERIFY(Ip({"route", "del", "172.20.0.0/16"}));
    }

    // Loading the L2TP modules keeps the helper serving: other clients meanwhile, and the
    // same client's next request in its turn, after the answer it waits for.
    void l2tpPreparationKeepsTheHelperServing() {
        const QString go = dir->filePath(QStringLiteral("modprobe-may-end"));
        const QString modprobe = dir->filePath(QStringLiteral("modprobe"));
        QVERIFY(writeAll(modprobe, "#!/bin/sh\necho \"$*\" >>'" + QFile::encodeName(record()) +
                                       "/modprobe'\ni=0\nwhile [ ! -e '" + QFile::encodeName(go) +
                                       "' ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"));
        QVERIFY(::chmod(QFile::encodeName(modprobe).constData(), 0755) == 0);
        QVERIFY(startHelper({QStringLiteral("KVT_MODPROBE=") + modprobe}));
        RawClient preparing(helperd->socketPath());
        QVERIFY(preparing.send(Hello{}));
        QVERIFY(preparing.next() == Message(Welcome{}));
        QVERIFY(preparing.write(*EncodeFrame(PrepareL2tp{}) + *EncodeFrame(QueryConnection{})));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(record() + QStringLiteral("/modprobe")) == "l2tp_ppp\n",
                                 WaitMs);

        std::unique_ptr<HelperRemoteAccess> other = newClient();
        QVERIFY(other);
        QCOMPARE(putEntry(*other, Entry), 0);
        QVERIFY(!preparing.next(0));

        QVERIFY(writeAll(go, QByteArray()));
        const std::optional<Message> prepared = preparing.next();
        const auto* answer = prepared ? std::get_if<L2tpPreparation>(&*prepared) : nullptr;
        QVERIFY(answer);
        QVERIFY2(answer->modulesLoaded, qPrintable(answer->text));
        QVERIFY(preparing.next() == Message(ConnectionInfo{}));
    }

    void configurationFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "netdev"
                               << "";
        QTest::newRow("group") << QByteArray("# who may dial\n\n  group = wheel  \n") << "wheel"
                               << "";
        QTest::newRow("unknown key") << QByteArray("group=a\nuser=root\n") << ""
                                     << ":2: not";
        QTest::newRow("no value") << QByteArray("group=\n") << ""
                                  << ":1: not";
    }
    void configurationFile() {
        QFETCH(QByteArray, text);
        QFETCH(QString, group);
        QFETCH(QString, error);
        const QString path = dir->filePath(QStringLiteral("helperd.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        helperd::HelperSettings settings;
        QString why;
        const bool read = helperd::ReadConfigFile(path, settings, &why);
        QCOMPARE(read, error.isEmpty());
        if (read)
            QCOMPARE(settings.group, group);
        else
            QVERIFY2(why.contains(error), qPrintable(why));
        // The option wins over the file.
        const std::optional<helperd::HelperSettings> options =
            helperd::HelperSettings::fromCommandLine(
                {QStringLiteral("kvt-helperd"), QStringLiteral("--config"), path,
                 QStringLiteral("--group"), QStringLiteral("staff")},
                &why);
        QCOMPARE(bool(options), error.isEmpty());
        if (options)
            QCOMPARE(options->group, QStringLiteral("staff"));
    }
};

int main(int argc, char** argv) {
    // Before anything starts a thread: the namespace belongs to the thread that makes it, and
    // the helpers the test starts inherit it.
    if (::geteuid() == 0)
        EnterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestHelperd test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_helperd.moc"
