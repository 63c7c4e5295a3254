// The leak protection's cases of tests/vm/run: the IPv6 block while connected, the kill switch
// watched by a request loop that asks the web host every 100 ms who is calling (from before the
// first connect to after the last disconnect, through automatic line changes, a failed dial
// and a server killed while connected), the same loop without the kill switch, and a client
// killed with SIGKILL while the kill switch holds. The block is made in this process (root)
// with the real nftables; the home network, the home router and the web host have IPv6 too
// (inside.sh), where the web host answers over IPv6 with the caller's own address.
//
// The automatic change runs with a period no case waits for: each change is its timer's own
// tick, called here, so that three changes take the time of their waits and dials only.

#include "app/leak_protection.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "netcfg/linux/nftables_blocker.h"
#include "rotation/line_change.h"
#include "vm_support.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace kvt::vm {

namespace {

// inside.sh gives the web host this IPv6 address (its kvt-server listens there on port 8006)
// and the client this one; no NAT on the way, so the web host sees the client's own.
const QString WebHost6 = QStringLiteral("2001:db8:113::40");
const QString ClientAddress6 = QStringLiteral("2001:db8:1::2");
constexpr quint16 WebPort = 8006;
constexpr int AskLimitMs = 3000;

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Who the web host says is calling: its main-node answer's first field, or "error: <why>".
// Plain sockets, so that a loop in a thread of its own can ask while the engines run.
QString ask(const QString& host, quint16 port) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int family = AF_INET;
    const QByteArray text = host.toLatin1();
    if (host.contains(QLatin1Char(':'))) {
        family = AF_INET6;
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, text.constData(), &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, text.constData(), &a->sin_addr);
        size = sizeof *a;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("error: no socket");
    const qint64 deadline = nowMs() + AskLimitMs;
    const auto waitFor = [&](short events) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline - nowMs();
        return left > 0 && ::poll(&p, 1, int(left)) == 1;
    };
    QString result;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 && errno != EINPROGRESS) {
        result = QStringLiteral("error: ") + QString::fromLocal8Bit(std::strerror(errno));
    } else if (!waitFor(POLLOUT)) {
        result = QStringLiteral("error: timeout");
    } else {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            result = QStringLiteral("error: ") + QString::fromLocal8Bit(std::strerror(error));
    }
    if (result.isEmpty()) {
        const QByteArray request =
            "GET " +
            QByteArray(deployment::ScriptPath.data(), qsizetype(deployment::ScriptPath.size())) +
            "netcheckkvt802.php HTTP/1.0\r\nConnection: close\r\n\r\n";
        QByteArray answer;
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
            ssize_t(request.size())) {
            char buffer[2048];
            while (waitFor(POLLIN)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                answer.append(buffer, n);
            }
        }
        const qsizetype body = answer.indexOf("\r\n\r\n");
        result = body < 0
                     ? QStringLiteral("error: no answer")
                     : QString::fromLatin1(answer.mid(body + 4)).section(QLatin1Char('-'), 0, 0);
    }
    ::close(fd);
    return result;
}

// Asks the web host (IPv4) every 100 ms from a thread of its own and keeps every answer with
// when it was asked and answered.
class RequestLoop {
public:
    struct Sample {
        qint64 startMs;
        qint64 endMs;
        QString seen;
    };

