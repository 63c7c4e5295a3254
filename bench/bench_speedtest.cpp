// The speed test beside fping, like for like, on the same targets: loopback addresses and
// hosts behind a TUN device in a private network namespace that answer after set delays.
//
// 1. Round trip per target: our echo (raw socket, datagram socket) and fping, each pinger in a
//    process of its own, in an order drawn anew for each run, paced alike: each target every
//    200 ms (fping -p 200), 10 ms between two sends (fping -i 10), 150 ms timeout.
// 2. CPU time per echo: the batch speed test as the client runs it (its feeder, pool threads
//    and hand-over, at the feeder's own pace of one row every 50 ms) in a process of its own,
//    and fping paced alike (-p 50 -i 50), N echoes to 127.0.0.1 each.
// 3. While the batch test measures 2,000 rows and re-sorts them every 2 s with 40 pool
//    threads busy: the longest stall of the engine's event loop, and the process's memory.
//
// Usage: bench_speedtest [--seconds N] [--echoes N] [--count N]   (root; fping on PATH)
//        bench_speedtest --pinger raw|datagram --count N      (child: round trips)
//        bench_speedtest --pinger batch --echoes N             (child: CPU per echo)
#include "bench_support.h"
#include "common/control_states.h"
#include "common/shared_flags.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "private_network.h"
#include "speedtest/batch_speed_tester.h"
#include "speedtest/linux/linux_icmp_echo.h"
#include "tun_responder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace kvt;
using kvt::test::TunResponder;
using namespace kvt::bench;

namespace {

struct Target {
    QString address;
    int delayMs; // the responder's delay; -1 for loopback
};

const QList<Target> kTargets = {
    {QStringLiteral("127.0.0.1"), -1},   {QStringLiteral("127.0.0.2"), -1},
    {QStringLiteral("198.18.0.10"), 0},  {QStringLiteral("198.18.0.11"), 5},
    {QStringLiteral("198.18.0.12"), 20}, {QStringLiteral("198.18.0.13"), 50},
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(QList<double> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString statusField(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return QString::fromLatin1(line.mid(qsizetype(qstrlen(name)))).simplified();
    return {};
}

constexpr int kPeriodMs = 200;  // each target every 200 ms
constexpr int kIntervalMs = 10; // between two sends
constexpr int kTimeoutMs = 150;
constexpr int kBatchPaceMs = 50; // the batch test's feeder: one row every 50 ms

QStringList targetAddresses() {
    QStringList targets;
    for (const Target& t : kTargets)
        targets << t.address;
    return targets;
}

// fping's -C output (on standard error): "target : 0.05 0.04 - 0.06".
QHash<QString, QList<double>> runFpingRoundTrips(const QStringList& targets, int count) {
    QProcess fping;
    fping.start(QStringLiteral("fping"),
                QStringList{QStringLiteral("-C"), QString::number(count), QStringLiteral("-q"),
                            QStringLiteral("-p"), QString::number(kPeriodMs), QStringLiteral("-i"),
                            QString::number(kIntervalMs), QStringLiteral("-t"),
                            QString::number(kTimeoutMs), QStringLiteral("-b"),
                            QStringLiteral("56")} +
                    targets);
    fping.waitForFinished(120000);
    QHash<QString, QList<double>> rtts;
    const QString output = QString::fromLocal8Bit(fping.readAllStandardError());
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QStringLiteral(" : "));
        if (colon < 0)
            continue;
        const QString target = line.left(colon).trimmed();
        for (const QString& value :
             line.mid(colon + 3).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double ms = value.toDouble(&ok);
            if (ok)
                rtts[target].append(ms);
        }
    }
    return rtts;
}

// Child: our echo on the schedule fping keeps: a round every 200 ms, the targets 10 ms apart
// (a send waits for the previous echo, which only the 20 and 50 ms responders delay). Prints
// "<address> <median ms>" per target.
int childRoundTrips(IcmpSocketKind kind, int count) {
    LinuxIcmpEcho echo(kind);
    QHash<QString, QList<double>> rtts;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < count; ++round) {
        for (int k = 0; k < kTargets.size(); ++k) {
            const qint64 due = qint64(round) * kPeriodMs + qint64(k) * kIntervalMs;
            if (const qint64 wait = due - clock.elapsed(); wait > 0)
                QThread::msleep(quint64(wait));
            EchoRequest request;
            request.address = kTargets[k].address;
            request.timeoutMs = kTimeoutMs;
            const EchoResult r = echo.echo(request);
            if (r.outcome == EchoResult::Outcome::Reply)
                rtts[request.address].append(double(r.roundTripUs) / 1000.0);
        }
    }
    for (const Target& t : kTargets)
        std::printf("%s %.4f\n", qPrintable(t.address), median(rtts.value(t.address)));
    return 0;
}

