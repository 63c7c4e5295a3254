#pragma once

// What the benchmarks share: the server lists they read, the size argument, medians, and the
// summary lines that bench/run gathers into one table.

#include "scrambler.h"

#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kvt::bench {

// A server list as the backend sends it: `areas` areas of `linesPerArea` lines, each value
// "scrambled address,online rate,0,scheme mark,0", CR LF line ends. Line names mix Latin
// letters, digits and Chinese, as the service's do.
inline QString ServerListText(int areas, int linesPerArea, quint32 seed = 20261211) {
    QRandomGenerator rng(seed);
    QString text;
    text.reserve(qsizetype(areas) * linesPerArea * 64);
    int line = 0;
    for (int a = 0; a < areas; ++a) {
        text += QStringLiteral("[区域%1-Area]\r\n").arg(a);
        for (int i = 0; i < linesPerArea; ++i, ++line) {
            const std::string address = "10." + std::to_string(line >> 16 & 255) + '.' +
                                        std::to_string(line >> 8 & 255) + '.' +
                                        std::to_string(line & 255);
            text += QStringLiteral("线路%1-%2=%3,%4%,0,%5,0\r\n")
                        .arg(line)
                        .arg(QChar(u'A' + int(rng.bounded(26))))
                        .arg(QString::fromStdString(server::scrambleShort(address)))
                        .arg(rng.bounded(100))
                        .arg(line % 3 + 1);
        }
    }
    return text;
}

inline QString AreaName(int area) {
    return QStringLiteral("区域%1-Area").arg(area);
}

// "--lines 1000,10000" (or "--lines=1000"): the sizes to run, else `defaults`.
inline QList<int> SizesArgument(const QStringList& args, const QList<int>& defaults) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString value;
        if (args[i] == QLatin1String("--lines") && i + 1 < args.size())
            value = args[i + 1];
        else if (args[i].startsWith(QLatin1String("--lines=")))
            value = args[i].mid(8);
        else
            continue;
        QList<int> sizes;
        for (const QString& piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const int n = piece.toInt(); n > 0)
                sizes << n;
        if (!sizes.isEmpty())
            return sizes;
    }
    return defaults;
}

// The value after `name` ("--runs 9"), else `fallback`.
inline QString OptionValue(const QStringList& args, const char* name, const QString& fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 10000 -> "10,000".
inline QString Thousands(qint64 n) {
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

// Runs this benchmark again as a child process with `args` and returns what it printed; the
// child's failure ends the benchmark. Each side of a comparison runs in a process of its own,
// so that neither inherits the heap and caches that the other left behind.
inline QString RunChild(const QStringList& args) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        std::exit(1);
    }
    return QString::fromUtf8(child.readAllStandardOutput());
}

// The values a child printed as "name value" lines.
inline double ChildValue(const QString& output, const QString& name) {
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 2 && words[0] == name)
            return words[1].toDouble();
    }
    std::fprintf(stderr, "no %s in the child's output\n", qPrintable(name));
    std::exit(1);
}

// `items` in a new random order for each round of a comparison; the order is printed.
inline QStringList ShuffledOrder(QStringList items) {
    std::shuffle(items.begin(), items.end(), *QRandomGenerator::global());
    return items;
}

// One row of bench/run's table. `ratio` is the reference's figure over ours for times (above 1:
// ours is faster), or the goal over ours for a figure measured against a goal (above 1: within
// it); negative for a figure that has neither. Tab-separated after a marker, so that the table
// survives any text in the fields.
inline void SummaryLine(const char* benchmark, const QString& measure, const QString& ours,
                        const QString& reference, double ratio) {
    std::printf("@summary\t%s\t%s\t%s\t%s\t%.2f\n", benchmark, qPrintable(measure),
                qPrintable(ours), qPrintable(reference), ratio);
    std::fflush(stdout);
}

inline QString Ms(double ms, int decimals = 2) {
    return QString::number(ms, 'f', decimals) + QStringLiteral(" ms");
}

} // namespace kvt::bench
