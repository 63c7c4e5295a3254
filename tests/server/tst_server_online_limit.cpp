// The status report and the online limit: what a report records, which reports hold one of
// their account's places, how a place frees itself or passes to a new dial of the same
// computer, and that racing reports are decided one at a time, over real HTTP on loopback and
// on the store with times of the test's choosing.

#include "reference_server.h"
#include "service_store.h"
#include "sqlite_db.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

using namespace kvt::server;
using kvt::test::formBody;
using kvt::test::httpGet;
using kvt::test::httpPost;
using kvt::test::InProcessServer;
using kvt::test::postAtOnce;
using kvt::test::RawAnswer;

namespace {

const QByteArray Script = "/sysadmin/useradmin/statuscheckkvt802.php";
const QByteArray Acknowledged = "9f1e7c04ab36d25e8c17f0b94e6a3d21";

// Public addresses of computers as the main node saw them at login.
const QByteArray ComputerA = "192.0.2.44";
const QByteArray ComputerB = "198.51.100.7";
const QByteArray ComputerC = "203.0.113.90";

// The eight fields in the order the client sends them.
QByteArray report(const QByteArray& user, const QByteArray& uniqueId,
                  const QByteArray& onlineTime = "218004", const QByteArray& clientIp = "10.8.0.6",
                  const QByteArray& userPeerIp = ComputerA) {
    return formBody({{"serverip", "127.0.0.11"},
                     {"userpeerip", userPeerIp},
                     {"clientip", clientIp},
                     {"uniqueid", uniqueId},
                     {"username", user},
                     {"xmitdata", "123456"},
                     {"recvdata", "9876543210"},
                     {"onlinetime", onlineTime}});
}

// A report of session `uniqueId` from the computer with public address `userPeerIp`.
QByteArray reportFrom(const QByteArray& userPeerIp, const QByteArray& user,
                      const QByteArray& uniqueId) {
    return report(user, uniqueId, "218004", "10.8.0.6", userPeerIp);
}

StatusReport storeReport(const std::string& user, const std::string& uniqueId,
                         const std::string& userPeerIp = ComputerA.toStdString()) {
    return {"127.0.0.11", userPeerIp, "10.8.0.6", uniqueId, user, 1, 2, 3};
}

int acknowledged(const QList<RawAnswer>& answers) {
    int count = 0;
    for (const RawAnswer& answer : answers)
        count += answer.body == Acknowledged ? 1 : 0;
    return count;
}

} // namespace

class TestServerOnlineLimit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportIsRecordedAndAcknowledged() {
        InProcessServer server;
        const RawAnswer first = httpPost(server.mainPort(), Script, report("demo", "A1"));
        QVERIFY(first.ok);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(first.body, Acknowledged);