double threadCpuSeconds() {
    return cpuSeconds(RUSAGE_THREAD);
}

// Counts the echoes the batch test sends and the CPU time the pool threads spend in them.
class CountingEcho final : public IcmpEcho {
public:
    explicit CountingEcho(std::shared_ptr<IcmpEcho> real) : real_(std::move(real)) {}
    EchoResult echo(const EchoRequest& request) override {
        ++count;
        const double before = threadCpuSeconds();
        EchoResult result = real_->echo(request);
        cpuNs += qint64((threadCpuSeconds() - before) * 1e9);
        return result;
    }
    std::unique_ptr<PendingEcho> startEcho(const EchoRequest& request,
                                           std::function<void(const EchoResult&)> done) override {
        return real_->startEcho(request, std::move(done));
    }
    void cancelAll() override { real_->cancelAll(); }
    std::atomic<int> count{0};
    std::atomic<qint64> cpuNs{0};

private:
    std::shared_ptr<IcmpEcho> real_;
};

void roundTrips(int count) {
    std::printf("\n## Round trip per target, %d echoes each, 56-byte payload (median ms)\n\n",
                count);
    QHash<QString, QHash<QString, double>> medians; // pinger -> target -> ms
    const QStringList order =
        ShuffledOrder({QStringLiteral("raw"), QStringLiteral("datagram"), QStringLiteral("fping")});
    std::printf("Each pinger in a process of its own, in this order: %s. All paced alike: each "
                "target every %d ms, %d ms between sends, %d ms timeout.\n\n",
                qPrintable(order.join(QStringLiteral(", "))), kPeriodMs, kIntervalMs, kTimeoutMs);
    for (const QString& pinger : order) {
        if (pinger == QLatin1String("fping")) {
            const QHash<QString, QList<double>> fping =
                runFpingRoundTrips(targetAddresses(), count);
            for (const Target& t : kTargets)
                medians[pinger][t.address] = median(fping.value(t.address));
            continue;
        }
        const QString out = RunChild({QStringLiteral("--pinger"), pinger, QStringLiteral("--count"),
                                      QString::number(count)});
        for (const Target& t : kTargets)
            medians[pinger][t.address] = ChildValue(out, t.address);
    }
    std::printf("| target | responder delay | ours, raw socket | ours, datagram socket | fping "
                "| largest difference |\n|---|---:|---:|---:|---:|---:|\n");
    double largest = 0;
    for (const Target& t : kTargets) {
        const double raw = medians[QStringLiteral("raw")][t.address];
        const double dgram = medians[QStringLiteral("datagram")][t.address];
        const double theirs = medians[QStringLiteral("fping")][t.address];
        const double diff = std::max(std::abs(raw - theirs), std::abs(dgram - theirs));
        largest = std::max(largest, diff);
        std::printf("| %s | %s | %.3f | %.3f | %.3f | %.3f %s |\n", qPrintable(t.address),
                    t.delayMs < 0 ? "loopback" : qPrintable(QStringLiteral("%1 ms").arg(t.delayMs)),
                    raw, dgram, theirs, diff, diff <= 0.5 ? "(goal met)" : "(GOAL MISSED)");
    }
    SummaryLine("bench_speedtest",
                QStringLiteral("echo round trip, 6 targets, paced alike: largest difference of "
                               "our median from fping's"),
                Ms(largest, 3), QStringLiteral("goal 0.5 ms"), 0.5 / std::max(largest, 0.001));
}

// Child: the batch test on `echoes` rows of 127.0.0.1 at its own pace, until every row has
// its result. Prints the CPU time of the whole process (every thread) from the click to the
// last result, per echo, and how many echoes were sent.
int childBatchCpu(int echoes) {
    LineChooser engine;
    ControlStates controls;
    auto echo = std::make_shared<CountingEcho>(std::make_shared<LinuxIcmpEcho>());
    BatchSpeedTester batch(engine, controls, echo);
    QList<ps> rows;
    for (int i = 0; i < echoes; ++i) {
        ps record;
        record.name = QStringLiteral("line%1").arg(i);
        record.ip = QStringLiteral("127.0.0.1");
        record.delay = QStringLiteral("NA");
        rows << record;
    }
    engine.lineList().fill(rows);
    engine.IPAddrTxt = {QStringLiteral("line0")};
    engine.IPAddrTxtIndex = 0;
    QObject::connect(&batch, &BatchSpeedTester::resultApplied, [&] {
        if (batch.resultsApplied() + batch.resultsIgnored() >= echoes) {
            batch.btn_speedClick(); // pause
            QCoreApplication::quit();
        }
    });
    const double before = cpuSeconds(RUSAGE_SELF);
    batch.btn_speedClick();
    QCoreApplication::exec();
    const double cpu = cpuSeconds(RUSAGE_SELF) - before;
    std::printf("cpu_us_per_echo %.3f\nechoes %d\n", cpu / echo->count.load() * 1e6,
                echo->count.load());
    return 0;
}