    RequestLoop() {
        thread_ = std::thread([this] {
            const QString host = webHost.section(QLatin1Char(':'), 0, 0);
            while (!stop_) {
                const qint64 start = nowMs();
                const QString seen = ask(host, WebPort);
                {
                    const QMutexLocker lock(&mutex_);
                    samples_.append({start, nowMs(), seen});
                }
                const qint64 next = start + 100 - nowMs();
                if (next > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(next));
            }
        });
    }
    ~RequestLoop() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    QList<Sample> samples() {
        const QMutexLocker lock(&mutex_);
        return samples_;
    }
    // Waits until an answer asked after `sinceMs` saw `who`.
    bool waitToSee(const QString& who, qint64 sinceMs, int seconds) {
        return waitFor(
            [&] {
                for (const Sample& s : samples())
                    if (s.startMs >= sinceMs && s.seen == who)
                        return true;
                return false;
            },
            seconds);
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    QMutex mutex_;
    QList<Sample> samples_;
};

// What the loop saw, by phase: before the block was made, while it held, and after it was
// lifted. A request counts for a phase only when it began and ended inside it: one that was
// under way while the block went up or down says nothing either way.
struct Phases {
    int homeBefore = 0;
    int homeDuring = 0;
    int serverDuring = 0;
    int refusedDuring = 0;
    int during = 0;
    int homeAfter = 0;
    QStringList otherDuring; // answers while it held that were neither server A nor a refusal
    QStringList leaks;       // "+12.30..12.41 s" from the block, for each home answer while it held
};

// `made`: the block is in place; `liftBegins`: the user's disconnect is about to lift it;
// `lifted`: it is gone.
Phases phasesOf(const QList<RequestLoop::Sample>& samples, qint64 made, qint64 liftBegins,
                qint64 lifted) {
    Phases p;
    for (const RequestLoop::Sample& s : samples) {
        const bool home = s.seen == HomeAddress;
        if (s.endMs < made) {
            p.homeBefore += home ? 1 : 0;
        } else if (s.startMs >= made && s.endMs < liftBegins) {
            ++p.during;
            if (home) {
                ++p.homeDuring;
                p.leaks << QStringLiteral("+%1..%2 s")
                               .arg(double(s.startMs - made) / 1000.0, 0, 'f', 2)
                               .arg(double(s.endMs - made) / 1000.0, 0, 'f', 2);
            }
            if (s.seen == serverAddress)
                ++p.serverDuring;
            else if (s.seen.startsWith(QLatin1String("error")))
                ++p.refusedDuring;
            else if (!home)
                p.otherDuring << s.seen;
        } else if (s.startMs >= lifted) {
            p.homeAfter += home ? 1 : 0;
        }
    }
    return p;
}

QString leakCatalogue() {
    QString text = QStringLiteral("[VM]\n");
    text += catalogueLine("A1", serverAddress, "1");
    text += catalogueLine("A2", serverAddress, "1");
    // No PPTP server there: the dial fails at once (800).
    text += catalogueLine("down", backendAddress, "1");
    text += catalogueLine("A3", serverAddress, "1");
    return text;
}

// After the Client is made: it starts from a new process's settings.
void leakSettings(bool killSwitch) {
    AdvancedSettings& a = Advanced();
    a.KillSwitch = killSwitch ? QStringLiteral("2") : QStringLiteral("1");
    a.KillSwitchLocalNetwork = QStringLiteral("2");
    a.Ipv6Block = QStringLiteral("2");
    a.AutoChangeEnabled = QStringLiteral("2");
    a.AutoChangeSeconds = QStringLiteral("3600");
}

// When the block was first in place, when the user's disconnect had ended the connection (the
// lift comes next) and when it was gone.
struct BlockTimes {
    qint64 madeMs = 0;
    qint64 liftBeginsMs = 0;
    qint64 liftedMs = 0;
};

void watchBlock(Client& c, BlockTimes& times) {
    QObject::connect(c.engines->leakProtection(), &LeakProtection::noteChanged,
                     [&times](const QString& note) {
                         if (!note.isEmpty() && times.madeMs == 0)
                             times.madeMs = nowMs();
                         if (note.isEmpty())
                             times.liftedMs = nowMs();
                     });
    QObject::connect(c.vpn, &VpnEngine::disconnected, [&times](bool rotation) {
        if (!rotation)
            times.liftBeginsMs = nowMs();
    });
}

void startAt(Client& c, const QString& line) {
    c.showInit();
    c.showArea(QStringLiteral("VM"));
    // The line change goes on from the row the user connected.
    LineListModel& list = c.engines->lines.lineList();
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.record(row).name == line)
            list.setFocusedRow(row);
    c.connectLine(line);
}

