#pragma once

#include <QList>
#include <QString>

namespace kvt {

// One running process: its executable's file name and its id.
struct ProcessEntry {
    QString exeName;
    qint64 pid = 0;
};

// The processes running now, by increasing id.
QList<ProcessEntry> ListProcesses();

// The process's command line, its arguments joined by single spaces; empty when the process
// cannot be read (gone, or another user's without the rights to read it).
QString GetProcessCommandLine(qint64 pid);

} // namespace kvt