void cpuPerEcho(int count) {
    std::printf("\n## CPU time per echo, %d echoes to 127.0.0.1, one every %d ms\n\n", count,
                kBatchPaceMs);
    const QStringList order = ShuffledOrder({QStringLiteral("batch"), QStringLiteral("fping")});
    double ours = 0, fpingCpu = 0;
    int oursEchoes = 0;
    for (const QString& pinger : order) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        if (pinger == QLatin1String("fping")) {
            QProcess fping;
            fping.start(QStringLiteral("fping"),
                        {QStringLiteral("-c"), QString::number(count), QStringLiteral("-p"),
                         QString::number(kBatchPaceMs), QStringLiteral("-i"),
                         QString::number(kBatchPaceMs), QStringLiteral("-q"),
                         QStringLiteral("127.0.0.1")});
            fping.waitForFinished(-1);
            fpingCpu = (cpuSeconds(RUSAGE_CHILDREN) - before) / count * 1e6;
        } else {
            const QString out = RunChild({QStringLiteral("--pinger"), QStringLiteral("batch"),
                                          QStringLiteral("--echoes"), QString::number(count)});
            ours = ChildValue(out, QStringLiteral("cpu_us_per_echo"));
            oursEchoes = int(ChildValue(out, QStringLiteral("echoes")));
        }
    }
    std::printf("Each in a process of its own, in this order: %s.\n\n",
                qPrintable(order.join(QStringLiteral(", "))));
    std::printf("| pinger | CPU µs per echo |\n|---|---:|\n");
    std::printf("| ours: the batch test (feeder, pool threads, hand-over, list updates, Timer1), "
                "every thread of its process from the click to the last result, %d echoes | "
                "%.1f |\n",
                oursEchoes, ours);
    std::printf("| fping -c %d -p %d -i %d -q, the whole process, its start included | %.1f |\n",
                count, kBatchPaceMs, kBatchPaceMs, fpingCpu);
    std::printf("\nfping / ours: %.2fx %s\n", fpingCpu / ours,
                ours <= 2 * fpingCpu ? "(goal met: ours at most 2x fping's)"
                                     : "(GOAL MISSED: over 2x)");
    SummaryLine("bench_speedtest",
                QStringLiteral("CPU per echo, %1 echoes to 127.0.0.1 one every %2 ms: the batch "
                               "test (all its threads) vs fping -p %2 -i %2")
                    .arg(count)
                    .arg(kBatchPaceMs),
                QStringLiteral("%1 µs").arg(ours, 0, 'f', 1),
                QStringLiteral("%1 µs").arg(fpingCpu, 0, 'f', 1), fpingCpu / ours);
}

struct BatchRun {
    int echoes = 0;
    int results = 0;
    int mostThreads = 0;
    double oneSortMs = 0;
    double stallMs = -1;
    int stallsOver20 = 0;
    double p99GapMs = -1;
    double longestSortMs = 0; // the Timer1 handler
    double poolCpuUs = 0;     // per echo
    double engineCpuUs = 0;   // per echo
    double processCpuUs = 0;
    QString rssBefore, rssBusy, threadsBusy;
};

