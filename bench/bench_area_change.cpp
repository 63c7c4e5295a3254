// An area change in the real main window (offscreen): the main window shows its engines, and
// its area bar is clicked back and forth between two areas of N lines each. The line chooser,
// the line list and the repaint are what the user waits for; a 5 ms precise timer on the same
// thread records how late its ticks come, and the longest lateness after a click is that
// change's stall of the event loop. The same probe on the idle window shows the machine's own
// lateness.
//
//   bench_area_change [--lines 10000,100000] [--changes 11]
//
// KVT_BENCH_VERBOSE=1 prints each change's stall, click handler time and CPU time.
#include "app/client_engines.h"
#include "app/ui/main_window.h"
#include "bench_support.h"
#include "common/linux/file_registry_store.h"
#include "lines/line_catalogue.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "lines/ui/area_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace kvt;
using namespace kvt::bench;

namespace {

// Ticks of a 5 ms timer: the end of each gap between two ticks, and its length, in µs.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed() / 1000;
            if (last_ >= 0)
                gaps_.push_back({now, now - last_});
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    qint64 nowUs() const { return clock_.nsecsElapsed() / 1000; }
    // The longest lateness (gap minus the interval) of the gaps that ended after `fromUs`, ms.
    double longestLateMsSince(qint64 fromUs) const {
        qint64 longest = 0;
        for (const auto& [end, gap] : gaps_)
            if (end > fromUs)
                longest = std::max(longest, gap);
        return std::max(0.0, double(longest) / 1000.0 - kIntervalMs);
    }

private:
    static constexpr int kIntervalMs = 5;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = -1;
    std::vector<std::pair<qint64, qint64>> gaps_;
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop for `ms`, sleeping while there is nothing to do.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Result {
    int rows = 0;
    std::vector<double> stalls;   // per change, ms
    std::vector<double> handlers; // the click handler itself, ms
    std::vector<double> cpu;      // the window thread's CPU time for the whole change, ms
    double idleLateMs = 0;
};

Result measure(int lines, int changes) {
    ReplaceLineCatalogue(ServerListText(2, lines));
    ClientEngines engines;
    ui::Tfrmmain main;
    main.setEngines(&engines);
    engines.lines.RebuildAreaBar(-1);
    main.show();
    // The show initialisation runs one second after the first show (it selects an area too):
    // over before the measured clicks.
    for (int waited = 0; engines.mainWindow.mainshow.isActive() && waited < 5000; waited += 100)
        runEventLoopFor(100);
    runEventLoopFor(300);

    Result result;
    StallProbe probe;
    const qint64 idleFrom = probe.nowUs();
    runEventLoopFor(500);
    result.idleLateMs = probe.longestLateMsSince(idleFrom);

    // The first click is a warm-up (first paint of a full list, glyph caches); not counted.
    for (int change = 0; change <= changes; ++change) {
        const int area = change % 2;
        const qint64 from = probe.nowUs();
        double handlerMs = 0;
        const double cpuBefore = threadCpuMs();
        QTimer::singleShot(0, [&] {
            QElapsedTimer t;
            t.start();
            main.sb()->clickArea(area);
            handlerMs = double(t.nsecsElapsed()) / 1e6;
        });
        // Long enough for the delayed layout of the view and the repaint to have run; the
        // probe's own ticks cost this thread little (about 1 µs each).
        const int settleMs = lines >= 100000 ? 1200 : 400;
        runEventLoopFor(settleMs);
        const double cpuMs = threadCpuMs() - cpuBefore;
        if (engines.lines.lineList().rowCount() != lines || main.IPAddrTxt()->count() != lines) {
            std::fprintf(stderr, "area change did not fill %d rows\n", lines);
            std::exit(1);
        }
        if (change == 0)
            continue;
        result.stalls.push_back(probe.longestLateMsSince(from));
        result.handlers.push_back(handlerMs);
        result.cpu.push_back(cpuMs);
        if (qEnvironmentVariableIsSet("KVT_BENCH_VERBOSE"))
            std::fprintf(stderr, "change %d: stall %.1f ms, handler %.1f ms, cpu %.1f ms\n", change,
                         result.stalls.back(), handlerMs, cpuMs);
    }
    result.rows = engines.lines.lineList().rowCount();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QList<int> sizes = SizesArgument(args, {10000, 100000});
    const int changes = std::max(1, OptionValue(args, "--changes", QStringLiteral("11")).toInt());

    // The remembered area and line are read at every area click: a settings store of its own.
    QTemporaryDir settings;
    setRegistryRootDirectories(settings.filePath(QStringLiteral("hkcu")),
                               settings.filePath(QStringLiteral("hklm")));

    std::printf("# bench_area_change: area bar clicks between two areas of N lines, main window "
                "offscreen, %d changes after one warm-up\n\n",
                changes);
    std::printf("| rows | longest stall | median stall | click handler, median | window thread's "
                "CPU per change, median | idle window's own lateness | goal |\n"
                "|---:|---:|---:|---:|---:|---:|---|\n");
    for (const int lines : sizes) {
        const Result r = measure(lines, changes);
        const double longest = *std::max_element(r.stalls.begin(), r.stalls.end());
        const double goal = lines <= 10000 ? 16.0 : 100.0;
        std::printf(
            "| %s | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %.1f ms | under %.0f ms: %s |\n",
            qPrintable(Thousands(r.rows)), longest, Median(r.stalls), Median(r.handlers),
            Median(r.cpu), r.idleLateMs, goal, longest < goal ? "met" : "MISSED");
        SummaryLine("bench_area_change",
                    QStringLiteral("area change in the main window, %1 rows: longest stall")
                        .arg(Thousands(lines)),
                    Ms(longest, 1), QStringLiteral("goal %1").arg(Ms(goal, 0)), goal / longest);
    }
    setRegistryRootDirectories(QString(), QString());
    return 0;
}