// One tick of the automatic change, and the line it brings up.
void automaticChange(Client& c, int number) {
    c.engines->lineChange()->autochangelineTimer();
    check(c.waitConnected(), QStringLiteral("change %1 not connected: %2")
                                 .arg(number)
                                 .arg(c.engines->panel.statuslabel()));
}

// Ends what a killed client left dialling: pppd (which ends pptp), then anything left.
void endLeftDial() {
    for (const qint64 pid : processes("pppd"))
        ::kill(pid_t(pid), SIGTERM);
    if (!waitFor([] { return quiet() && pppInterfaces().isEmpty(); }, 20)) {
        const QByteArray ownNamespace = namespaceOf(QByteArrayLiteral("self"));
        const QString self = QString::number(QCoreApplication::applicationPid());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
            if (entry.toLongLong() > 0 && entry != self &&
                namespaceOf(entry.toLatin1()) == ownNamespace)
                ::kill(pid_t(entry.toLongLong()), SIGKILL);
        waitFor([] { return quiet() && pppInterfaces().isEmpty(); }, 20);
    }
}

// The client the SIGKILL case kills: it connects with the kill switch on, says "UP" and waits.
[[noreturn]] void runKilledClient() {
    try {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(leakCatalogue());
        NftablesTrafficBlocker blocker;
        Client c;
        leakSettings(true);
        c.engines->createLeakProtection(blocker);
        startAt(c, QStringLiteral("A1"));
        check(c.engines->leakProtection()->applied().has_value(), QStringLiteral("no block"));
        std::printf("UP\n");
        std::fflush(stdout);
        QCoreApplication::exec();
    } catch (const CaseFailed& f) {
        std::printf("FAILED %s\n", qPrintable(f.detail));
        std::fflush(stdout);
    }
    std::_Exit(1);
}

// The answers of the next start's question.
class AnsweringPrompts final : public UserPrompts {
public:
    void message(const QString& text, Icon) override { messages << text; }
    bool question(const QString& text) override {
        questions << text;
        return true;
    }
    void balloon(const QString&, const QString&) override {}
    void focus(const QString&) override {}
    void openUrl(const QString&) override {}
    QStringList messages;
    QStringList questions;
};

} // namespace

