// Sorting the line list like for like: our LineListModel (a header click: the direction flips
// and the rows are sorted) and a QSortFilterProxyModel over a plain table of the same records
// both sort the same rows from the same shuffled start, by the same keys: names and online
// rates as texts (ordinal, letter case significant), delays as numbers (a delay that is not a
// number counts as 37000000 on both sides). The reference's table hands the proxy each delay
// already converted to a number, so only ours converts. Each side runs in a process of its
// own, in an order drawn anew each round; neither has a view attached. Also times the fill of
// the list by an area change (ours only).
//
//   bench_line_list [--lines 1000,10000,100000] [--rounds 3]
//   bench_line_list --model ours|proxy --lines N --runs R   (child)
#include "bench_support.h"
#include "lines/line_catalogue.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "lines/line_record.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kvt;
using namespace kvt::bench;

namespace {

const char* const kColumns[] = {"name", "delay", "online_rate"};

// The rows of one area of `lines` lines with delays as the speed test leaves them (most
// measured, some not yet, some failed), in one shuffled order: the same on both sides.
QList<ps> shuffledRows(int lines) {
    ReplaceLineCatalogue(ServerListText(1, lines));
    QList<ps> rows = MakeAreaRows(CurrentLineCatalogue(), AreaName(0));
    QRandomGenerator rng(7);
    for (ps& row : rows) {
        const quint32 roll = rng.bounded(20);
        row.delay = roll == 0   ? QStringLiteral("Unknown")
                    : roll == 1 ? QStringLiteral("NA")
                                : QString::number(rng.bounded(600));
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    return rows;
}

// The reference's source: the records as a plain table. The display role gives the texts;
// the sort role gives what our comparison compares: the name and the online rate as texts,
// the delay as the number our sort converts it to.
class RecordTable : public QAbstractTableModel {
public:
    static constexpr int SortKeyRole = Qt::UserRole;
    explicit RecordTable(QList<ps> rows) : rows_(std::move(rows)) {
        for (const ps& row : rows_)
            delayKeys_.push_back(LineListModel::delaySortValue(row.delay));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const ps& row = rows_.at(index.row());
        if (role == SortKeyRole && index.column() == 1)
            return delayKeys_[size_t(index.row())];
        if (role != Qt::DisplayRole && role != SortKeyRole)
            return {};
        switch (index.column()) {
        case 0:
            return row.name;
        case 1:
            return row.delay;
        default:
            return row.onlinerate;
        }
    }

private:
    QList<ps> rows_;
    std::vector<qint32> delayKeys_;
};

Qt::SortOrder opposite(Qt::SortOrder order) {
    return order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// One side, timed `runs` times per column and direction, each sort from the shuffled start:
// prints "<column>_<ascending|descending> <ms>" lines (medians), and "fill <ms>" for ours.
int runModel(const QString& side, int lines, int runs) {
    const QList<ps> rows = shuffledRows(lines);
    LineListModel ours;
    RecordTable table(rows);
    QSortFilterProxyModel proxy;
    proxy.setSortRole(RecordTable::SortKeyRole);
    proxy.setSortCaseSensitivity(Qt::CaseSensitive);
    proxy.setSortLocaleAware(false);
    proxy.setSourceModel(&table);
    (void)proxy.rowCount(); // the proxy sorts only the mappings it has made

    // After each first sort: the rows are in the order of that column's keys.
    const auto checkSorted = [&](const QAbstractItemModel& model, int column, Qt::SortOrder order) {
        for (int row = 1; row < model.rowCount(); ++row) {
            const QString a = model.index(row - 1, column).data().toString();
            const QString b = model.index(row, column).data().toString();
            const int c =
                column == 1
                    ? (LineListModel::delaySortValue(a) > LineListModel::delaySortValue(b)) -
                          (LineListModel::delaySortValue(a) < LineListModel::delaySortValue(b))
                    : QString::compare(a, b, Qt::CaseSensitive);
            if (order == Qt::AscendingOrder ? c > 0 : c < 0) {
                std::fprintf(stderr, "%s: not sorted by column %d\n", qPrintable(side), column);
                std::exit(1);
            }
        }
    };

    for (int column = 0; column < 3; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                if (side == QLatin1String("ours")) {
                    // Back to the shuffled start (rows of the list's own, as in the client);
                    // the click then flips to `order` and sorts.
                    QList<ps> start = rows;
                    start.detach();
                    ours.replace(std::move(start));
                    ours.setSortColumn(column, opposite(order));
                    timer.start();
                    ours.headerClick(column);
                } else {
                    proxy.sort(-1); // back to the source's (shuffled) order
                    timer.start();
                    proxy.sort(column, order);
                }
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
                if (run == 0) {
                    if (side == QLatin1String("ours"))
                        checkSorted(ours, column, order);
                    else
                        checkSorted(proxy, column, order);
                }
            }
            std::printf("%s_%s %.4f\n", kColumns[column],
                        order == Qt::AscendingOrder ? "ascending" : "descending", Median(times));
        }
    }
    if (side == QLatin1String("ours")) {
        // The area change: rows made from the server list, the list refilled.
        LineChooser chooser;
        chooser.AreaTxt2 = CurrentLineCatalogue().areas();
        chooser.AreaTxt2Index = 0;
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            chooser.AreaTxt2Change();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("fill %.4f\n", Median(times));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QList<int> sizes = SizesArgument(args, {1000, 10000, 100000});
    const QString side = OptionValue(args, "--model", QString());
    if (!side.isEmpty())
        return runModel(side, sizes.first(),
                        OptionValue(args, "--runs", QStringLiteral("9")).toInt());

    const int rounds = std::max(1, OptionValue(args, "--rounds", QStringLiteral("3")).toInt());
    std::printf("# bench_line_list: sort the line list by each column from a shuffled start\n\n");
    std::printf("Ours: LineListModel::headerClick (the direction flips, the rows are sorted). "
                "Reference: QSortFilterProxyModel::sort over a table of the same records, sort "
                "role giving the same keys (delays as numbers). Each side in a process of its "
                "own, %d rounds in a new random order; a round's figure is the median of its "
                "runs.\n\n",
                rounds);
    for (const int lines : sizes) {
        const int runs = lines >= 100000 ? 5 : 9;
        QHash<QString, std::vector<double>> times; // "<side> <key>" -> one median per round
        std::printf("%s rows, %d runs per process. Orders:", qPrintable(Thousands(lines)), runs);
        for (int round = 0; round < rounds; ++round) {
            const QStringList order =
                ShuffledOrder({QStringLiteral("ours"), QStringLiteral("proxy")});
            std::printf(" %s%s", qPrintable(order.join(QLatin1Char('>'))),
                        round + 1 < rounds ? "," : "\n\n");
            for (const QString& s : order) {
                const QString out = RunChild({QStringLiteral("--model"), s,
                                              QStringLiteral("--lines"), QString::number(lines),
                                              QStringLiteral("--runs"), QString::number(runs)});
                for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    const QStringList words = line.split(QLatin1Char(' '));
                    times[s + QLatin1Char(' ') + words.value(0)].push_back(
                        words.value(1).toDouble());
                }
            }
        }
        std::printf("| sort | ours ms | QSortFilterProxyModel ms | proxy / ours |\n"
                    "|---|---:|---:|---:|\n");
        for (int column = 0; column < 3; ++column) {
            std::vector<double> ratios;
            double oursBoth = 0, proxyBoth = 0;
            for (const char* direction : {"ascending", "descending"}) {
                const QString key = QStringLiteral("%1_%2").arg(QLatin1String(kColumns[column]),
                                                                QLatin1String(direction));
                const double o = Median(times[QStringLiteral("ours ") + key]);
                const double p = Median(times[QStringLiteral("proxy ") + key]);
                oursBoth += o;
                proxyBoth += p;
                std::printf("| by %s, %s | %.2f | %.2f | %.2fx |\n",
                            qPrintable(QString::fromLatin1(kColumns[column])
                                           .replace(QLatin1Char('_'), QLatin1Char(' '))),
                            direction, o, p, p / o);
            }
            SummaryLine(
                "bench_line_list",
                QStringLiteral("%1 rows, sort by %2 from a shuffled start (both "
                               "directions): LineListModel vs QSortFilterProxyModel, same "
                               "keys")
                    .arg(Thousands(lines), QString::fromLatin1(kColumns[column])
                                               .replace(QLatin1Char('_'), QLatin1Char(' '))),
                Ms(oursBoth / 2), Ms(proxyBoth / 2), proxyBoth / oursBoth);
        }
        std::printf("\nfill (area change of %s lines: rows made, list refilled, ours only): %.2f "
                    "ms\n\n",
                    qPrintable(Thousands(lines)), Median(times[QStringLiteral("ours fill")]));
    }
    return 0;
}
