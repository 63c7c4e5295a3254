// The status report of a connection dialled with an account of the service: its fields and
// their order, how each answer is judged, the ticks that send nothing, and the online limit of
// the reference backend seen from the client, with the connection over the stand-in pppd.

#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "rotation/status_report.h"
#include "scoped_variable.h"
#include "sqlite_db.h"
#include "vpn/status_panel.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace kvt;
using namespace kvt::test;

namespace {

const QByteArray ReportPath = "/sysadmin/useradmin/statuscheckkvt802.php";
const QByteArray Token = "9f1e7c04ab36d25e8c17f0b94e6a3d21";
const QString PublicAddress = QStringLiteral("192.0.2.44");
const QString RefusalZh =
    QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开");
const QString RefusalEn =
    QStringLiteral("Your account has been beyond the online computer connection number, please "
                   "check the previous connection is disconnected");

} // namespace

class TestStatusReport : public ConnectionTest {
    Q_OBJECT

    StatusReport* report() { return engines->statusReport(); }

    QList<RecordedRequest> reports() const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : recorder->requests())
            if (r.path == ReportPath)
                found << r;
        return found;
    }

    // Interface statistics of the stand-in's ppp0, as the traffic meter reads them.
    void writeTraffic(const char* sent, const char* received) {
        const QString stats = config.sysfsNetRoot + QStringLiteral("/ppp0/statistics");
        QVERIFY(QDir().mkpath(stats));
        for (const auto& [file, value] : {std::pair{"/tx_bytes", sent}, {"/rx_bytes", received}}) {
            QFile f(stats + QLatin1String(file));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(value);
        }
    }

    // Connects the pool line (the backend supplies the dial account) and runs the monitor's
    // connected block, which starts the report.
    void connectPoolLine() {
        Session().ClientAddress = PublicAddress;
        connectUp(QStringLiteral("pool"));
        QCOMPARE(vpn->OwnAccountDial, 0);
        vpn->dialupstatusTimer();
        QCOMPARE(VpnConnected, 1);
        QVERIFY(report()->statuscheck.isActive());
    }

    // The reports go to the recording server from here on.
    void reportToRecorder(const CannedAnswer& answer) {
        Session().BackendHost = recorder->hostPort();
        recorder->setAnswer(ReportPath, answer);
        recorder->clearRequests();
    }

    void verifyStillConnected(RasHandle handle) {
        QCOMPARE(VpnConnected, 1);
        QCOMPARE(vpn->DialHandle, handle);
        QVERIFY(ras->dialer().isRunning(handle));
        QVERIFY(report()->statuscheck.isActive());
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    void verifyEndedByRefusal(RasHandle handle, const QString& status, const QString& message) {
        QVERIFY(!ras->dialer().isRunning(handle));
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        verifyIdleControls();
        QVERIFY(!report()->statuscheck.isActive());
        QVERIFY(!engines->accountChecks.datecheck.isActive());
        QCOMPARE(engines->panel.statuslabel(), status);
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages.first().text, message);
        QCOMPARE(fresh->prompts.messages.first().icon, UserPrompts::Icon::None);
    }