void addLeakCases() {
    if (qEnvironmentVariable("KVT_VM_LEAK_CHILD") == u"1")
        runKilledClient();

    addCase(QStringLiteral("ipv6-blocked-while-connected"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(leakCatalogue());
        const QString before = routeTables();
        const QString seenBefore = ask(WebHost6, WebPort);
        check(seenBefore == ClientAddress6,
              QStringLiteral("before: the web host sees ") + seenBefore);
        NftablesTrafficBlocker blocker;
        QString during;
        qint64 failedAfterMs = 0;
        {
            Client c;
            leakSettings(false);
            c.engines->createLeakProtection(blocker);
            startAt(c, QStringLiteral("A1"));
            // IPv4 goes through the tunnel; IPv6, which it does not carry, is refused at once.
            check(ask(webHost.section(QLatin1Char(':'), 0, 0), WebPort) == serverAddress,
                  QStringLiteral("IPv4 does not leave through the tunnel"));
            const qint64 start = nowMs();
            during = ask(WebHost6, WebPort);
            failedAfterMs = nowMs() - start;
            check(during.startsWith(QLatin1String("error")) && during != u"error: timeout",
                  QStringLiteral("while connected: ") + during);
            check(blocker.inPlace().present, QStringLiteral("no table while connected"));
            c.disconnect();
            c.verifyNothingLeft("after disconnect");
        }
        const QString after = ask(WebHost6, WebPort);
        check(after == ClientAddress6, QStringLiteral("after: the web host sees ") + after);
        check(!blocker.inPlace().present, QStringLiteral("the table outlived the disconnect"));
        check(routeTables() == before, QStringLiteral("the route table after disconnect"));
        return QStringLiteral("web host sees %1 over IPv6 before and after; while connected: %2 "
                              "after %3 ms")
            .arg(seenBefore, during)
            .arg(failedAfterMs);
    });

    addCase(QStringLiteral("kill-switch-request-loop"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(leakCatalogue());
        const QString before = routeTables();
        NftablesTrafficBlocker blocker;
        RequestLoop loop;
        BlockTimes times;
        int failedDials = 0;
        QString drop;
        {
            Client c;
            leakSettings(true);
            c.engines->createLeakProtection(blocker);
            watchBlock(c, times);
            QObject::connect(c.vpn, &VpnEngine::dialFailed, [&failedDials] { ++failedDials; });
            check(loop.waitToSee(HomeAddress, 0, 15), QStringLiteral("the loop sees no answer"));
            startAt(c, QStringLiteral("A1"));
            check(loop.waitToSee(serverAddress, times.madeMs, 15),
                  QStringLiteral("the loop never saw server A's address"));
            automaticChange(c, 1); // A2
            automaticChange(c, 2); // down fails, then A3
            check(failedDials == 1, QStringLiteral("failed dials: %1").arg(failedDials));
            check(c.engines->lines.IPAddrTxtText() == u"A3",
                  QStringLiteral("after the failed dial: ") + c.engines->lines.IPAddrTxtText());
            automaticChange(c, 3); // A1

            // Server A's pppd is killed: the line drops, the watchdog notices, the block holds.
            const RasHandle first = c.vpn->DialHandle;
            const QList<qint64> ours = processes("pppd");
            for (const qint64 pid : allProcesses("pppd"))
                if (!ours.contains(pid))
                    ::kill(pid_t(pid), SIGKILL);
            QElapsedTimer dropped;
            dropped.start();
            check(waitFor([&] { return !c.ras->dialer().isRunning(first); }, 90),
                  QStringLiteral("the client's pppd did not notice the drop"));
            c.vpn->autodialstatusTimer();
            check(VpnConnected == 0, QStringLiteral("the watchdog did not see the drop"));
            drop = QStringLiteral("drop seen after %1 s")
                       .arg(double(dropped.elapsed()) / 1000.0, 0, 'f', 1);
            // A while without a tunnel: nothing may leave.
            waitFor([] { return false; }, 2);
            check(c.engines->controls.isEnabled(QStringLiteral("btn_disconn")),
                  QStringLiteral("Disconnect is not offered while the block holds"));
            automaticChange(c, 4); // the next tick brings A2
            c.disconnect();
            c.verifyNothingLeft("after disconnect");
        }
        check(times.madeMs != 0 && times.liftBeginsMs > times.madeMs &&
                  times.liftedMs >= times.liftBeginsMs,
              QStringLiteral("the block was not made and lifted"));
        check(loop.waitToSee(HomeAddress, times.liftedMs, 15),
              QStringLiteral("the home address is not seen after the disconnect"));
        loop.finish();
        const Phases p = phasesOf(loop.samples(), times.madeMs, times.liftBeginsMs, times.liftedMs);
        check(p.homeBefore > 0, QStringLiteral("no home address before the first connect"));
        check(p.homeDuring == 0, QStringLiteral("the home router's address was seen %1 times "
                                                "while the kill switch held: %2")
                                     .arg(p.homeDuring)
                                     .arg(p.leaks.join(QLatin1Char(' '))));
        check(!blocker.inPlace().present, QStringLiteral("the table outlived the disconnect"));
        check(routeTables() == before, QStringLiteral("the route table after the disconnect"));
        return QStringLiteral("%1 requests over %2 s while blocked: %3 server A, %4 refused, 0 "
                              "home, other: %8; home before (%5) and after (%6); 3 changes, 1 "
                              "failed dial, %7")
            .arg(p.during)
            .arg(double(times.liftedMs - times.madeMs) / 1000.0, 0, 'f', 1)
            .arg(p.serverDuring)
            .arg(p.refusedDuring)
            .arg(p.homeBefore)
            .arg(p.homeAfter)
            .arg(drop)
            .arg(p.otherDuring.isEmpty() ? QStringLiteral("none")
                                         : p.otherDuring.join(QLatin1Char(' ')));
    });

    addCase(QStringLiteral("no-kill-switch-request-loop"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(leakCatalogue());
        NftablesTrafficBlocker blocker;
        RequestLoop loop;
        qint64 connectedMs = 0;
        qint64 disconnectedMs = 0;
        {
            Client c;
            leakSettings(false);
            c.engines->createLeakProtection(blocker);
            check(loop.waitToSee(HomeAddress, 0, 15), QStringLiteral("the loop sees no answer"));
            startAt(c, QStringLiteral("A1"));
            connectedMs = nowMs();
            check(loop.waitToSee(serverAddress, connectedMs, 15),
                  QStringLiteral("the loop never saw server A's address"));
            automaticChange(c, 1);
            automaticChange(c, 2);
            disconnectedMs = nowMs();
            c.disconnect();
            c.verifyNothingLeft("after disconnect");
        }
        loop.finish();
        const Phases p = phasesOf(loop.samples(), connectedMs, disconnectedMs, disconnectedMs);
        // Without the kill switch the changes leave the machine's own address open, as before.
        check(p.homeDuring > 0,
              QStringLiteral("the home address was never seen during the changes"));
        check(p.serverDuring > 0, QStringLiteral("server A's address was never seen"));
        return QStringLiteral("during 2 changes without the kill switch the web host saw the "
                              "home router's address %1 times (of %2 requests)")
            .arg(p.homeDuring)
            .arg(p.during);
    });

    addCase(QStringLiteral("kill-switch-survives-sigkill"), [] {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(leakCatalogue());
        const QString before = routeTables();
        QProcess killed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KVT_VM_LEAK_CHILD"), QStringLiteral("1"));
        killed.setProcessEnvironment(env);
        killed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        killed.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        check(killed.waitForStarted(), QStringLiteral("the client did not start"));
        QByteArray said;
        waitFor(
            [&] {
                said += killed.readAllStandardOutput();
                return said.contains("UP") || said.contains("FAILED") ||
                       killed.state() == QProcess::NotRunning;
            },
            120);
        check(said.contains("UP"), QStringLiteral("the client did not connect: ") +
                                       QString::fromLocal8Bit(said).trimmed());
        ::kill(pid_t(killed.processId()), SIGKILL);
        killed.waitForFinished(10000);
        // Its dial is ended as a connection service ends a gone client's: now the block alone
        // stands between the machine and the internet.
        endLeftDial();
        NftablesTrafficBlocker kernel;
        const TrafficBlockFound left = kernel.inPlace();
        check(left.present && left.killSwitch, QStringLiteral("the block did not stay"));
        const qint64 start = nowMs();
        const QString blocked = ask(webHost.section(QLatin1Char(':'), 0, 0), WebPort);
        const qint64 refusedAfterMs = nowMs() - start;
        check(blocked.startsWith(QLatin1String("error")) && blocked != u"error: timeout",
              QStringLiteral("with the block left: ") + blocked);

        // The next start says so and lifts it on the user's word.
        AnsweringPrompts answering;
        InstallPrompts(&answering);
        QString asked;
        {
            Client next;
            next.engines->createLeakProtection(kernel);
            next.engines->leakProtection()->checkLeftBlock();
            asked = answering.questions.value(0);
        }
        InstallPrompts(&prompts);
        check(answering.questions.size() == 1,
              QStringLiteral("questions: %1").arg(answering.questions.join(QLatin1String(" / "))));
        check(answering.messages.isEmpty(), answering.messages.join(QLatin1String(" / ")));
        check(!kernel.inPlace().present, QStringLiteral("the block was not lifted"));
        const QString after = ask(webHost.section(QLatin1Char(':'), 0, 0), WebPort);
        check(after == HomeAddress, QStringLiteral("after the lift the web host sees ") + after);
        check(routeTables() == before,
              QStringLiteral("the route table after the next start: ") + routeTables());
        return QStringLiteral("after SIGKILL the block stayed (the web host refused after %1 ms: "
                              "%2); the next start asked \"%3\" and lifted it")
            .arg(refusedAfterMs)
            .arg(blocked, asked.left(60) + QStringLiteral("…"));
    });
}

} // namespace kvt::vm
