// The server list read like for like: LineCatalogue and QSettings(IniFormat) each parse the
// same document and look up every line by area and line name, and each value ends up cut at
// its commas on both sides (QSettings cuts values itself; our side applies Split, as the
// client does). Each reader runs in a process of its own, in an order that each round draws
// anew; a child times its reader several times and reports the median.
//
//   bench_line_catalogue [--lines 1000,10000,100000] [--rounds 3]
//   bench_line_catalogue --reader text|file|qsettings --lines N --file PATH --runs R   (child)
#include "bench_support.h"
#include "common/split.h"
#include "lines/line_catalogue.h"
#include "lines/line_record.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <vector>

using namespace kvt;
using namespace kvt::bench;

namespace {

constexpr int kLinesPerArea = 250;

int areasFor(int lines) {
    return std::max(1, lines / kLinesPerArea);
}

// Areas of 250 lines (fewer lines: one area).
QString documentFor(int lines) {
    return ServerListText(areasFor(lines), std::min(lines, kLinesPerArea));
}

struct Lookup {
    QString area;
    QString line;
};

// Every line of the document by area and name, in document order (found with a parse that is
// not timed).
QList<Lookup> lookupsOf(const QString& text) {
    const LineCatalogue catalogue = LineCatalogue::fromText(text);
    QList<Lookup> lookups;
    for (const QString& area : catalogue.areas())
        for (const QString& line : catalogue.lineNames(area))
            lookups.append({area, line});
    return lookups;
}

// Looks up and cuts every line's value; returns the number of pieces, which both sides check.
qsizetype lookUpAndSplit(const LineCatalogue& catalogue, const QList<Lookup>& lookups) {
    qsizetype pieces = 0;
    for (const Lookup& l : lookups)
        pieces += Split(catalogue.value(l.area, l.line), QStringLiteral(",")).size();
    return pieces;
}

// One reader, timed `runs` times in this process: prints "median <ms>" and "pieces <n>".
int runReader(const QString& reader, int lines, const QString& path, int runs) {
    const QString text = documentFor(lines);
    const QList<Lookup> lookups = lookupsOf(text);
    QTemporaryDir copies;
    std::vector<double> times;
    qsizetype pieces = 0;
    for (int run = 0; run < runs; ++run) {
        QString copy;
        if (reader == QLatin1String("qsettings")) {
            // A new path each run: QSettings keeps parsed files in a process-wide cache.
            copy = copies.filePath(QStringLiteral("list%1.ini").arg(run));
            if (!QFile::copy(path, copy))
                return 1;
        }
        QElapsedTimer timer;
        timer.start();
        if (reader == QLatin1String("text")) {
            pieces = lookUpAndSplit(LineCatalogue::fromText(text), lookups);
        } else if (reader == QLatin1String("file")) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            QStringDecoder decoder(QStringDecoder::Utf8);
            pieces = lookUpAndSplit(LineCatalogue::fromText(decoder(file.readAll())), lookups);
        } else {
            QSettings ini(copy, QSettings::IniFormat);
            pieces = 0;
            for (const Lookup& l : lookups) {
                ini.beginGroup(l.area);
                pieces += ini.value(l.line).toStringList().size();
                ini.endGroup();
            }
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("median %.4f\npieces %lld\n", Median(times), static_cast<long long>(pieces));

    if (reader == QLatin1String("text")) {
        // What the line list makes of every area: records with decoded addresses.
        const LineCatalogue catalogue = LineCatalogue::fromText(text);
        std::vector<double> rowTimes;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            qsizetype rows = 0;
            for (const QString& area : catalogue.areas())
                rows += MakeAreaRows(catalogue, area).size();
            rowTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (rows != lookups.size())
                return 1;
        }
        std::printf("rows %.4f\n", Median(rowTimes));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QList<int> sizes = SizesArgument(args, {1000, 10000, 100000});
    const QString reader = OptionValue(args, "--reader", QString());
    if (!reader.isEmpty())
        return runReader(reader, sizes.first(), OptionValue(args, "--file", QString()),
                         OptionValue(args, "--runs", QStringLiteral("21")).toInt());

    const int rounds = std::max(1, OptionValue(args, "--rounds", QStringLiteral("3")).toInt());
    QTemporaryDir dir;
    std::printf("# bench_line_catalogue: parse the server list, look up every line, cut every "
                "value at its commas\n\n");
    std::printf("Each reader in a process of its own, %d rounds, a new random order each round; "
                "a round's figure is the median of its runs in that process.\n\n",
                rounds);
    for (const int lines : sizes) {
        const int runs = lines >= 100000 ? 7 : 21;
        const QString path = dir.filePath(QStringLiteral("list%1.ini").arg(lines));
        const QByteArray utf8 = documentFor(lines).toUtf8();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size())
            return 1;
        file.close();

        QHash<QString, std::vector<double>> medians;
        std::vector<double> rowTimes;
        QList<double> pieces;
        std::printf("%s lines in %d areas, %.0f KB; %d runs per process. Orders:",
                    qPrintable(Thousands(lines)), areasFor(lines), double(utf8.size()) / 1024,
                    runs);
        for (int round = 0; round < rounds; ++round) {
            const QStringList order = ShuffledOrder(
                {QStringLiteral("text"), QStringLiteral("file"), QStringLiteral("qsettings")});
            std::printf(" %s%s", qPrintable(order.join(QLatin1Char('>'))),
                        round + 1 < rounds ? "," : "\n\n");
            for (const QString& r : order) {
                const QString out =
                    RunChild({QStringLiteral("--reader"), r, QStringLiteral("--lines"),
                              QString::number(lines), QStringLiteral("--file"), path,
                              QStringLiteral("--runs"), QString::number(runs)});
                medians[r].push_back(ChildValue(out, QStringLiteral("median")));
                pieces.append(ChildValue(out, QStringLiteral("pieces")));
                if (r == QLatin1String("text"))
                    rowTimes.push_back(ChildValue(out, QStringLiteral("rows")));
            }
        }
        const double text = Median(medians[QStringLiteral("text")]);
        const double fromFile = Median(medians[QStringLiteral("file")]);
        const double ini = Median(medians[QStringLiteral("qsettings")]);
        std::printf(
            "| reader | ms (median of the rounds) | QSettings / reader |\n|---|---:|---:|\n");
        std::printf("| LineCatalogue from the file: read, UTF-8, parse, look up, Split each value "
                    "| %.2f | %.2fx |\n",
                    fromFile, ini / fromFile);
        std::printf("| LineCatalogue from the text in memory: parse, look up, Split each value "
                    "(no file read) | %.2f | %.2fx |\n",
                    text, ini / text);
        std::printf("| QSettings(IniFormat) from the file: read, parse (cuts values at commas), "
                    "look up | %.2f | 1x |\n",
                    ini);
        std::printf("| MakeAreaRows of every area (records, addresses decoded) | %.2f | |\n\n",
                    Median(rowTimes));
        // Both sides cut every value; QSettings keeps empty pieces that Split drops, so the
        // counts may differ, but neither may be short of one piece per line.
        for (const double n : pieces)
            if (n < lines) {
                std::fprintf(stderr, "a reader missed lines\n");
                return 1;
            }
        SummaryLine("bench_line_catalogue",
                    QStringLiteral("%1 lines: LineCatalogue vs QSettings, each from the file "
                                   "(read, parse, look up every line, values cut at commas)")
                        .arg(Thousands(lines)),
                    Ms(fromFile), Ms(ini), ini / fromFile);
    }
    return 0;
}
