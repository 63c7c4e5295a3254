#include "netcfg/linux/resolver_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvt {

namespace {

const QByteArray BeginMark = "# kvt-client begin ";
const QByteArray EndMark = "# kvt-client end ";

struct Line {
    QByteArray text;
    QString block; // the adapter whose block holds the line (markers included); empty outside
};

// The file's lines, each marked with the block it belongs to. A begin marker without its end
// marker is an ordinary comment.
QList<Line> splitLines(const QByteArray& text) {
    QList<QByteArray> raw = text.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast(); // the final newline
    QList<Line> lines;
    for (const QByteArray& r : raw)
        lines.append({r, QString()});
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].text.startsWith(BeginMark) || !lines[i].block.isEmpty())
            continue;
        const QByteArray name = lines[i].text.mid(BeginMark.size()).trimmed();
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            if (lines[j].text.startsWith(BeginMark))
                break;
            if (lines[j].text.trimmed() == EndMark + name) {
                for (qsizetype k = i; k <= j; ++k)
                    lines[k].block = QString::fromUtf8(name);
                break;
            }
        }
    }
    return lines;
}

QByteArray joinLines(const QList<Line>& lines) {
    QByteArray text;
    for (const Line& line : lines)
        text += line.text + '\n';
    return text;
}

// The server a "nameserver" line names; empty for any other line.
QByteArray serverOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith("nameserver") || trimmed.size() <= 10 ||
        (trimmed[10] != ' ' && trimmed[10] != '\t'))
        return {};
    const QByteArray rest = trimmed.mid(11).trimmed();
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t')
        ++end;
    return rest.left(end);
}

QList<Line> serverLines(const QList<QHostAddress>& servers, const QString& block) {
    QList<Line> lines;
    for (const QHostAddress& server : servers)
        lines.append({"nameserver " + server.toString().toLatin1(), block});
    return lines;
}

} // namespace

ResolverFile::ResolverFile(QString path) : path_(std::move(path)) {}

ResolverFile::Parsed ResolverFile::parse(const QByteArray& text) {
    Parsed parsed;
    for (const Line& line : splitLines(text)) {
        const QByteArray server = serverOf(line.text);
        if (server.isEmpty())
            continue;
        if (line.block.isEmpty())
            parsed.machineServers.append(QString::fromLatin1(server));
        else
            parsed.adapterServers[line.block].append(QString::fromLatin1(server));
    }
    return parsed;
}

QByteArray ResolverFile::withMachineServers(const QByteArray& text,
                                            const QList<QHostAddress>& servers) {
    const QList<Line> lines = splitLines(text);
    QList<Line> result;
    bool placed = false;
    for (const Line& line : lines) {
        if (line.block.isEmpty() && !serverOf(line.text).isEmpty()) {
            // The new servers take the place of the first of the old ones.
            if (!placed)
                result += serverLines(servers, QString());
            placed = true;
            continue;
        }
        result.append(line);
    }
    if (!placed)
        result += serverLines(servers, QString());
    return joinLines(result);
}

QByteArray ResolverFile::withAdapterServers(const QByteArray& text, const QString& adapter,
                                            const QList<QHostAddress>& servers) {
    QList<Line> result;
    if (!servers.isEmpty()) {
        const QByteArray name = adapter.toUtf8();
        result.append({BeginMark + name, adapter});
        result += serverLines(servers, adapter);
        result.append({EndMark + name, adapter});
    }
    for (const Line& line : splitLines(text))
        if (line.block != adapter)
            result.append(line);
    return joinLines(result);
}

QByteArray ResolverFile::withoutBlocksExcept(const QByteArray& text, const QStringList& keep) {
    QList<Line> result;
    for (const Line& line : splitLines(text))
        if (line.block.isEmpty() || keep.contains(line.block))
            result.append(line);
    return joinLines(result);
}

bool ResolverFile::read(QByteArray* text, QString* error) const {
    QFile file(path_);
    if (!file.exists()) {
        text->clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path_, file.errorString());
        return false;
    }
    *text = file.readAll();
    return true;
}

QStringList ResolverFile::servers(const QString& adapter, QString* error) const {
    QByteArray text;
    if (!read(&text, error))
        return {};
    const Parsed parsed = parse(text);
    return parsed.adapterServers.contains(adapter) ? parsed.adapterServers.value(adapter)
                                                   : parsed.machineServers;
}

NetworkChange ResolverFile::write(const QByteArray& text) const {
    // The file a symbolic link points to is the one to replace; the link stays.
    const QFileInfo info(path_);
    const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray finalName = QFile::encodeName(target);
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(finalName.constData(), &st) == 0)
        mode = st.st_mode & 07777;
    QByteArray temporary = finalName + ".kvt-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    const auto failed = [&](const char* step) {
        const int error = errno;
        return NetworkChange{error, QStringLiteral("%1 %2: %3")
                                        .arg(QLatin1String(step), target,
                                             QString::fromLocal8Bit(std::strerror(error)))};
    };
    if (fd < 0)
        return failed("cannot create a file beside");
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool complete = written == text.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        const NetworkChange change = failed("cannot write the new");
        ::unlink(temporary.constData());
        return change;
    }
    if (::rename(temporary.constData(), finalName.constData()) == 0)
        return {};
    const int renameError = errno;
    ::unlink(temporary.constData());
    if (renameError != EBUSY) {
        errno = renameError;
        return failed("cannot replace");
    }
    // A file mounted over its place (as containers mount /etc/resolv.conf) cannot be replaced,
    // only rewritten.
    const int in = ::open(finalName.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (in < 0)
        return failed("cannot open");
    const bool rewritten =
        ::write(in, text.constData(), size_t(text.size())) == text.size() && ::fsync(in) == 0;
    ::close(in);
    return rewritten ? NetworkChange{} : failed("cannot rewrite");
}

NetworkChange ResolverFile::change(const std::function<QByteArray(const QByteArray&)>& edit) {
    QByteArray text;
    QString error;
    if (!read(&text, &error))
        return {EIO, error};
    const QByteArray changed = edit(text);
    // Untouched but for the final line break: nothing to write.
    if (changed == text || changed == joinLines(splitLines(text)))
        return {};
    return write(changed);
}

NetworkChange ResolverFile::setServers(const QString& adapter, bool machineAdapter,
                                       const QList<QHostAddress>& servers) {
    return change([&](const QByteArray& text) {
        return machineAdapter ? withMachineServers(text, servers)
                              : withAdapterServers(text, adapter, servers);
    });
}

NetworkChange ResolverFile::revert(const QString& adapter) {
    return change([&](const QByteArray& text) {
        return withAdapterServers(text, adapter, QList<QHostAddress>());
    });
}

NetworkChange ResolverFile::removeBlocksExcept(const QStringList& existing) {
    return change([&](const QByteArray& text) { return withoutBlocksExcept(text, existing); });
}

} // namespace kvt
