// The line change on real dials: the automatic change between two servers every
// (AutoChangeSeconds + 10) seconds, the one-key change as `kvt-client --change-line` asks for
// it and its throttle, a failed dial during the automatic change, and fifty changes in a row.
//
// The mode is the window's, not the line's: a change dials the next line in the mode the user
// chose. So the changes run in mode one (PPTP) between server A and server B, which answers
// PPTP as well as L2TP (inside.sh). Each case reports the time from the hang-up to the new
// link being up, the figure README.md quotes.

#include "vm_support.h"

#include "app/client_command_channel.h"
#include "common/pump_wait.h"
#include "lines/line_list_model.h"
#include "rotation/line_change.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_texts.h"

#include <algorithm>
#include <sys/stat.h>

namespace kvt::vm {

namespace {

const QString ChangeArea = QStringLiteral("Change");
// Server B's own PPTP pool (inside.sh): the peer of a mode-one dial to B.
const QString PptpPeerB = QStringLiteral("192.168.79.1");

const QString ReadyText = QStringLiteral("正在准备连接下一条线路");
const QString CleaningText = QStringLiteral("正在清理缓存和cookies");
const QString HangingUpText = QStringLiteral("正在断开");
const QString HungUpText = QStringLiteral("连接已经断开");
const QString ConnectingText = QStringLiteral("正在建立连接");
const QString ConnectedText = QStringLiteral("连接成功");
const QString TooFrequentText = QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可");

// Two lines the change moves between, A then B, both with the login's own account.
QString changeCatalogue() {
    return QStringLiteral("[") + ChangeArea + QStringLiteral("]\n") +
           catalogueLine("A", serverAddress, "1") + catalogueLine("B", serverBAddress, "1");
}

QString seconds(qint64 ms) {
    return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

qint64 median(QList<qint64> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What each change did and when, in milliseconds on one clock: its start (the announcement),
// the hang-up's start and end, the next dial's start, the dial's failure or the new link up,
// and the status texts shown from its start until the next change starts.
struct ChangeTimes {
    qint64 started = -1;
    qint64 hangUp = -1;
    qint64 hungUp = -1;
    qint64 dialled = -1;
    qint64 failed = -1;
    qint64 up = -1;
    QStringList texts;
    // From the hang-up to the new link up: the time without a tunnel.
    qint64 hangUpToUp() const { return up >= 0 && hangUp >= 0 ? up - hangUp : -1; }
    qint64 dial() const { return up >= 0 && dialled >= 0 ? up - dialled : -1; }
};

// Watches the line change, the connection and the status panel of one client.
class ChangeRecorder {
public:
    explicit ChangeRecorder(Client& c) : client_(c) {
        clock_.start();
        QObject::connect(c.engines->lineChange(), &LineChange::changeStarted, &context_, [this] {
            changes.append(ChangeTimes{});
            changes.last().started = clock_.elapsed();
        });
        QObject::connect(&c.engines->panel, &StatusPanel::changed, &context_, [this] {
            const QString text = client_.engines->panel.statuslabel();
            if (text == lastText_)
                return; // another label changed
            lastText_ = text;
            ChangeTimes* change = current();
            if (!change)
                return;
            change->texts << text;
            if (text == HangingUpText && change->hangUp < 0)
                change->hangUp = clock_.elapsed();
            // The dial's outcome as the monitor shows it, the moment it decides (a failure
            // starts the next change from within the same tick).
            if (change->dialled >= 0 && change->up < 0 && change->failed < 0 &&
                text != ConnectingText)
                (text == ConnectedText ? change->up : change->failed) = clock_.elapsed();
        });
        QObject::connect(c.vpn, &VpnEngine::disconnected, &context_, [this](bool rotation) {
            if (ChangeTimes* change = current(); change && rotation && change->hungUp < 0)
                change->hungUp = clock_.elapsed();
        });
        QObject::connect(c.vpn, &VpnEngine::dialStarted, &context_, [this](bool userConnect) {
            if (userConnect)
                userDial = clock_.elapsed();
            else if (ChangeTimes* change = current(); change && change->dialled < 0)
                change->dialled = clock_.elapsed();
        });
    }

    // Waits until change `n` (counted from 1) has its new link up, or has failed.
    bool waitForChange(int n, int limitSeconds = 90) {
        return waitFor(
            [&] {
                return changes.size() >= n &&
                       (changes[n - 1].up >= 0 || changes[n - 1].failed >= 0);
            },
            limitSeconds);
    }
    // Waits until change `n` has its new link up.
    void expectUp(int n) {
        const bool finished = waitForChange(n);
        check(finished, QStringLiteral("change %1 did not finish: status %2 / %3")
                            .arg(n)
                            .arg(client_.engines->panel.statuslabel(), client_.dialDetails()));
        check(changes[n - 1].up >= 0,
              QStringLiteral("change %1 failed: %2").arg(n).arg(changes[n - 1].texts.join(" / ")));
    }

    qint64 now() const { return clock_.elapsed(); }
    // Each change's time without a tunnel, and where it went.
    QString times() const {
        QStringList times;
        for (const ChangeTimes& change : changes)
            times << QStringLiteral("%1 (hang-up %2, wait %3, dial %4)")
                         .arg(seconds(change.hangUpToUp()), seconds(change.hungUp - change.hangUp),
                              seconds(change.dialled - change.hungUp), seconds(change.dial()));
        return times.join(QStringLiteral(", "));
    }

    QList<ChangeTimes> changes;
    qint64 userDial = -1;

private:
    ChangeTimes* current() { return changes.isEmpty() ? nullptr : &changes.last(); }

    Client& client_;
    QElapsedTimer clock_;
    QString lastText_;
    QObject context_; // the connections end with the recorder
};

// The user clicks the line's row in the list (the window gives the row the focus and the
// engine makes its line the chosen one) and connects: the change goes on from that row.
void clickRowAndConnect(Client& c, const QString& name) {
    LineListModel& list = c.engines->lines.lineList();
    int row = 0;
    while (row < list.rowCount() && list.record(row).name != name)
        ++row;
    check(row < list.rowCount(), QStringLiteral("no row ") + name);
    list.setFocusedRow(row);
    c.engines->lines.vt1Click();
    c.connectLine(name);
}

// The texts of a change that ends with the next line connected.
QStringList changeTexts(bool cleaning) {
    QStringList texts{ReadyText, HangingUpText, HungUpText};
    if (cleaning)
        texts << CleaningText;
    return texts << ConnectingText << ConnectedText;
}

void expectTexts(const ChangeTimes& change, int n, const QStringList& expected) {
    check(change.texts == expected, QStringLiteral("change %1 showed \"%2\", not \"%3\"")
                                        .arg(n)
                                        .arg(change.texts.join(" / "), expected.join(" / ")));
}

// The processes of one mode-one dial and nothing else: pppd, pptp's GRE gateway and call
// manager, one PPP interface.
bool oneDialRunning() {
    return dialProcesses().size() == 1 && processes("pptpgw").size() == 1 &&
           processes("pptpcm").size() == 1 && pppInterfaces().size() == 1;
}

// Server B's pptpd, found by the network namespace it runs in.
QList<qint64> serverBPptpd() {
    struct stat info {};
    if (::stat("/run/netns/srvb", &info) != 0)
        return {};
    const QByteArray srvb = "net:[" + QByteArray::number(qulonglong(info.st_ino)) + "]";
    QList<qint64> found;
    for (const qint64 pid : allProcesses("pptpd"))
        if (namespaceOf(QByteArray::number(pid)) == srvb)
            found << pid;
    return found;
}

bool serverBAnswers() {
    QTcpSocket socket;
    socket.connectToHost(serverBAddress, 1723);
    return socket.waitForConnected(3000);
}

// Server B's PPTP stopped for the life of this object: its port is closed, a dial to it fails
// at once. Started again as inside.sh started it.
class ServerBStopped {
public:
    ServerBStopped() {
        for (const qint64 pid : serverBPptpd())
            ::kill(pid_t(pid), SIGTERM);
        check(waitFor([] { return serverBPptpd().isEmpty(); }, 15),
              QStringLiteral("server B's pptpd did not stop"));
    }
    ~ServerBStopped() { start(); }
    ServerBStopped(const ServerBStopped&) = delete;
    ServerBStopped& operator=(const ServerBStopped&) = delete;

    static bool start() {
        if (serverBPptpd().isEmpty())
            QProcess::execute(QStringLiteral("ip"),
                              {"netns", "exec", "srvb", "pptpd", "-c", "/etc/pptpd-b.conf", "-p",
                               "/run/pptpd-b.pid"});
        return waitFor(serverBAnswers, 15);
    }
};

// `kvt-client --change-line`, as the desktop's shortcut would run it: this program again with
// that option, which sends the command over the client's command channel. The event loop runs
// while it waits, so the channel of this process can answer.
int changeLineCommand() {
    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--change-line")});
    if (!waitFor([&] { return command.state() == QProcess::NotRunning; }, 30)) {
        command.kill();
        command.waitForFinished(5000);
        return -1;
    }
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

// The start every case shares: own lines A and B, a client showing them, and the route table
// as it was before.
struct ChangeSetUp {
    ChangeSetUp() {
        signInAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        ReplaceLineCatalogue(changeCatalogue());
    }
    const QString before = routeTables();
};

void disconnectAndCheck(Client& c, const QString& before, const char* when) {
    c.disconnect();
    check(!c.engines->lineChange()->autochangeline.isActive(),
          QStringLiteral("the automatic change still runs after the disconnect"));
    c.verifyNothingLeft(when);
    check(routeTables() == before,
          QStringLiteral("the route table %1: %2").arg(QLatin1String(when), routeTables()));
}

} // namespace

void addRotationCases() {
    addCase(QStringLiteral("line-change-automatic"), [] {
        const ChangeSetUp setUp;
        Client c;
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        Advanced().AutoChangeSeconds = QStringLiteral("30");
        Advanced().AutoChangeCleanCache = QStringLiteral("1");
        LineChange& change = *c.engines->lineChange();
        c.showInit();
        c.showArea(ChangeArea);
        ChangeRecorder recorder(c);
        clickRowAndConnect(c, QStringLiteral("A"));
        check(change.autochangeline.isActive() && change.autochangeline.interval() == 40000,
              QStringLiteral("the automatic change runs every %1 ms")
                  .arg(change.autochangeline.interval()));
        // Three periods: A, then B, then A again.
        QStringList seen{c.verifyInternet(serverAddress)};
        recorder.expectUp(1);
        c.verifyConnected(PptpPeerB);
        seen << c.verifyInternet(serverBAddress);
        recorder.expectUp(2);
        c.verifyConnected(PptpPeer);
        seen << c.verifyInternet(serverAddress);
        // Each change began a period after the one before (the first after the user's dial):
        // about 40 seconds (Qt's coarse timers may fire up to 5 % early or late), never the 30
        // of the setting alone.
        const QList<ChangeTimes>& changes = recorder.changes;
        const qint64 first = changes[0].started - recorder.userDial;
        const qint64 second = changes[1].started - changes[0].started;
        for (const qint64 period : {first, second})
            check(period >= 36000 && period <= 70000,
                  QStringLiteral("changes began %1 and %2 apart")
                      .arg(seconds(first), seconds(second)));
        for (int n = 1; n <= 2; ++n)
            expectTexts(changes[n - 1], n, changeTexts(false));
        check(changes.size() == 2, QStringLiteral("%1 changes").arg(changes.size()));
        const QString times = recorder.times();
        disconnectAndCheck(c, setUp.before, "after the changes");
        return QStringLiteral("%1; changes began %2 and %3 after the one before; texts in order; "
                              "hang-up to link up %4 (product waits 3 s in all, 2 s of them "
                              "after the hang-up)")
            .arg(seen.join(QStringLiteral(", then ")), seconds(first), seconds(second), times);
    });

    addCase(QStringLiteral("line-change-one-key"), [] {
        const ChangeSetUp setUp;
        Client c;
        Advanced().HotKeyEnabled = QStringLiteral("2");
        Advanced().HotKeyCleanCache = QStringLiteral("1");
        LineChange& change = *c.engines->lineChange();
        c.showInit();
        c.showArea(ChangeArea);
        clickRowAndConnect(c, QStringLiteral("A"));
        const QString before = c.verifyInternet(serverAddress);
        // The running client's command channel, wired as the main window wires it (through its
        // hidden action `onechangeline` to the one-key change).
        ClientCommandChannel channel;
        check(channel.claim() == ClientCommandChannel::Claim::Claimed,
              QStringLiteral("no command channel: ") + channel.errorString());
        QObject::connect(&channel, &ClientCommandChannel::changeLineRequested, &change,
                         &LineChange::onechangelineClick);
        ChangeRecorder recorder(c);
        check(changeLineCommand() == 0, QStringLiteral("--change-line was not taken"));
        recorder.expectUp(1);
        c.verifyConnected(PptpPeerB);
        const QString after = c.verifyInternet(serverBAddress);
        expectTexts(recorder.changes[0], 1, changeTexts(false));
        check(change.onechangetime.isActive(), QStringLiteral("no throttle after the change"));

        // A second request within 27 seconds of the change: the warning, and nothing changes.
        const RasHandle handle = c.vpn->DialHandle;
        prompts.last.clear();
        check(changeLineCommand() == 0, QStringLiteral("the second --change-line was not taken"));
        check(waitFor([] { return prompts.last.startsWith(QStringLiteral("message: ")); }, 10),
              QStringLiteral("the second request showed nothing"));
        const qint64 afterChange = recorder.now() - recorder.changes[0].up;
        check(afterChange < 27000, QStringLiteral("the second request came %1 after the change")
                                       .arg(seconds(afterChange)));
        check(prompts.last == QStringLiteral("message: ") + TooFrequentText,
              QStringLiteral("the second request showed ") + prompts.last);
        // A change would have hung up within its first two seconds.
        PumpWait(3000);
        check(recorder.changes.size() == 1 && c.vpn->DialHandle == handle && VpnConnected == 1,
              QStringLiteral("the second request changed the line: status ") +
                  c.engines->panel.statuslabel());
        const QString still = c.verifyInternet(serverBAddress);
        const QString time = recorder.times();
        disconnectAndCheck(c, setUp.before, "after the one-key change");
        return QStringLiteral("%1, then %2; a second request %3 later warned and %4; hang-up to "
                              "link up %5 (product waits 4 s in all, 2 s of them after the "
                              "hang-up)")
            .arg(before, after, seconds(afterChange), still, time);
    });

    addCase(QStringLiteral("line-change-failed-dial"), [] {
        const ChangeSetUp setUp;
        Client c;
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        Advanced().AutoChangeSeconds = QStringLiteral("30");
        Advanced().AutoChangeCleanCache = QStringLiteral("2");
        LineChange& change = *c.engines->lineChange();
        // The client's own page views have nothing cached here; the clean-up runs as it would.
        c.showInit();
        c.showArea(ChangeArea);
        clickRowAndConnect(c, QStringLiteral("A"));
        c.verifyConnected(PptpPeer);
        ChangeRecorder recorder(c);
        QString failure;
        {
            const ServerBStopped stopped;
            // The automatic change's tick: its timer would give it 40 s after the connect; the
            // case gives it now.
            change.autochangelineTimer();
            recorder.expectUp(2);
            const QList<ChangeTimes>& changes = recorder.changes;
            check(changes[0].failed >= 0, QStringLiteral("the dial to the stopped server B did "
                                                         "not fail: ") +
                                              changes[0].texts.join(" / "));
            failure = changes[0].texts.value(changes[0].texts.indexOf(ConnectingText) + 1);
            check(failure == DialErrorText(800), QStringLiteral("the failure showed ") + failure);
        }
        const QList<ChangeTimes>& changes = recorder.changes;
        // At once: after the change's first second of waiting, not a period later.
        const qint64 gap = changes[1].started - changes[0].failed;
        check(gap < 10000,
              QStringLiteral("the next change began %1 after the failure").arg(seconds(gap)));
        expectTexts(changes[1], 2, changeTexts(true));
        check(c.vpn->DialServerAddress == serverAddress,
              QStringLiteral("the next change dialled ") + c.vpn->DialServerAddress);
        c.verifyConnected(PptpPeer);
        const QString seen = c.verifyInternet(serverAddress);
        check(change.autochangeline.isActive() && change.autochangeline.interval() == 40000,
              QStringLiteral("the automatic change does not run on after the failure"));
        check(changes.size() == 2, QStringLiteral("%1 changes").arg(changes.size()));
        disconnectAndCheck(c, setUp.before, "after the changes");
        return QStringLiteral("B stopped: \"%1\"; the next change began %2 after the failure and "
                              "connected A (%3), cleaning shown; the automatic change runs on")
            .arg(failure, seconds(gap), seen);
    });

    addCase(QStringLiteral("line-change-50"), [] {
        constexpr int Changes = 50;
        const ChangeSetUp setUp;
        Client c;
        LineChange& change = *c.engines->lineChange();
        c.showInit();
        c.showArea(ChangeArea);
        clickRowAndConnect(c, QStringLiteral("A"));
        // The case gives the ticks itself, one as soon as the link before is up: the automatic
        // change is switched on only now, so its own timer does not run. The product's waits
        // (one second before the hang-up, two before the dial) would add two and a half
        // minutes to the run: they are shortened to a tenth here, through the change's wait,
        // which only tests replace (the user's settings cannot shorten them).
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        change.pumpWait = [](int ms) {
            PumpWait(ms / 10);
        };
        const qsizetype fds = QDir(QStringLiteral("/proc/self/fd")).count();
        const qsizetype routes = privilegedNetwork().ownRoutes().size();
        ChangeRecorder recorder(c);
        for (int n = 1; n <= Changes; ++n) {
            change.autochangelineTimer();
            recorder.expectUp(n);
            const QString server = n % 2 ? serverBAddress : serverAddress;
            check(c.vpn->DialServerAddress == server,
                  QStringLiteral("change %1 dialled %2").arg(n).arg(c.vpn->DialServerAddress));
            check(waitFor(oneDialRunning, 15),
                  QStringLiteral("change %1: processes %2, interfaces %3")
                      .arg(n)
                      .arg(processDetails(), pppInterfaces().join(QLatin1Char(','))));
            const QStringList entries = QDir(c.config.peersDir).entryList(QDir::Files);
            check(entries.isEmpty(),
                  QStringLiteral("change %1: entries left: %2").arg(n).arg(entries.join(' ')));
            check(
                privilegedNetwork().ownRoutes().size() == routes,
                QStringLiteral("change %1: routes of the program %2").arg(n).arg(ownRoutesLeft()));
        }
        c.verifyConnected(PptpPeer);
        const QString seen = c.verifyInternet(serverAddress);
        disconnectAndCheck(c, setUp.before, "after 50 changes");
        const qsizetype fdsAfter = QDir(QStringLiteral("/proc/self/fd")).count();
        check(fdsAfter <= fds, QStringLiteral("descriptors grew %1 -> %2").arg(fds).arg(fdsAfter));
        QList<qint64> hangUps;
        QList<qint64> dials;
        for (const ChangeTimes& times : recorder.changes) {
            hangUps << times.hungUp - times.hangUp;
            dials << times.dial();
        }
        return QStringLiteral("%1 changes, each with one dial's processes and routes; %2; "
                              "descriptors %3 -> %4; route table as before; median hang-up %5, "
                              "dial %6 (waits shortened to a tenth)")
            .arg(Changes)
            .arg(seen)
            .arg(fds)
            .arg(fdsAfter)
            .arg(seconds(median(hangUps)), seconds(median(dials)));
    });
}

} // namespace kvt::vm