// Runs the batch test on 2,000 rows for `seconds`. With `probeStalls`, a 5 ms timer on the
// engine's thread records the longest gap between its ticks; its own wake-ups cost CPU on
// that thread, so the CPU figures come from a run without it.
BatchRun batchUnderLoad(int seconds, bool probeStalls) {
    BatchRun run;
    LineChooser engine;
    ControlStates controls;
    auto echo = std::make_shared<CountingEcho>(std::make_shared<LinuxIcmpEcho>());
    BatchSpeedTester batch(engine, controls, echo);
    // Brackets around the test's own Timer1 handler: slots run in the order they were
    // connected, so its handler is connected again between the two.
    QElapsedTimer sortClock;
    QObject::disconnect(&batch.Timer1, &QTimer::timeout, &batch, &BatchSpeedTester::Timer1Timer);
    QObject::connect(&batch.Timer1, &QTimer::timeout, [&] { sortClock.start(); });
    QObject::connect(&batch.Timer1, &QTimer::timeout, &batch, &BatchSpeedTester::Timer1Timer);
    QObject::connect(&batch.Timer1, &QTimer::timeout, [&] {
        run.longestSortMs = std::max(run.longestSortMs, double(sortClock.nsecsElapsed()) / 1e6);
    });
    // Half the rows never answer: ten echoes a second each wait 4 s, which keeps the 40
    // pool threads busy. The others are loopback addresses and responders after 0-20 ms.
    QList<ps> rows;
    for (int i = 0; i < 2000; ++i) {
        ps record;
        record.name = QStringLiteral("line%1").arg(i, 4, 10, QLatin1Char('0'));
        record.delay = QStringLiteral("NA");
        if (i % 2 == 0)
            record.ip = QStringLiteral("198.18.0.%1").arg(100 + i / 2 % 100); // silent
        else if (i % 4 == 1)
            record.ip = QStringLiteral("198.18.0.%1").arg(10 + i / 4 % 3);
        else
            record.ip = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        rows << record;
    }
    engine.lineList().fill(rows);
    engine.IPAddrTxt = {QStringLiteral("line0000")};
    engine.IPAddrTxtIndex = 0;

    QElapsedTimer sortTimer;
    sortTimer.start();
    engine.lineList().sortRows();
    run.oneSortMs = double(sortTimer.nsecsElapsed()) / 1e6;
    run.rssBefore = statusField("VmRSS:");

    QElapsedTimer clock;
    qint64 last = 0, longestGapUs = 0;
    QList<qint64> gaps;
    gaps.reserve(seconds * 250);
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (last) {
            longestGapUs = std::max(longestGapUs, now - last);
            gaps.append(now - last);
        }
        last = now;
    });
    QTimer sampler;
    sampler.setInterval(250);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int active = batch.tp1.activeThreadCount();
        if (active >= run.mostThreads) {
            run.mostThreads = active;
            run.rssBusy = statusField("VmRSS:");
            run.threadsBusy = statusField("Threads:");
        }
    });

    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double engineCpuBefore = threadCpuSeconds();
    clock.start();
    if (probeStalls)
        probe.start();
    sampler.start();
    batch.btn_speedClick();
    QTimer::singleShot(seconds * 1000, [&] {
        batch.btn_speedClick();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    probe.stop();
    sampler.stop();
    run.echoes = echo->count.load();
    run.results = batch.resultsApplied();
    if (probeStalls && !gaps.isEmpty()) {
        run.stallMs = double(longestGapUs) / 1000.0 - 5.0;
        std::sort(gaps.begin(), gaps.end());
        run.p99GapMs = double(gaps.at(gaps.size() * 99 / 100)) / 1000.0 - 5.0;
        run.stallsOver20 = int(std::count_if(gaps.begin(), gaps.end(),
                                             [](qint64 gap) { return gap - 5000 >= 20000; }));
    }
    if (run.echoes) {
        run.processCpuUs = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / run.echoes * 1e6;
        run.engineCpuUs = (threadCpuSeconds() - engineCpuBefore) / run.echoes * 1e6;
        run.poolCpuUs = double(echo->cpuNs.load()) / run.echoes / 1000.0;
    }
    return run;
}

// The same probe on an event loop with nothing else to do: how late a 5 ms tick comes on this
// machine anyway (other processes, the hypervisor).
struct Lateness {
    double longestMs = 0, p99Ms = 0;
    int over20 = 0;
};
Lateness idleLateness(int seconds) {
    QElapsedTimer clock;
    qint64 last = 0;
    QList<qint64> gaps;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (last)
            gaps.append(now - last);
        last = now;
    });
    clock.start();
    probe.start();
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    Lateness lateness;
    if (gaps.isEmpty())
        return lateness;
    std::sort(gaps.begin(), gaps.end());
    lateness.longestMs = double(gaps.last()) / 1000.0 - 5.0;
    lateness.p99Ms = double(gaps.at(gaps.size() * 99 / 100)) / 1000.0 - 5.0;
    lateness.over20 = int(
        std::count_if(gaps.begin(), gaps.end(), [](qint64 gap) { return gap - 5000 >= 20000; }));
    return lateness;
}

