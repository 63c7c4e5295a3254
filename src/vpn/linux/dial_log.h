#pragma once

#include <QHash>
#include <QString>

namespace kvt {

// The dial programs' own messages of the last dials (pppd, pptp, xl2tpd), kept so that a user
// can see why a dial failed and send it to support. One line per message, stamped with the
// local time and the dial's entry name, in a file readable by its owner only; when the file
// would grow past RotateBytes it becomes "<file>.1" (replacing the older one) and a new file
// starts. pppd prints no secret without its `debug` option, which the client never sets; the
// dial's password is still replaced by "********" wherever a line holds it.
//
// Writing is best effort: a log that cannot be written never stops or changes a dial.
class DialLog {
public:
    static constexpr qint64 RotateBytes = 256 * 1024;

    // $KVT_DIAL_LOG, else $XDG_STATE_HOME/kvt-client/dial.log (~/.local/state by default).
    static QString DefaultPath();

    explicit DialLog(QString path = DefaultPath());

    QString path() const { return path_; }

    // A dial started: a line that separates it from the earlier ones.
    void beginDial(quint32 handle, const QString& entryName, const QString& secret);
    bool knows(quint32 handle) const { return dials_.contains(handle); }
    // One message of a dial begun here.
    void append(quint32 handle, const QString& line);

private:
    struct Dial {
        QString entryName;
        QString secret;
    };
    void write(const QString& text);

    QString path_;
    QHash<quint32, Dial> dials_;
};

} // namespace kvt