        // The next report of the same dial is the same session, also without a tunnel address.
        QCOMPARE(httpPost(server.fallbackPort(), Script, report("demo", "A1", "436009", "")).body,
                 Acknowledged);
        const std::vector<OnlineSession> sessions = server.store().sessionsOf("demo");
        QCOMPARE(sessions.size(), std::size_t(1));
        const OnlineSession& session = sessions.front();
        QCOMPARE(session.lastReport.serverIp, "127.0.0.11");
        QCOMPARE(session.lastReport.userPeerIp, "192.0.2.44");
        QCOMPARE(session.lastReport.clientIp, "");
        QCOMPARE(session.lastReport.uniqueId, "A1");
        QCOMPARE(session.lastReport.userName, "demo");
        QCOMPARE(session.lastReport.xmitBytes, 123456);
        QCOMPARE(session.lastReport.recvBytes, 9876543210LL);
        QCOMPARE(session.lastReport.onlineMs, 436009);
        QCOMPARE(session.reports, 2);
        QVERIFY(session.accepted);
        QVERIFY(session.firstReportMs <= session.lastReportMs);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(session.lastReportMs <= now && session.lastReportMs > now - 600000);
    }

    // demo has a limit of 1, shared of 2: a place held stays held, a session beyond the limit
    // is refused, and a refused session is recorded without holding a place.
    void limitPerAccount() {
        InProcessServer server;
        const int port = server.mainPort();
        QCOMPARE(httpPost(port, Script, report("demo", "A1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "demo", "B1")).body, "overlimit");
        QCOMPARE(httpPost(port, Script, report("demo", "A1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "demo", "B1")).body, "overlimit");
        const std::vector<OnlineSession> sessions = server.store().sessionsOf("demo");
        QCOMPARE(sessions.size(), std::size_t(2));
        QVERIFY(sessions[0].accepted);
        QVERIFY(!sessions[1].accepted);
        QCOMPARE(sessions[1].reports, 2);

        QCOMPARE(httpPost(port, Script, report("shared", "S1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "shared", "S2")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerC, "shared", "S3")).body, "overlimit");
        QCOMPARE(httpPost(port, Script, report("shared", "S1")).body, Acknowledged);

        // Limits are per account: demo's sessions do not count for shared.
        QVERIFY(server.store().setOnlineLimit("useup", 0));
        QCOMPARE(httpPost(port, Script, report("useup", "U1")).body, "overlimit");
    }

    // The place of a session that ended frees itself once the session has not reported for
    // the online window. The test moves the recorded report times back instead of waiting.
    void sessionAgesOut() {
        InProcessServer server;
        const int port = server.mainPort();
        QCOMPARE(httpPost(port, Script, report("demo", "A1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "demo", "B1")).body, "overlimit");
        {
            SqliteDb db(server.databasePath().toStdString());
            // Still within the default window of 480 s: the place stays taken.
            SqliteStatement(db, "UPDATE online_sessions SET last_report_ms = last_report_ms - "
                                "470000")
                .run();
        }
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "demo", "B1")).body, "overlimit");
        {
            SqliteDb db(server.databasePath().toStdString());
            SqliteStatement(db, "UPDATE online_sessions SET last_report_ms = last_report_ms - "
                                "20000 WHERE unique_id = 'A1'")
                .run();
        }
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "demo", "B1")).body, Acknowledged);
        // A1 comes back after its place was taken: refused like any other newcomer.
        QCOMPARE(httpPost(port, Script, report("demo", "A1")).body, "overlimit");
    }

    // The same rules on the store, at exact times.
    void ageingAtExactTimes() {
        QTemporaryDir dir;
        ServiceStore store(dir.filePath(QStringLiteral("kvt.db")).toStdString());
        const std::int64_t window = 480000;
        const std::int64_t t0 = 1'700'000'000'000;
        QCOMPARE(store.reportStatus(storeReport("demo", "A"), t0, window), ReportVerdict::Accepted);
        QCOMPARE(
            store.reportStatus(storeReport("demo", "B", ComputerB.toStdString()), t0 + 1, window),
            ReportVerdict::OverLimit);
        QCOMPARE(store.reportStatus(storeReport("demo", "A"), t0 + 218000, window),
                 ReportVerdict::Accepted);
        // One lost report: 436 s between two reports still keeps the place.
        QCOMPARE(store.reportStatus(storeReport("demo", "A"), t0 + 654000, window),
                 ReportVerdict::Accepted);
        QCOMPARE(store.reportStatus(storeReport("demo", "B", ComputerB.toStdString()),
                                    t0 + 654000 + window, window),
                 ReportVerdict::OverLimit);
        QCOMPARE(store.reportStatus(storeReport("demo", "B", ComputerB.toStdString()),
                                    t0 + 654000 + window + 1, window),
                 ReportVerdict::Accepted);
        QCOMPARE(store.reportStatus(storeReport("demo", "A"), t0 + 654000 + window + 2, window),
                 ReportVerdict::OverLimit);

        // A lower limit set while two sessions are online leaves them their places; a third
        // is refused, and so is a session that comes back after its place aged out.
        const std::int64_t t1 = t0 + 10'000'000;
        QCOMPARE(store.reportStatus(storeReport("shared", "S1"), t1, window),
                 ReportVerdict::Accepted);
        QCOMPARE(
            store.reportStatus(storeReport("shared", "S2", ComputerB.toStdString()), t1, window),
            ReportVerdict::Accepted);
        QVERIFY(store.setOnlineLimit("shared", 1));
        QCOMPARE(store.reportStatus(storeReport("shared", "S2", ComputerB.toStdString()), t1 + 1000,
                                    window),
                 ReportVerdict::Accepted);
        QCOMPARE(store.reportStatus(storeReport("shared", "S3", ComputerC.toStdString()), t1 + 1000,
                                    window),
                 ReportVerdict::OverLimit);
        QCOMPARE(store.reportStatus(storeReport("shared", "S1"), t1 + 1000 + window, window),
                 ReportVerdict::OverLimit);

        // Sessions not heard of for 30 days are forgotten.
        const std::int64_t later = t1 + 31LL * 24 * 3600 * 1000;
        QCOMPARE(store.reportStatus(storeReport("demo", "C"), later, window),
                 ReportVerdict::Accepted);
        QCOMPARE(store.sessionsOf("demo").size(), std::size_t(1));
        QVERIFY(store.sessionsOf("shared").empty());
    }

    // The window is a server option; a short one lets a new session in once the old one
    // has been silent that long (waiting longer than the window only makes that surer).
    void windowIsAnOption() {
        ServerConfig config;
        config.onlineWindowSeconds = 1;
        InProcessServer server(config);
        QCOMPARE(httpPost(server.mainPort(), Script, report("demo", "A1")).body, Acknowledged);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        QCOMPARE(httpPost(server.mainPort(), Script, reportFrom(ComputerB, "demo", "B1")).body,
                 Acknowledged);
    }

    void racingReports_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<int>("places");
        QTest::addColumn<bool>("twoServers");
        QTest::newRow("last place, one server") << QByteArray("demo") << 1 << false;
        QTest::newRow("last place, two servers on one file") << QByteArray("demo") << 1 << true;
        QTest::newRow("two places, two servers") << QByteArray("shared") << 2 << true;
    }
    // Reports of different computers posted at the same moment: exactly as many are accepted
    // as the account has places, also when two server processes share the database file
    // (two connections: only the write transaction orders them).
    void racingReports() {
        QFETCH(QByteArray, user);
        QFETCH(int, places);
        QFETCH(bool, twoServers);
        InProcessServer first;
        std::unique_ptr<InProcessServer> second;
        QList<int> ports{first.mainPort(), first.fallbackPort()};
        if (twoServers) {
            ServerConfig config;
            config.databasePath = first.databasePath().toStdString();
            second = std::make_unique<InProcessServer>(config);
            ports = {first.mainPort(), second->mainPort()};
        }
        QList<QByteArray> bodies;
        for (int i = 0; i < 8; ++i)
            bodies << reportFrom("198.18.0." + QByteArray::number(i + 1), user,
                                 "R" + QByteArray::number(i));
        const QList<RawAnswer> answers = postAtOnce(ports, Script, bodies);
        for (const RawAnswer& answer : answers) {
            QCOMPARE(answer.status, 200);
            QVERIFY2(answer.body == Acknowledged || answer.body == "overlimit",
                     answer.body.constData());
        }
        QCOMPARE(acknowledged(answers), places);
        int holding = 0;
        for (const OnlineSession& session : first.store().sessionsOf(user.toStdString()))
            holding += session.accepted ? 1 : 0;
        QCOMPARE(holding, places);
    }

    // A line change or a redial dials with a new unique id while the computer's earlier
    // session still holds its place: the new session takes that place over at once, on any
    // limit, and another computer still finds no place.
    void sameComputerTakesItsPlaceOver() {
        InProcessServer server;
        const int port = server.mainPort();
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerA, "demo", "A1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerA, "demo", "A2")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "demo", "B1")).body, "overlimit");
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerA, "demo", "A3")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerA, "demo", "A3")).body, Acknowledged);
        QStringList holders;
        for (const OnlineSession& session : server.store().sessionsOf("demo"))
            if (session.accepted)
                holders << QString::fromStdString(session.lastReport.uniqueId);
        QCOMPARE(holders, QStringList{QStringLiteral("A3")});

        // With two places, a line change does not take the second one: it stays free for
        // another computer.
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerA, "shared", "S1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerA, "shared", "S2")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerB, "shared", "T1")).body, Acknowledged);
        QCOMPARE(httpPost(port, Script, reportFrom(ComputerC, "shared", "U1")).body, "overlimit");
    }

    void sameComputerRule_data() {
        QTest::addColumn<QByteArray>("firstPeer");
        QTest::addColumn<QByteArray>("secondPeer");
        QTest::addColumn<QByteArray>("secondUser");
        QTest::addColumn<qint64>("secondAfterMs");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("demoHolders");
        const qint64 window = 480000;
        const QStringList first{QStringLiteral("A1")};
        const QStringList second{QStringLiteral("A2")};
        QTest::newRow("same computer")
            << ComputerA << ComputerA << QByteArray("demo") << qint64(40000) << true << second;
        QTest::newRow("same computer, at the window's end")
            << ComputerA << ComputerA << QByteArray("demo") << window << true << second;
        QTest::newRow("other computer")
            << ComputerA << ComputerB << QByteArray("demo") << qint64(40000) << false << first;
        // No public address is known: nothing to match.
        QTest::newRow("empty addresses") << QByteArray() << QByteArray() << QByteArray("demo")
                                         << qint64(40000) << false << first;
        // Another account's session never takes this account's place.
        QTest::newRow("same computer, other account")
            << ComputerA << ComputerA << QByteArray("soon") << qint64(40000) << true << first;
    }
    // On the store at exact times: session A1 of `demo` (limit 1) holds the place, then a new
    // session A2 reports.
    void sameComputerRule() {
        QFETCH(QByteArray, firstPeer);
        QFETCH(QByteArray, secondPeer);
        QFETCH(QByteArray, secondUser);
        QFETCH(qint64, secondAfterMs);
        QFETCH(bool, accepted);
        QFETCH(QStringList, demoHolders);
        QTemporaryDir dir;
        ServiceStore store(dir.filePath(QStringLiteral("kvt.db")).toStdString());
        const std::int64_t window = 480000;
        const std::int64_t t0 = 1'700'000'000'000;
        QCOMPARE(store.reportStatus(storeReport("demo", "A1", firstPeer.toStdString()), t0, window),
                 ReportVerdict::Accepted);
        QCOMPARE(store.reportStatus(
                     storeReport(secondUser.toStdString(), "A2", secondPeer.toStdString()),
                     t0 + secondAfterMs, window),
                 accepted ? ReportVerdict::Accepted : ReportVerdict::OverLimit);
        QStringList holders;
        for (const OnlineSession& session : store.sessionsOf("demo"))
            if (session.accepted)
                holders << QString::fromStdString(session.lastReport.uniqueId);
        QCOMPARE(holders, demoHolders);
    }

    // Two computers behind one public address look like one computer: each report takes the
    // place back from the other, so both stay online on one place.
    void computersBehindOneAddressShareAPlace() {
        QTemporaryDir dir;
        ServiceStore store(dir.filePath(QStringLiteral("kvt.db")).toStdString());
        const std::int64_t window = 480000;
        std::int64_t t = 1'700'000'000'000;
        for (int round = 0; round < 3; ++round, t += 218000) {
            QCOMPARE(store.reportStatus(storeReport("demo", "N1"), t, window),
                     ReportVerdict::Accepted);
            QCOMPARE(store.reportStatus(storeReport("demo", "N2"), t + 100000, window),
                     ReportVerdict::Accepted);
        }
        int holding = 0;
        for (const OnlineSession& session : store.sessionsOf("demo"))
            holding += session.accepted ? 1 : 0;
        QCOMPARE(holding, 1);
        QCOMPARE(store.reportStatus(storeReport("demo", "B1", ComputerB.toStdString()), t, window),
                 ReportVerdict::OverLimit);
    }

    // After a limit was lowered below the places still held, a line change competes like any
    // new session: the lowered limit is not undone through take-overs.
    void loweredLimitIsNotOutlivedByLineChanges() {
        QTemporaryDir dir;
        ServiceStore store(dir.filePath(QStringLiteral("kvt.db")).toStdString());
        const std::int64_t window = 480000;
        const std::int64_t t0 = 1'700'000'000'000;
        QCOMPARE(store.reportStatus(storeReport("shared", "S1"), t0, window),
                 ReportVerdict::Accepted);
        QCOMPARE(
            store.reportStatus(storeReport("shared", "T1", ComputerB.toStdString()), t0, window),
            ReportVerdict::Accepted);
        QVERIFY(store.setOnlineLimit("shared", 1));
        QCOMPARE(store.reportStatus(storeReport("shared", "S2"), t0 + 40000, window),
                 ReportVerdict::OverLimit);
        // S1 keeps the place it holds.
        QCOMPARE(store.reportStatus(storeReport("shared", "S1"), t0 + 40001, window),
                 ReportVerdict::Accepted);
    }

    // A line change of the computer that holds the only place, racing with reports of other
    // computers: the line change gets the place, every other computer is refused, and one
    // session holds the place at the end; also between two servers on one database file.
    void lineChangeRacesOtherComputers_data() {
        QTest::addColumn<bool>("twoServers");
        QTest::newRow("one server") << false;
        QTest::newRow("two servers on one file") << true;
    }
    void lineChangeRacesOtherComputers() {
        QFETCH(bool, twoServers);
        InProcessServer first;
        std::unique_ptr<InProcessServer> second;
        QList<int> ports{first.mainPort(), first.fallbackPort()};
        if (twoServers) {
            ServerConfig config;
            config.databasePath = first.databasePath().toStdString();
            second = std::make_unique<InProcessServer>(config);
            ports = {first.mainPort(), second->mainPort()};
        }
        QCOMPARE(httpPost(first.mainPort(), Script, reportFrom(ComputerA, "demo", "A1")).body,
                 Acknowledged);
        QList<QByteArray> bodies;
        for (int i = 0; i < 7; ++i)
            bodies << reportFrom("198.18.0." + QByteArray::number(i + 1), "demo",
                                 "R" + QByteArray::number(i));
        bodies.insert(3, reportFrom(ComputerA, "demo", "A2"));
        const QList<RawAnswer> answers = postAtOnce(ports, Script, bodies);
        for (int i = 0; i < answers.size(); ++i)
            QCOMPARE(answers[i].body, i == 3 ? Acknowledged : QByteArray("overlimit"));
        QStringList holders;
        for (const OnlineSession& session : first.store().sessionsOf("demo"))
            if (session.accepted)
                holders << QString::fromStdString(session.lastReport.uniqueId);
        QCOMPARE(holders, QStringList{QStringLiteral("A2")});
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        const auto without = [](const QByteArray& name) {
            QList<QPair<QByteArray, QByteArray>> fields = {
                {"serverip", "127.0.0.11"}, {"userpeerip", "192.0.2.44"}, {"clientip", ""},
                {"uniqueid", "X1"},         {"username", "demo"},         {"xmitdata", "1"},
                {"recvdata", "2"},          {"onlinetime", "3"}};
            fields.removeIf([&](const auto& field) { return field.first == name; });
            return formBody(fields);
        };
        QTest::newRow("unknown account") << report("nobody", "X1") << QByteArray("error");
        QTest::newRow("name in other case") << report("DEMO", "X1") << QByteArray("error");
        for (const char* field : {"serverip", "userpeerip", "clientip", "uniqueid", "username",
                                  "xmitdata", "recvdata", "onlinetime"})
            QTest::newRow(QByteArray("without ") + field) << without(field) << QByteArray("error");
        QTest::newRow("empty unique id") << report("demo", "") << QByteArray("error");
        QTest::newRow("empty user") << report("", "X1") << QByteArray("error");
        QTest::newRow("negative time") << report("demo", "X1", "-5") << QByteArray("error");
        QTest::newRow("time not a number") << report("demo", "X1", "12a") << QByteArray("error");
        QTest::newRow("time beyond 64 bits")
            << report("demo", "X1", "9223372036854775808") << QByteArray("error");
        QTest::newRow("over-long unique id")
            << report("demo", QByteArray(300, 'u')) << QByteArray("error");
        QTest::newRow("over-long address")
            << report("demo", "X1", "1", QByteArray(300, '1')) << QByteArray("error");
        QTest::newRow("not UTF-8") << report("demo", "X\xff\xfe") << QByteArray("error");
        QTest::newRow("control character") << report("demo", "X\n1") << QByteArray("error");
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff=&&=%", 9) << QByteArray("error");
        QTest::newRow("empty body") << QByteArray() << QByteArray("error");
    }
    void refusals() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        InProcessServer server;
        const RawAnswer reply = httpPost(server.mainPort(), Script, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(reply.body, answer);
        // Nothing was recorded, and the place is still free.
        QVERIFY(server.store().sessionsOf("demo").empty());
        QCOMPARE(httpPost(server.mainPort(), Script, report("demo", "Z1")).body, Acknowledged);
    }

    void blockedAccountIsRefused() {
        InProcessServer server;
        server.store().addAccount({"blocked", "blocked1", QDate::currentDate().addDays(9),
                                   AccountState::Disabled, 5, std::nullopt});
        QCOMPARE(httpPost(server.mainPort(), Script, report("blocked", "B1")).body, "error");
    }

    void getIsRefused() {
        InProcessServer server;
        const RawAnswer reply = httpGet(
            server.mainPort(), Script + "?serverip=1&userpeerip=2&clientip=3&uniqueid=G1"
                                        "&username=demo&xmitdata=1&recvdata=1&onlinetime=1");
        QCOMPARE(reply.status, 405);
        QCOMPARE(reply.header("Allow"), "POST");
        QCOMPARE(reply.body, "error");
        QVERIFY(server.store().sessionsOf("demo").empty());
    }
};

QTEST_GUILESS_MAIN(TestServerOnlineLimit)
#include "tst_server_online_limit.moc"
