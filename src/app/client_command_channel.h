#pragma once

#include <QByteArray>
#include <QCommandLineOption>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace kvt {

// What a later start of the program asks of the client already running.
enum class ClientCommand {
    Raise,      // a second plain start: bring the window to the front
    ChangeLine, // `kvt-client --change-line`: run the one-key line change
};

// The channel between a user's running kvt-client and later starts of the program: a local
// socket in a folder only that user can enter (ClientChannelDirectory), with owner-only
// permissions, and a server that also checks the peer's user id (SO_PEERCRED) before it acts,
// so no other user's process can make the client do anything. A lock file beside it (an open
// file description lock, released by the kernel when the process ends, however it ends) tells
// which process is the running client, so a stale socket left by a crash is never mistaken
// for a running client and two starts at the same moment cannot both become it.
//
// The protocol is one line each way: the command ("raise" or "change-line"), then the answer
// "ok", "refused" (another user) or "unknown".
class ClientCommandChannel : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Claimed,       // this process is the running client now and listens
        HeldByAnother, // another client of this user runs: send it a command
        Unavailable,   // no channel here (errorString() says why); run without one
    };

    explicit ClientCommandChannel(const QString& directory = ClientChannelDirectory(),
                                  QObject* parent = nullptr);
    ~ClientCommandChannel() override;
    ClientCommandChannel(const ClientCommandChannel&) = delete;
    ClientCommandChannel& operator=(const ClientCommandChannel&) = delete;

    // Makes this process the running client, if no other is: takes the lock, removes a
    // socket a crashed run left behind and listens. Commands then arrive as the signals.
    Claim claim();

    // Sends `command` to the running client and waits up to `timeoutMs` for its answer (it
    // may still be starting up). True when it took the command; else errorString() says why.
    // Blocks the calling thread: for a process that does nothing else meanwhile.
    bool send(ClientCommand command, int timeoutMs = 10000);

    QString errorString() const { return error_; }
    QString socketPath() const;
    QString lockPath() const;

    // "$XDG_RUNTIME_DIR/kvt", else "$XDG_STATE_HOME/kvt" (~/.local/state/kvt): the folder of
    // the user's own that also holds the dial entries.
    static QString ClientChannelDirectory();

Q_SIGNALS:
    void raiseRequested();
    void changeLineRequested();

private:
    // Whether some process holds the lock, without taking it. False also when the lock
    // cannot be read, so that a send still tries the socket.
    bool lockHeldElsewhere() const;
    void acceptConnections();
    void readCommand(QLocalSocket* socket);

    QString directory_;
    QString error_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

// The command-line option that sends ChangeLine; listed by --help.
QCommandLineOption ChangeLineOption();

// True when the command line asks for `--change-line`: the program then only talks to the
// running client and opens no window (RunChangeLineCommand).
bool WantsChangeLineCommand(int argc, char* argv[]);

// `kvt-client --change-line`: sends ChangeLine to the user's running client. Returns the
// exit status: 0 when the client took it, 1 (with the reason on standard error) when not.
int RunChangeLineCommand();

// A second plain start: asks the running client to bring its window to the front. Returns
// the exit status, 0 when it did, 1 (with the reason on standard error) when not.
int HandOverToRunningClient(ClientCommandChannel& channel);

} // namespace kvt