void batchTables(int seconds) {
    std::printf("\n## Batch test: 2,000 rows, Timer1 re-sorting every 2 s, two runs of %d s\n\n",
                seconds);
    const BatchRun probed = batchUnderLoad(seconds, true);
    const BatchRun plain = batchUnderLoad(seconds, false);
    const Lateness idle = idleLateness(seconds);
    std::printf("| measure | run with the stall probe | run without it | idle event loop, same "
                "probe |\n|---|---:|---:|---:|\n");
    std::printf("| echoes sent | %d | %d |\n", probed.echoes, plain.echoes);
    std::printf("| results written into rows | %d | %d |\n", probed.results, plain.results);
    std::printf("| most pool threads busy at once | %d | %d |\n", probed.mostThreads,
                plain.mostThreads);
    std::printf("| one sort of 2,000 rows | %.2f ms | %.2f ms |\n", probed.oneSortMs,
                plain.oneSortMs);
    std::printf("| longest event-loop stall (late 5 ms tick) | %.2f ms %s | | %.2f ms |\n",
                probed.stallMs, probed.stallMs < 20 ? "(goal met: under 20 ms)" : "(GOAL MISSED)",
                idle.longestMs);
    std::printf("| 99th percentile of the lateness | %.2f ms | | %.2f ms |\n", probed.p99GapMs,
                idle.p99Ms);
    std::printf("| ticks late by 20 ms or more | %d | | %d |\n", probed.stallsOver20, idle.over20);
    std::printf("| longest Timer1 re-sort of the list | %.2f ms | %.2f ms |\n",
                probed.longestSortMs, plain.longestSortMs);
    std::printf("| CPU per echo on the pool threads | %.1f µs | %.1f µs |\n", probed.poolCpuUs,
                plain.poolCpuUs);
    std::printf("| CPU per echo on the engine's thread (hand-over, sorting) | %.1f µs (probe "
                "included) | %.1f µs |\n",
                probed.engineCpuUs, plain.engineCpuUs);
    std::printf("| CPU per echo, whole process (also the feeder and the TUN responder) | %.1f µs "
                "| %.1f µs |\n",
                probed.processCpuUs, plain.processCpuUs);
    std::printf("| resident memory before the test | %s | %s |\n", qPrintable(probed.rssBefore),
                qPrintable(plain.rssBefore));
    std::printf("| resident memory with the most threads busy | %s (%s threads) | %s (%s "
                "threads) |\n",
                qPrintable(probed.rssBusy), qPrintable(probed.threadsBusy),
                qPrintable(plain.rssBusy), qPrintable(plain.threadsBusy));
    std::printf("| peak resident memory of the process | %s | |\n",
                qPrintable(statusField("VmHWM:")));
    SummaryLine("bench_speedtest",
                QStringLiteral("batch test, 2,000 rows, 40 pool threads busy, %1 s: longest "
                               "event-loop stall (idle loop: %2)")
                    .arg(seconds)
                    .arg(Ms(idle.longestMs, 1)),
                Ms(probed.stallMs, 1), QStringLiteral("goal 20 ms"),
                20.0 / std::max(probed.stallMs, 0.1));
}

} // namespace

int main(int argc, char** argv) {
    // A child measures inside the namespace its parent made, where the responder answers.
    bool child = false;
    for (int i = 1; i < argc; ++i)
        child = child || std::strcmp(argv[i], "--pinger") == 0;
    if (!child) {
        const std::string why = kvt::test::EnterPrivateNetwork();
        if (!why.empty()) {
            std::fprintf(stderr, "bench_speedtest: %s\n", why.c_str());
            return 2;
        }
        kvt::test::SetPingGroupRange("0 2147483647");
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = OptionValue(args, "--seconds", QStringLiteral("30")).toInt();
    const int echoes = OptionValue(args, "--echoes", QStringLiteral("400")).toInt();
    const int count = OptionValue(args, "--count", QStringLiteral("30")).toInt();
    const QString pinger = OptionValue(args, "--pinger", QString());
    if (pinger == QLatin1String("raw"))
        return childRoundTrips(IcmpSocketKind::Raw, count);
    if (pinger == QLatin1String("datagram"))
        return childRoundTrips(IcmpSocketKind::Datagram, count);
    if (pinger == QLatin1String("batch"))
        return childBatchCpu(echoes);

    TunResponder responder;
    const std::string tunError = responder.open("kvtbench0", "198.18.0.1", 24);
    if (!tunError.empty()) {
        std::fprintf(stderr, "bench_speedtest: %s\n", tunError.c_str());
        return 2;
    }
    for (const Target& t : kTargets)
        if (t.delayMs >= 0)
            responder.setBehaviour(t.address.toStdString(), TunResponder::answerAfter(t.delayMs));
    for (int i = 100; i < 200; ++i)
        responder.setBehaviour("198.18.0." + std::to_string(i), TunResponder::silent());

    std::printf("# bench_speedtest\n");
    roundTrips(count);
    cpuPerEcho(echoes);
    batchTables(seconds);
    return 0;
}
