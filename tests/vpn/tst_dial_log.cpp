// The dial log: the dial programs' messages of the last dials in a small rotating file that
// only its owner can read, without the dial's password.

#include "file_contents.h"
#include "vpn/linux/dial_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kvt;
using kvt::test::readAll;

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestDialLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesOfKnownDialsAreKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/kvt-client/dial.log"));
        DialLog log(path);
        log.append(1, QStringLiteral("before the dial began")); // not a dial of ours
        log.beginDial(1, QStringLiteral("0105973456"), QStringLiteral("pa ss"));
        log.append(1, QStringLiteral("Using interface ppp0"));
        log.append(1, QStringLiteral("user demo password pa ss (debug)\r"));
        const QByteArray text = readAll(path);
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty rest
        QVERIFY(lines[0].endsWith(" --- dial 0105973456 ---"));
        QVERIFY(lines[1].endsWith(" 0105973456 Using interface ppp0"));
        QVERIFY(lines[2].endsWith(" 0105973456 user demo password ******** (debug) "));
        QVERIFY(!text.contains("before the dial"));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("state/kvt-client"))), 0700);
    }

    void theFileRotatesKeepingOneOlderFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dial.log"));
        DialLog log(path);
        log.beginDial(7, QStringLiteral("e"), QString());
        const QString line(900, QLatin1Char('x'));
        for (int i = 0; i < 700; ++i) // about 2.5 times the limit
            log.append(7, line);
        QVERIFY(QFile(path).size() <= DialLog::RotateBytes);
        QVERIFY(QFile(path + QStringLiteral(".1")).size() <= DialLog::RotateBytes);
        QVERIFY(QFile(path + QStringLiteral(".1")).size() > DialLog::RotateBytes - 2000);
        QVERIFY(!QFile::exists(path + QStringLiteral(".2")));
    }

    void theDefaultPathIsInTheStateFolder() {
        qunsetenv("KVT_DIAL_LOG");
        qputenv("XDG_STATE_HOME", "/tmp/kvt-state");
        QCOMPARE(DialLog::DefaultPath(), QStringLiteral("/tmp/kvt-state/kvt-client/dial.log"));
        qputenv("KVT_DIAL_LOG", "/tmp/other.log");
        QCOMPARE(DialLog::DefaultPath(), QStringLiteral("/tmp/other.log"));
        qunsetenv("KVT_DIAL_LOG");
        qunsetenv("XDG_STATE_HOME");
    }
};

QTEST_GUILESS_MAIN(TestDialLog)
#include "tst_dial_log.moc"
