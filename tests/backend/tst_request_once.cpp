// Every backend request goes out once per attempt: a backend that reads a request and closes the
// connection without answering sees it once per host, whatever Qt's HTTP layer would repeat on
// its own. The failover to the alternate host stays the only second attempt.
#include "backend/failover.h"
#include "backend/http_exchange.h"
#include "backend/session_state.h"
#include "dropping_http_server.h"
#include "process_state.h"
#include "recording_http_server.h"

#include <QTest>

using namespace kvt;
using kvt::test::CannedAnswer;
using kvt::test::DroppingHttpServer;
using kvt::test::RecordingHttpServer;
using kvt::test::ResetProcessState;

namespace {
const QStringList kFields = {QStringLiteral("UserID=alice"), QStringLiteral("Upassword=secret")};
} // namespace

class TestRequestOnce : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { ResetProcessState(); }
    void cleanup() { ResetProcessState(); }

    void postToADroppingBackendFailsAfterOneRequest() {
        DroppingHttpServer backend;
        QVERIFY_THROWS_EXCEPTION(
            RequestFailed,
            PostForm(backend.url(QStringLiteral("/sysadmin/useradmin/reckon_new_savekvt802.php")),
                     kFields, DefaultReadTimeoutMs));
        QCOMPARE(backend.connectionCount(), 1);
        QCOMPARE(backend.requestCount(), 1);
        const QByteArray request = backend.requests().first();
        QVERIFY(request.startsWith("POST /sysadmin/useradmin/reckon_new_savekvt802.php "));
        QVERIFY(request.endsWith("\r\n\r\nUserID=alice&Upassword=secret"));
    }

    void fetchFromADroppingBackendGivesEmptyTextAfterOneRequest() {
        DroppingHttpServer backend;
        QCOMPARE(FetchText(backend.url(QStringLiteral("/sysadmin/useradmin/netcheckkvt802.php"))),
                 QString());
        QCOMPARE(backend.connectionCount(), 1);
        QCOMPARE(backend.requestCount(), 1);
        QVERIFY(backend.requests().first().startsWith("GET /sysadmin/useradmin/netcheckkvt802"));
    }

    // One attempt per host: the backend host, then the alternate host, and no third.
    void failoverIsTheOnlySecondAttempt() {
        DroppingHttpServer first;
        DroppingHttpServer second;
        Session().BackendHost = first.hostPort();
        Session().AlternateHost = second.hostPort();
        QCOMPARE(PostWithFailover(QStringLiteral("usercheckkvt802"), kFields, DefaultReadTimeoutMs),
                 QString());
        QCOMPARE(first.requestCount(), 1);
        QCOMPARE(second.requestCount(), 1);
        QCOMPARE(first.connectionCount() + second.connectionCount(), 2);
        QCOMPARE(Session().BackendHost, first.hostPort());
    }

    void failoverAfterADropAnswersFromTheAlternateHost() {
        DroppingHttpServer first;
        RecordingHttpServer second;
        second.setDefaultAnswer(CannedAnswer::text("到期时间：2030-01-01"));
        Session().BackendHost = first.hostPort();
        Session().AlternateHost = second.hostPort();
        QCOMPARE(PostWithFailover(QStringLiteral("usercheckkvt802"), kFields, DefaultReadTimeoutMs),
                 QStringLiteral("到期时间：2030-01-01"));
        QCOMPARE(first.requestCount(), 1);
        QCOMPARE(second.requestCount(), 1);
        QCOMPARE(Session().BackendHost, second.hostPort());
    }

    // The refusal to send a body twice must not stop a redirect from being followed, whatever
    // its status, nor turn a redirect into an answer of a post.
    void redirectsStillWork_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("303") << 303;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectsStillWork() {
        QFETCH(int, status);
        RecordingHttpServer server;
        server.setAnswer("/old.php", CannedAnswer::redirect("/new.php", status));
        server.setAnswer("/new.php", CannedAnswer::text("moved here"));
        QCOMPARE(FetchText(server.url(QStringLiteral("/old.php"))), QStringLiteral("moved here"));
        QCOMPARE(server.requestCount(), 2);
        QVERIFY_THROWS_EXCEPTION(RequestFailed, PostForm(server.url(QStringLiteral("/old.php")),
                                                         kFields, DefaultReadTimeoutMs));
        QCOMPARE(server.requestCount(), 3);
    }

    // Many posts in a row on fresh clients each go out exactly once and get their answer.
    void answeredPostsGoOutOnce() {
        RecordingHttpServer server;
        server.setDefaultAnswer(CannedAnswer::text("ok"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(PostForm(server.url(QStringLiteral("/p.php")), kFields, DefaultReadTimeoutMs),
                     QStringLiteral("ok"));
        QCOMPARE(server.requestCount(), 5);
        QCOMPARE(server.lastRequest().header("Content-Length"), QByteArray("29"));
    }
};

QTEST_GUILESS_MAIN(TestRequestOnce)
#include "tst_request_once.moc"
