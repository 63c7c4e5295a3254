// The channel between a running kvt-client and later starts of the program, with real
// processes of kvt-client on the other end.
#include "app/client_command_channel.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvt;

namespace {

constexpr int kWaitMs = 60000; // a loaded CI machine; every wait ends as soon as it can

struct Finished {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

} // namespace

class TestClientCommandChannel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> runtime;

    QString channelDirectory() const { return runtime->filePath(QStringLiteral("kvt")); }

    // The environment of a kvt-client started by the test: this test's runtime folder, its
    // own settings, no display.
    QProcessEnvironment clientEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), runtime->filePath("cache"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime->filePath("config"));
        environment.insert(QStringLiteral("KVT_HKCU_DIR"), runtime->filePath("hkcu"));
        environment.insert(QStringLiteral("KVT_HKLM_DIR"), runtime->filePath("hklm"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // Runs kvt-client (behind `prefix`, a program such as setpriv) and waits for its end with
    // the event loop running, so that this process can answer it meanwhile.
    Finished runClient(const QStringList& arguments, const QStringList& prefix = {}) {
        QProcess process;
        process.setProcessEnvironment(clientEnvironment());
        QStringList command = prefix;
        command << test::clientBinary() << arguments;
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(command.first(), command.mid(1));
        Finished result;
        if (!process.waitForStarted(kWaitMs))
            return result;
        if (!finished.wait(kWaitMs)) {
            process.kill();
            process.waitForFinished(kWaitMs);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    void init() {
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime->isValid());
    }
    void cleanup() { runtime.reset(); }

    void directoryFollowsTheRuntimeFolder() {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
        const QString withRuntime = ClientCommandChannel::ClientChannelDirectory();
        qunsetenv("XDG_RUNTIME_DIR");
        const QString withoutRuntime = ClientCommandChannel::ClientChannelDirectory();
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(withRuntime, QStringLiteral("/run/user/4242/kvt"));
        QVERIFY(withoutRuntime.endsWith(QStringLiteral("/kvt")));
        QVERIFY(!withoutRuntime.startsWith(QStringLiteral("/run/user/4242")));
    }

    void oneClaimAtATime() {
        auto first = std::make_unique<ClientCommandChannel>(channelDirectory());
        QCOMPARE(first->claim(), ClientCommandChannel::Claim::Claimed);
        // Only the user can enter the folder and use the socket.
        QCOMPARE(QFileInfo(channelDirectory()).permissions() & 0x0077, QFile::Permissions());
        struct stat socketStat {};
        QCOMPARE(::stat(QFile::encodeName(first->socketPath()).constData(), &socketStat), 0);
        QVERIFY(S_ISSOCK(socketStat.st_mode));
        QCOMPARE(socketStat.st_mode & 0077, 0u);

        ClientCommandChannel second(channelDirectory());
        QCOMPARE(second.claim(), ClientCommandChannel::Claim::HeldByAnother);
        first.reset();
        QVERIFY(!QFile::exists(second.socketPath()));
        QCOMPARE(second.claim(), ClientCommandChannel::Claim::Claimed);
    }

    void unavailableFolder() {
        QFile blocker(runtime->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ClientCommandChannel channel(blocker.fileName() + QStringLiteral("/kvt"));
        QCOMPARE(channel.claim(), ClientCommandChannel::Claim::Unavailable);
        QVERIFY(!channel.errorString().isEmpty());
    }

    void commandsReachTheRunningClient_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("raise");
        QTest::newRow("kvt-client --change-line") << QStringList{"--change-line"} << false;
        QTest::newRow("kvt-client --change-line, other options")
            << QStringList{"--main-node", "127.0.0.1:9", "--change-line"} << false;
        QTest::newRow("second plain start") << QStringList{} << true;
        QTest::newRow("second start with options")
            << QStringList{"--main-node", "127.0.0.1:9"} << true;
    }
    void commandsReachTheRunningClient() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, raise);
        ClientCommandChannel running(channelDirectory());
        QCOMPARE(running.claim(), ClientCommandChannel::Claim::Claimed);
        QSignalSpy raised(&running, &ClientCommandChannel::raiseRequested);
        QSignalSpy changeLine(&running, &ClientCommandChannel::changeLineRequested);
        const Finished run = runClient(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(raised.size(), raise ? 1 : 0);
        QCOMPARE(changeLine.size(), raise ? 0 : 1);
    }

    void noClientRunning() {
        const Finished run = runClient({QStringLiteral("--change-line")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(QStringLiteral("no kvt-client of this user runs")),
                 qPrintable(run.standardError));
    }

    void helpListsTheOption() {
        const Finished run = runClient({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.standardOutput.contains(QStringLiteral("--change-line")),
                 qPrintable(run.standardOutput));
    }

    void unknownOrOverlongCommands() {
        ClientCommandChannel running(channelDirectory());
        QCOMPARE(running.claim(), ClientCommandChannel::Claim::Claimed);
        QSignalSpy raised(&running, &ClientCommandChannel::raiseRequested);
        QSignalSpy changeLine(&running, &ClientCommandChannel::changeLineRequested);

        QLocalSocket unknown;
        unknown.connectToServer(running.socketPath());
        QVERIFY(unknown.waitForConnected(kWaitMs));
        unknown.write("RAISE\n");
        QTRY_VERIFY_WITH_TIMEOUT(unknown.canReadLine(), kWaitMs);
        QCOMPARE(unknown.readLine().trimmed(), QByteArray("unknown"));

        QLocalSocket overlong;
        QSignalSpy dropped(&overlong, &QLocalSocket::disconnected);
        overlong.connectToServer(running.socketPath());
        QVERIFY(overlong.waitForConnected(kWaitMs));
        overlong.write(QByteArray(4096, 'x'));
        QVERIFY(dropped.wait(kWaitMs));

        QCOMPARE(raised.size(), 0);
        QCOMPARE(changeLine.size(), 0);
    }

    void anotherUserCannotReachIt_data() {
        QTest::addColumn<bool>("openedToEveryone");
        QTest::newRow("the user's own folder") << false;
        // As if someone loosened the permissions: the peer's user id still counts.
        QTest::newRow("folder and socket opened to everyone") << true;
    }
    void anotherUserCannotReachIt() {
        QFETCH(bool, openedToEveryone);
        if (geteuid() != 0)
            QSKIP("needs root to run the requester as another user");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("setpriv is not installed (Debian package util-linux)");
        // The requester must be able to run the program from the build tree.
        for (QFileInfo step(test::clientBinary()); step.filePath() != QLatin1String("/");
             step = QFileInfo(step.path()))
            if (!(QFile::permissions(step.filePath()) & QFile::ExeOther))
                QSKIP(qPrintable(QStringLiteral("other users cannot run %1 (%2)")
                                     .arg(test::clientBinary(), step.filePath())));

        ClientCommandChannel running(channelDirectory());
        QCOMPARE(running.claim(), ClientCommandChannel::Claim::Claimed);
        if (openedToEveryone) {
            const auto everyone = QFile::Permissions(0x7777);
            QVERIFY(QFile::setPermissions(runtime->path(), everyone));
            QVERIFY(QFile::setPermissions(channelDirectory(), everyone));
            QVERIFY(QFile::setPermissions(running.socketPath(), everyone));
            QVERIFY(QFile::setPermissions(running.lockPath(), QFile::Permissions(0x6444)));
        }
        QSignalSpy raised(&running, &ClientCommandChannel::raiseRequested);
        QSignalSpy changeLine(&running, &ClientCommandChannel::changeLineRequested);
        const Finished run =
            runClient({QStringLiteral("--change-line")},
                      {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups")});
        QCOMPARE(run.exitCode, 1);
        if (openedToEveryone)
            QVERIFY2(run.standardError.contains(QStringLiteral("belongs to another user")),
                     qPrintable(run.standardError));
        QCOMPARE(raised.size(), 0);
        QCOMPARE(changeLine.size(), 0);
    }

    void realRunningClient() {
        // A real client at its login window (no backend needed to show it).
        QProcess first;
        first.setProcessEnvironment(clientEnvironment());
        first.start(test::clientBinary(), {});
        QVERIFY(first.waitForStarted(kWaitMs));
        const QString socket = channelDirectory() + QStringLiteral("/client.sock");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), kWaitMs);

        // A second start hands over and ends without a login of its own; the command
        // reaches the first client, which keeps running.
        QCOMPARE(runClient({}).exitCode, 0);
        QCOMPARE(runClient({QStringLiteral("--change-line")}).exitCode, 0);
        QCOMPARE(first.state(), QProcess::Running);

        // Killed, the client leaves its socket file behind but not its lock: nobody answers
        // for it, and the next start takes over.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(kWaitMs));
        QVERIFY(QFile::exists(socket));
        const Finished orphan = runClient({QStringLiteral("--change-line")});
        QCOMPARE(orphan.exitCode, 1);
        QVERIFY2(orphan.standardError.contains(QStringLiteral("no kvt-client of this user runs")),
                 qPrintable(orphan.standardError));
        ClientCommandChannel next(channelDirectory());
        QCOMPARE(next.claim(), ClientCommandChannel::Claim::Claimed);
        QSignalSpy changeLine(&next, &ClientCommandChannel::changeLineRequested);
        QCOMPARE(runClient({QStringLiteral("--change-line")}).exitCode, 0);
        QCOMPARE(changeLine.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestClientCommandChannel)
#include "tst_client_command_channel.moc"
