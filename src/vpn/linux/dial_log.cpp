#include "vpn/linux/dial_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvt {

namespace {

// Dials remembered for their names and secrets; older ones log no more.
constexpr qsizetype KeptDials = 16;

// A message line longer than this is cut: one line must not fill the log.
constexpr qsizetype MaxLineChars = 1000;

} // namespace

QString DialLog::DefaultPath() {
    const QString set = qEnvironmentVariable("KVT_DIAL_LOG");
    if (!set.isEmpty())
        return set;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/kvt-client/dial.log");
}

DialLog::DialLog(QString path) : path_(std::move(path)) {}

void DialLog::beginDial(quint32 handle, const QString& entryName, const QString& secret) {
    if (dials_.size() >= KeptDials)
        dials_.clear();
    dials_.insert(handle, Dial{entryName, secret});
    write(QStringLiteral("--- dial %1 ---").arg(entryName));
}

void DialLog::append(quint32 handle, const QString& line) {
    const auto it = dials_.constFind(handle);
    if (it == dials_.constEnd())
        return;
    QString text = line.left(MaxLineChars);
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    if (!it->secret.isEmpty())
        text.replace(it->secret, QStringLiteral("********"));
    write(it->entryName + QLatin1Char(' ') + text);
}

void DialLog::write(const QString& text) {
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")).toUtf8() +
        text.toUtf8() + '\n';
    const QFileInfo info(path_);
    const QString dir = info.absolutePath();
    if (!QFileInfo(dir).isDir()) {
        if (!QDir().mkpath(dir))
            return;
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (info.exists() && info.size() + line.size() > RotateBytes) {
        const QString older = path_ + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path_, older);
    }
    // Created readable by its owner only: the lines name servers and accounts.
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        file.write(line);
}

} // namespace kvt
