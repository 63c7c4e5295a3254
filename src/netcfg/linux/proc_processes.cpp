// Processes from /proc: one folder per process id.

#include "netcfg/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kvt {

namespace {

QByteArray readProcFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The executable's file name: the target of /proc/<pid>/exe where it can be read, else the
// name the kernel keeps for the process (at most 15 characters).
QString executableName(qint64 pid) {
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!target.isEmpty()) {
        const QString deleted = QStringLiteral(" (deleted)");
        if (target.endsWith(deleted))
            target.chop(deleted.size());
        return QFileInfo(target).fileName();
    }
    return QString::fromLocal8Bit(readProcFile(pid, "comm")).trimmed();
}

} // namespace

QList<ProcessEntry> ListProcesses() {
    QList<ProcessEntry> processes;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid <= 0)
            continue;
        const QString name = executableName(pid);
        if (!name.isEmpty())
            processes.append({name, pid});
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return processes;
}

QString GetProcessCommandLine(qint64 pid) {
    if (pid <= 0)
        return {};
    QByteArray bytes = readProcFile(pid, "cmdline");
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    bytes.replace('\0', ' ');
    return QString::fromLocal8Bit(bytes);
}

} // namespace kvt
