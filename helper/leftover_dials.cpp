#include "leftover_dials.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace kvt::helperd {

namespace {

// A process that runs: it exists and is not a zombie waiting to be reaped by its new parent.
bool running(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

} // namespace

QList<pid_t> MarkedProcesses(const QByteArray& marker) {
    const QByteArray wanted = QByteArray(DialMarker) + '=' + marker;
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> variables = environ.readAll().split('\0');
        if (variables.contains(wanted))
            found.append(pid);
    }
    return found;
}

int EndMarkedProcesses(const QByteArray& marker, int graceMs) {
    const QList<pid_t> found = MarkedProcesses(marker);
    for (const pid_t pid : found)
        ::kill(pid, SIGTERM);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto anyRunning = [&] {
        return std::any_of(found.begin(), found.end(), running);
    };
    while (anyRunning() && elapsed.elapsed() < graceMs)
        QThread::msleep(50);
    // Processes the first ones started while ending carry the mark too.
    for (const pid_t pid : MarkedProcesses(marker))
        ::kill(pid, SIGKILL);
    return int(found.size());
}

void EmptyFolder(const QString& dir) {
    QDir folder(dir);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace kvt::helperd
