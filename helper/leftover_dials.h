#pragma once

#include <QByteArray>
#include <QString>

namespace kvt::helperd {

// Every dial program the helper starts, and whatever those programs start in turn, inherits
// the environment variable DialMarker=<the helper's state folder>. A helper that was killed
// leaves such processes behind; the next helper on the same folder finds them by that mark
// (only root can read another process's environment, and only the helper's own descendants
// carry the mark) and ends them.
inline constexpr const char* DialMarker = "KVT_HELPERD_DIALS";

// The processes that carry DialMarker=`marker`, other than this one.
QList<pid_t> MarkedProcesses(const QByteArray& marker);

// Sends SIGTERM to the marked processes, waits up to `graceMs` for them to end, then sends
// SIGKILL to those left. Returns how many it found.
int EndMarkedProcesses(const QByteArray& marker, int graceMs);

// Removes everything inside `dir`, keeping the folder.
void EmptyFolder(const QString& dir);

} // namespace kvt::helperd
