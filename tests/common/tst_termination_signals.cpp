// SIGTERM, SIGINT and SIGHUP reach the event loop as a signal of TerminationSignals; the same
// signal a second time ends the process the default way.

#include "common/linux/termination_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kvt;

class TestTerminationSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalsReachTheEventLoop_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalsReachTheEventLoop() {
        QFETCH(int, signalNumber);
        TerminationSignals watcher;
        QSignalSpy received(&watcher, &TerminationSignals::received);
        ::raise(signalNumber);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toInt(), signalNumber);
    }

    // A close sequence that hangs does not keep the process alive against a second signal.
    void aSecondSignalEndsTheProcess() {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            TerminationSignals watcher;
            ::raise(SIGTERM); // caught
            ::raise(SIGTERM); // the default: the process ends here
            _exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
    }

    void theOldHandlersComeBack() {
        struct sigaction before {};
        ::sigaction(SIGTERM, nullptr, &before);
        {
            TerminationSignals watcher;
            struct sigaction during {};
            ::sigaction(SIGTERM, nullptr, &during);
            QVERIFY(during.sa_handler != before.sa_handler);
        }
        struct sigaction after {};
        ::sigaction(SIGTERM, nullptr, &after);
        QVERIFY(after.sa_handler == before.sa_handler);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
