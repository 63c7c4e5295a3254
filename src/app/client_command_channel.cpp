#include "app/client_command_channel.h"

#include "common/linux/user_folders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvt {

namespace {

constexpr qsizetype kMaxLine = 64;
// How long a connection may stay silent before the client drops it.
constexpr int kIdleConnectionMs = 10000;

QByteArray CommandWord(ClientCommand command) {
    return command == ClientCommand::Raise ? QByteArrayLiteral("raise")
                                           : QByteArrayLiteral("change-line");
}

// The user id of the process at the other end of a local socket, or -1.
qint64 PeerUid(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}

flock WholeFileLock(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end of the file, however long
    lock.l_pid = 0; // required for open file description locks
    return lock;
}

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString ClientCommandChannel::ClientChannelDirectory() {
    return UserRuntimeFolder();
}

ClientCommandChannel::ClientCommandChannel(const QString& directory, QObject* parent)
    : QObject(parent), directory_(directory) {}

ClientCommandChannel::~ClientCommandChannel() {
    if (server_)
        server_->close(); // removes the socket file
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString ClientCommandChannel::socketPath() const {
    return directory_ + QStringLiteral("/client.sock");
}

QString ClientCommandChannel::lockPath() const {
    return directory_ + QStringLiteral("/client.lock");
}

ClientCommandChannel::Claim ClientCommandChannel::claim() {
    if (server_)
        return Claim::Claimed;
    if (!QDir().mkpath(directory_)) {
        error_ = QStringLiteral("cannot make the folder %1").arg(directory_);
        return Claim::Unavailable;
    }
    QFile::setPermissions(directory_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const int fd =
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = QStringLiteral("cannot open %1: %2").arg(lockPath(), ErrnoText());
        return Claim::Unavailable;
    }
    flock lock = WholeFileLock(F_WRLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const bool held = errno == EAGAIN || errno == EACCES;
        error_ = held ? QStringLiteral("another kvt-client of this user runs")
                      : QStringLiteral("cannot lock %1: %2").arg(lockPath(), ErrnoText());
        ::close(fd);
        return held ? Claim::HeldByAnother : Claim::Unavailable;
    }
    lockFd_ = fd;

    // Holding the lock, any socket file here was left by a run that ended without closing.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        error_ =
            QStringLiteral("cannot listen on %1: %2").arg(socketPath(), server_->errorString());
        delete server_;
        server_ = nullptr;
        ::close(lockFd_);
        lockFd_ = -1;
        return Claim::Unavailable;
    }
    connect(server_, &QLocalServer::newConnection, this, &ClientCommandChannel::acceptConnections);
    return Claim::Claimed;
}

void ClientCommandChannel::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The folder and the socket are the user's own; this check also holds where
        // someone loosened their permissions, and against root's processes.
        if (PeerUid(socket->socketDescriptor()) != qint64(geteuid())) {
            socket->write("refused\n");
            socket->disconnectFromServer();
            continue;
        }
        QTimer::singleShot(kIdleConnectionMs, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        if (socket->bytesAvailable() > 0)
            readCommand(socket);
    }
}

void ClientCommandChannel::readCommand(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxLine + 1).trimmed();
    const bool raise = line == CommandWord(ClientCommand::Raise);
    const bool changeLine = line == CommandWord(ClientCommand::ChangeLine);
    socket->write(raise || changeLine ? "ok\n" : "unknown\n");
    socket->flush();
    socket->disconnectFromServer();
    // After the answer, so the sender is not kept waiting by what the command sets off.
    if (raise)
        Q_EMIT raiseRequested();
    else if (changeLine)
        Q_EMIT changeLineRequested();
}

bool ClientCommandChannel::lockHeldElsewhere() const {
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // unreadable: let the socket decide
    flock lock = WholeFileLock(F_WRLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool ClientCommandChannel::send(ClientCommand command, int timeoutMs) {
    if (!lockHeldElsewhere()) {
        error_ = QStringLiteral("no kvt-client of this user runs");
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        const QLocalSocket::LocalSocketError reason = socket.error();
        error_ = QStringLiteral("cannot reach the running kvt-client at %1: %2")
                     .arg(socketPath(), socket.errorString());
        // Not listening yet: the running client may be between its lock and its socket.
        const bool starting = reason == QLocalSocket::ServerNotFoundError ||
                              reason == QLocalSocket::ConnectionRefusedError;
        if (!starting || deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    socket.write(CommandWord(command) + '\n');
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kMaxLine) {
        if (!socket.bytesAvailable() &&
            !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    answer = answer.trimmed();
    if (answer == "ok")
        return true;
    error_ = answer == "refused"
                 ? QStringLiteral("the kvt-client at %1 belongs to another user").arg(socketPath())
             : answer.isEmpty() ? QStringLiteral("the running kvt-client did not answer")
                                : QStringLiteral("the running kvt-client answered \"%1\"")
                                      .arg(QString::fromUtf8(answer));
    return false;
}

QCommandLineOption ChangeLineOption() {
    return QCommandLineOption(
        QStringLiteral("change-line"),
        QStringLiteral("Ask the running client to change the line now, as its hot key does "
                       "(bind this to a key in the desktop's shortcut settings)."));
}

bool WantsChangeLineCommand(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--change-line") == 0)
            return true;
    }
    return false;
}

int RunChangeLineCommand() {
    ClientCommandChannel channel;
    if (channel.send(ClientCommand::ChangeLine))
        return 0;
    QTextStream(stderr) << "kvt-client --change-line: " << channel.errorString() << Qt::endl;
    return 1;
}

int HandOverToRunningClient(ClientCommandChannel& channel) {
    if (channel.send(ClientCommand::Raise))
        return 0;
    QTextStream(stderr) << "kvt-client: another kvt-client of this user runs, but "
                        << channel.errorString() << Qt::endl;
    return 1;
}

} // namespace kvt