private Q_SLOTS:
    // The eight fields in their order, to the one script of every language; "onlinetime"
    // counts from the dial's start, so it grows by the period between two reports.
    void fieldsAndOrder() {
        UiLanguage = 2; // the script has no language variants
        writeTraffic("123456", "9876543");
        connectPoolLine();
        reportToRecorder(CannedAnswer::text(Token));
        const RasHandle handle = vpn->DialHandle;
        const QByteArray uniqueId = vpn->DialUniqueId.toLatin1();
        // The dial's time (2025-01-05 9:07:03.456) and eight random digits.
        QVERIFY(QRegularExpression(QStringLiteral("^20250105973456[0-9]{8}$"))
                    .match(QString::fromLatin1(uniqueId))
                    .hasMatch());

        clock = clock.addMSecs(218000);
        report()->statuscheckTimer();
        writeTraffic("223456", "19876543");
        clock = clock.addMSecs(218000);
        report()->statuscheckTimer();

        const QList<RecordedRequest> sent = reports();
        QCOMPARE(sent.size(), 2);
        const QByteArray common = "serverip=127.0.0.14&userpeerip=192.0.2.44"
                                  "&clientip=10.100.0.10&uniqueid=" +
                                  uniqueId + "&username=demo";
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].body, common + "&xmitdata=123456&recvdata=9876543&onlinetime=218000");
        QCOMPARE(sent[1].body, common + "&xmitdata=223456&recvdata=19876543&onlinetime=436000");
        verifyStillConnected(handle);
    }

    void answers_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ends");
        QTest::newRow("token") << 1 << 200 << Token << false;
        QTest::newRow("token, line break after it") << 1 << 200 << Token + "\n" << true;
        QTest::newRow("token, in English") << 2 << 200 << Token + "\r\n" << true;
        QTest::newRow("token, in traditional Chinese") << 3 << 200 << Token + " " << true;
        QTest::newRow("token in capitals") << 1 << 200 << Token.toUpper() << true;
        QTest::newRow("empty body") << 1 << 200 << QByteArray() << true;
        QTest::newRow("refusal of the backend") << 1 << 200 << QByteArray("overlimit") << true;
        // A post that failed is not an answer: the connection stays, nothing is shown.
        QTest::newRow("HTTP error") << 1 << 500 << Token << false;
        QTest::newRow("HTTP error, empty body") << 2 << 503 << QByteArray() << false;
    }
    void answers() {
        QFETCH(int, language);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ends);
        UiLanguage = language;
        connectPoolLine();
        CannedAnswer answer = CannedAnswer::text(body);
        answer.status = status;
        reportToRecorder(answer);
        const RasHandle handle = vpn->DialHandle;
        const QString before = engines->panel.statuslabel();

        report()->statuscheckTimer();
        QCOMPARE(reports().size(), 1);
        if (!ends) {
            verifyStillConnected(handle);
            QCOMPARE(engines->panel.statuslabel(), before);
            return;
        }
        const QString statusText = language == 2   ? QStringLiteral("Disconnected")
                                   : language == 3 ? ToTraditional(QStringLiteral("已经断开"))
                                                   : QStringLiteral("已经断开");
        const QString message = language == 2   ? RefusalEn
                                : language == 3 ? ToTraditional(RefusalZh)
                                                : RefusalZh;
        verifyEndedByRefusal(handle, statusText, message);
        QVERIFY(!vpn->autodialstatus.isActive());
    }

    void backendUnreachable() {
        connectPoolLine();
        RefusingPort closed;
        Session().BackendHost = closed.hostPort();
        Session().AlternateHost = recorder->hostPort(); // the report has no failover
        recorder->clearRequests();
        const RasHandle handle = vpn->DialHandle;
        report()->statuscheckTimer();
        QVERIFY(recorder->requests().isEmpty());
        verifyStillConnected(handle);
        QCOMPARE(Session().BackendHost, closed.hostPort());
    }

    void stateOtherThanConnected_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("dialling") << "dialling";
        QTest::newRow("link dropped") << "dropped";
        QTest::newRow("no connection") << "none";
    }
    // Nothing is sent and the timer keeps running: the next tick tries again.
    void stateOtherThanConnected() {
        QFETCH(QString, state);
        if (state == u"dialling") {
            qputenv("KVT_STANDIN_SCENARIO", "undecided");
            selectLine(QStringLiteral("pool"));
            vpn->btn_connClick();
            QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                      WaitMs);
            report()->statuscheck.start();
        } else {
            connectPoolLine();
            const RasHandle handle = vpn->DialHandle;
            if (state == u"dropped") {
                ::kill(pid_t(ras->dialer().processId(handle)), SIGUSR1);
                QTRY_VERIFY_WITH_TIMEOUT(!ras->dialer().isRunning(handle), WaitMs);
            } else {
                vpn->DialHandle = 0; // reads as "no known state"
            }
        }
        reportToRecorder(CannedAnswer::text("overlimit"));
        report()->statuscheckTimer();
        QVERIFY(reports().isEmpty());
        QVERIFY(report()->statuscheck.isActive());
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    void serverAddressFromTheEntry_data() {
        QTest::addColumn<bool>("entryKept");
        QTest::addColumn<QByteArray>("serverip");
        // Until the monitor deletes the entry, the entry's server address is the one reported.
        QTest::newRow("entry readable") << true << QByteArray("127.0.0.14");
        // Afterwards the address stays what it was.
        QTest::newRow("entry deleted") << false << QByteArray("198.51.100.1");
    }
    void serverAddressFromTheEntry() {
        QFETCH(bool, entryKept);
        QFETCH(QByteArray, serverip);
        Session().ClientAddress = PublicAddress;
        connectUp(QStringLiteral("pool"));
        if (!entryKept) {
            vpn->dialupstatusTimer();
            QVERIFY(entries().isEmpty());
        }
        reportToRecorder(CannedAnswer::text(Token));
        vpn->DialServerAddress = QStringLiteral("198.51.100.1");
        report()->statuscheckTimer();
        QCOMPARE(reports().size(), 1);
        QVERIFY(reports().first().body.startsWith("serverip=" + serverip + "&"));
        QCOMPARE(vpn->DialServerAddress, QString::fromLatin1(serverip));
    }

    // A refusal that arrives after its connection was already ended (here by the user, whose
    // click is handled while the post waits or right after it) ends nothing and shows
    // nothing: the connection it was about is gone.
    void refusalForAConnectionAlreadyEnded() {
        connectPoolLine();
        reportToRecorder(CannedAnswer::text("overlimit"));
        QTimer::singleShot(0, vpn, [this] { vpn->btn_disconnClick(); });
        report()->statuscheckTimer();
        QCOMPARE(reports().size(), 1);
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        QCOMPARE(engines->panel.statuslabel(), QStringLiteral("连接已经断开"));
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    // The first report of a connection is sent one period after it came up, by the timer
    // itself; a test setting shortens the period. A connection with the user's own account
    // never starts the timer.
    void timerReportsEveryPeriod_data() {
        QTest::addColumn<QString>("lineName");
        QTest::newRow("backend's account") << "pool";
        QTest::newRow("own account") << "own";
    }
    void timerReportsEveryPeriod() {
        QFETCH(QString, lineName);
        const ScopedVariable shortPeriod("KVT_TEST_STATUSCHECK_MS", "100");
        makeEngine();
        QCOMPARE(report()->statuscheck.interval(), 100);
        Session().ClientAddress = PublicAddress;
        connectUp(lineName);
        vpn->dialupstatusTimer();
        reportToRecorder(CannedAnswer::text(Token));
        if (lineName == u"own") {
            QCOMPARE(vpn->OwnAccountDial, 1);
            QVERIFY(!report()->statuscheck.isActive());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(reports().size() >= 2, WaitMs);
        QCOMPARE(VpnConnected, 1);
    }

    void testPeriodSetting_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("statuscheck");
        QTest::addColumn<int>("datecheck");
        QTest::addColumn<int>("vercheck");
        QTest::addColumn<int>("warnings");
        QTest::newRow("not set") << QByteArray() << 218000 << 900000 << 15000 << 0;
        QTest::newRow("shortened") << QByteArray("250") << 250 << 250 << 250 << 0;
        QTest::newRow("zero") << QByteArray("0") << 218000 << 900000 << 15000 << 3;
        QTest::newRow("not a number") << QByteArray("1s") << 218000 << 900000 << 15000 << 3;
        QTest::newRow("longer than the product's")
            << QByteArray("218001") << 218000 << 218001 << 15000 << 2;
    }
    // The product's periods stay as they are unless the test setting of a timer is set to a
    // shorter one.
    void testPeriodSetting() {
        QFETCH(QByteArray, value);
        QFETCH(int, statuscheck);
        QFETCH(int, datecheck);
        QFETCH(int, vercheck);
        QFETCH(int, warnings);
        std::vector<std::unique_ptr<ScopedVariable>> variables;
        if (!value.isEmpty())
            for (const char* name :
                 {"KVT_TEST_STATUSCHECK_MS", "KVT_TEST_DATECHECK_MS", "KVT_TEST_VERCHECK_MS"})
                variables.push_back(std::make_unique<ScopedVariable>(name, value));
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ignored")));
        makeEngine();
        QCOMPARE(report()->statuscheck.interval(), statuscheck);
        QCOMPARE(engines->accountChecks.datecheck.interval(), datecheck);
        QCOMPARE(engines->accountChecks.vercheck.interval(), vercheck);
    }

    void placesOfTheReferenceBackend_data() {
        QTest::addColumn<QString>("heldBy");
        QTest::addColumn<bool>("ends");
        QTest::newRow("free place") << "" << false;
        // A line change or redial of this computer: the earlier dial's session still holds
        // the place, and the new one takes it over.
        QTest::newRow("this computer's earlier dial") << PublicAddress << false;
        QTest::newRow("another computer") << "198.51.100.7" << true;
    }
    // The reference backend (demo: one computer) answers the client's own report.
    void placesOfTheReferenceBackend() {
        QFETCH(QString, heldBy);
        QFETCH(bool, ends);
        {
            server::SqliteDb db(backend->databasePath().toStdString());
            server::SqliteStatement(db, "DELETE FROM online_sessions").run();
        }
        if (!heldBy.isEmpty()) {
            const RawAnswer held = httpPost(backend->mainPort(), ReportPath,
                                            formBody({{"serverip", "127.0.0.14"},
                                                      {"userpeerip", heldBy.toLatin1()},
                                                      {"clientip", "10.100.0.9"},
                                                      {"uniqueid", "2025010590000012345678"},
                                                      {"username", "demo"},
                                                      {"xmitdata", "1"},
                                                      {"recvdata", "1"},
                                                      {"onlinetime", "218000"}}));
            QCOMPARE(held.body, Token);
        }
        connectPoolLine();
        const RasHandle handle = vpn->DialHandle;
        report()->statuscheckTimer();
        if (ends)
            verifyEndedByRefusal(handle, QStringLiteral("已经断开"), RefusalZh);
        else
            verifyStillConnected(handle);
    }
};

QTEST_GUILESS_MAIN(TestStatusReport)
#include "tst_status_report.moc"
