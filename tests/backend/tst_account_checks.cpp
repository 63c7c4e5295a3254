// The expiry check while connected (its three refusals end the connection before the status
// text and the message; the reminder by the label of the interface language, at most two per
// connection) and the update balloons after a login that found the update, with the
// connection over the stand-in pppd and the reference backend on loopback.

#include "backend/endpoints.h"
#include "backend/login_engine.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "scoped_variable.h"
#include "vpn/status_panel.h"

#include <QTest>

using namespace kvt;
using namespace kvt::test;

namespace {

const QByteArray DatecheckPath = "/sysadmin/useradmin/datecheckkvt802.php";

QString inLanguage(int language, const QString& english, const QString& simplified) {
    if (language == 2)
        return english;
    return language == 3 ? ToTraditional(simplified) : simplified;
}

} // namespace

class TestAccountChecks : public ConnectionTest {
    Q_OBJECT

    AccountChecks& checks() { return engines->accountChecks; }
    QStringList& balloons() { return fresh->prompts.balloons; }

    // Signs in as `user` and connects the line dialled with the user's own account; the
    // expiry check runs as it does for a connection with an account of the backend.
    void connectAs(const QString& user, const QString& password) {
        SignInAs(user, password, backend->mainHost());
        connectUp(QStringLiteral("own"));
        vpn->dialupstatusTimer();
        QCOMPARE(VpnConnected, 1);
        checks().datecheck.start();
    }

    // The expiry check asks the recording server, which answers `answer` in every language.
    void answerWith(const QByteArray& answer) {
        Session().BackendHost = recorder->hostPort();
        for (const char* suffix : {"", "_en", "_tw"})
            recorder->setAnswer("/sysadmin/useradmin/datecheckkvt802" + QByteArray(suffix) + ".php",
                                CannedAnswer::text(answer));
        recorder->clearRequests();
    }

private Q_SLOTS:
    void refusals_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("expire") << "expired"
                                << "expired123" << 1 << "此帐户已过期，请及时充值后才能使用此功能";
        QTest::newRow("expire, English") << "expired"
                                         << "expired123" << 2
                                         << "This account has expired, please recharge in time "
                                            "to use";
        QTest::newRow("useup, English")
            << "useup"
            << "useup123" << 2
            << "This account free test time has run out, please register normal account";
        QTest::newRow("useup") << "useup"
                               << "useup123" << 1 << "此帐户免费测试时间已经用完，请注册正式帐户";
        QTest::newRow("error (wrong password), English")
            << "demo"
            << "changed" << 2 << "This account  exist error, please contact customer service";
        QTest::newRow("error, traditional Chinese")
            << "demo"
            << "changed" << 3 << ToTraditional(QStringLiteral("此帐户存在错误，请联系客服人员"));
    }
    // The reference backend's answer ends the connection first, then the status text
    // changes, then the message is shown.
    void refusals() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, language);
        QFETCH(QString, message);
        UiLanguage = language;
        connectAs(user, password);
        const RasHandle handle = vpn->DialHandle;
        const QString disconnected =
            inLanguage(language, QStringLiteral("Disconnected"), QStringLiteral("已经断开"));

        // What happened, in order, and how many messages had been shown at each step.
        QStringList steps;
        QObject::connect(vpn, &VpnEngine::disconnected, [&] {
            steps << QStringLiteral("ended %1").arg(fresh->prompts.messages.size());
        });
        QObject::connect(&engines->panel, &StatusPanel::changed, [&] {
            const QString step = QStringLiteral("status %1").arg(fresh->prompts.messages.size());
            if (engines->panel.statuslabel() == disconnected && !steps.contains(step))
                steps << step;
        });

        checks().datecheckTimer();
        QCOMPARE(steps, (QStringList{QStringLiteral("ended 0"), QStringLiteral("status 0")}));
        QCOMPARE(engines->panel.statuslabel(), disconnected);
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages.first().text, message);
        QCOMPARE(fresh->prompts.messages.first().icon, UserPrompts::Icon::None);
        QVERIFY(!ras->dialer().isRunning(handle));
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        verifyIdleControls();
        // The disconnect stopped the check itself.
        QVERIFY(!checks().datecheck.isActive());
        QVERIFY(balloons().isEmpty());
    }

    void reminder_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("balloon");
        const QString en3 =
            QStringLiteral("Expired prompt | Your Account remaind day:3day,please top up in time");
        QTest::newRow("English, 3 days") << 2 << QByteArray("remaind day:3") << en3;
        QTest::newRow("English, 4 days") << 2 << QByteArray("remaind day:4") << QString();
        QTest::newRow("English, label in capitals, 2 days")
            << 2 << QByteArray("REMAIND DAY:2")
            << "Expired prompt | Your Account remaind day:2day,please top up in time";
        QTest::newRow("English, label within a text")
            << 2 << QByteArray("Your remaind day:0")
            << "Expired prompt | Your Account remaind day:0day,please top up in time";
        QTest::newRow("English, Chinese label") << 2 << QByteArray("剩余天数:2") << QString();
        QTest::newRow("Chinese, 1 day")
            << 1 << QByteArray("剩余天数:1") << "过期提醒 | 您的帐户剩余天数为1天，请及时充值";
        QTest::newRow("Chinese, English label") << 1 << QByteArray("remaind day:2") << QString();
        QTest::newRow("Chinese, 30 days") << 1 << QByteArray("剩余天数:30") << QString();
        QTest::newRow("traditional Chinese")
            << 3 << ToTraditional(QStringLiteral("剩余天数:2")).toUtf8()
            << ToTraditional(QStringLiteral("过期提醒 | 您的帐户剩余天数为2天，请及时充值"));
        QTest::newRow("traditional Chinese, simplified label")
            << 3 << QByteArray("剩余天数:2") << QString();
        QTest::newRow("no label") << 1 << QByteArray("2") << QString();
        QTest::newRow("other answer") << 1 << QByteArray("ok") << QString();
        QTest::newRow("empty answer") << 2 << QByteArray() << QString();
        QTest::newRow("token in other case") << 2 << QByteArray("EXPIRE") << QString();
    }
    // Answers of the recording server: the label of the interface language, case ignored,
    // and 3 days or fewer give a reminder; nothing else happens, and the connection stays.
    void reminder() {
        QFETCH(int, language);
        QFETCH(QByteArray, answer);
        QFETCH(QString, balloon);
        UiLanguage = language;
        connectAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        answerWith(answer);
        checks().datecheckTimer();
        QCOMPARE(recorder->requestCount(), 1);
        const RecordedRequest request = recorder->lastRequest();
        QCOMPARE(request.path, language == 2   ? "/sysadmin/useradmin/datecheckkvt802_en.php"
                               : language == 3 ? "/sysadmin/useradmin/datecheckkvt802_tw.php"
                                               : DatecheckPath);
        QCOMPARE(request.body, QByteArray("UserID=demo&Upassword=demo123"));
        QCOMPARE(balloons(), balloon.isEmpty() ? QStringList() : QStringList{balloon});
        QCOMPARE(checks().ExpiryNoticeCount, balloon.isEmpty() ? 0 : 1);
        QVERIFY(fresh->prompts.messages.isEmpty());
        QCOMPARE(VpnConnected, 1);
        QVERIFY(checks().datecheck.isActive());
    }

    // A day count that is not a number is reported, counts no reminder, and the next tick
    // asks again.
    void dayCountNotANumber_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("letters") << QByteArray("remaind day:two");
        QTest::newRow("nothing after the label") << QByteArray("remaind day:");
        QTest::newRow("no separator") << QByteArray("remaind day");
    }
    void dayCountNotANumber() {
        QFETCH(QByteArray, answer);
        UiLanguage = 2;
        connectAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        answerWith(answer);
        checks().datecheckTimer();
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QVERIFY(fresh->prompts.messages.first().text.contains(u"not a number"));
        QVERIFY(balloons().isEmpty());
        QCOMPARE(checks().ExpiryNoticeCount, 0);
        QCOMPARE(VpnConnected, 1);
        answerWith("remaind day:1");
        checks().datecheckTimer();
        QCOMPARE(balloons().size(), 1);
    }

    // The reference backend's answer for an account with two days left: reminders at the
    // first two checks of a connection only; the next connection allows two more.
    void twoRemindersPerConnection() {
        connectAs(QStringLiteral("soon"), QStringLiteral("soon123"));
        const QString reminder = QStringLiteral("过期提醒 | 您的帐户剩余天数为2天，请及时充值");
        for (int tick = 0; tick < 3; ++tick)
            checks().datecheckTimer();
        QCOMPARE(balloons(), (QStringList{reminder, reminder}));
        QCOMPARE(checks().ExpiryNoticeCount, 2);

        vpn->btn_disconnClick();
        connectUp(QStringLiteral("own"));
        vpn->dialupstatusTimer(); // the monitor counts reminders from zero again
        QCOMPARE(checks().ExpiryNoticeCount, 0);
        for (int tick = 0; tick < 3; ++tick)
            checks().datecheckTimer();
        QCOMPARE(balloons().size(), 4);
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    void failover_data() {
        QTest::addColumn<bool>("alternateAnswers");
        QTest::newRow("second host answers") << true;
        QTest::newRow("neither host answers") << false;
    }
    // The check goes to the alternate host when the backend host fails, and stays there; when
    // both fail, the tick has no effect.
    void failover() {
        QFETCH(bool, alternateAnswers);
        connectAs(QStringLiteral("soon"), QStringLiteral("soon123"));
        RefusingPort closed;
        RefusingPort closedToo;
        Session().BackendHost = closed.hostPort();
        Session().AlternateHost = alternateAnswers ? backend->mainHost() : closedToo.hostPort();
        checks().datecheckTimer();
        QCOMPARE(balloons().size(), alternateAnswers ? 1 : 0);
        QCOMPARE(Session().BackendHost, alternateAnswers ? backend->mainHost() : closed.hostPort());
        QVERIFY(fresh->prompts.messages.isEmpty());
        QCOMPARE(VpnConnected, 1);
    }

    void updateBalloons_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("balloon");
        QTest::newRow("8.1.2")
            << 2 << "8.1.2"
            << "Update Info | There have been updated version, the old version may not be "
               "available, we strongly recommend that you download the latest version";
        QTest::newRow("8.1.2, Chinese") << 1 << "8.1.2"
                                        << "更新提示 | 已经有更新版本，强烈建议您下载最新版本";
        QTest::newRow("8.1.2, traditional Chinese")
            << 3 << "8.1.2"
            << ToTraditional(QStringLiteral("更新提示 | 已经有更新版本，强烈建议您下载最新版本"));
        QTest::newRow("8.1.3") << 2 << "8.1.3" << QString();
        QTest::newRow("9.0.0") << 1 << "9.0.0" << QString();
    }
    // Ticks 1 and 2 show the balloon when the latest version is exactly 8.1.2; tick 3 stops
    // the timer.
    void updateBalloons() {
        QFETCH(int, language);
        QFETCH(QString, version);
        QFETCH(QString, balloon);
        UiLanguage = language;
        Session().LatestVersion = version;
        Session().UpdateNoticeCount = 0;
        checks().newerVersionFound();
        QVERIFY(checks().vercheck.isActive());
        checks().vercheckTimer();
        checks().vercheckTimer();
        QVERIFY(checks().vercheck.isActive());
        checks().vercheckTimer();
        QVERIFY(!checks().vercheck.isActive());
        QCOMPARE(balloons(), balloon.isEmpty() ? QStringList() : (QStringList{balloon, balloon}));
        QCOMPARE(Session().UpdateNoticeCount, 2);
    }

    // A login that finds 8.1.2 starts the balloons; the timer shows two and stops (its period
    // shortened by the test setting).
    void loginStartsTheUpdateBalloons() {
        const ScopedVariable shortPeriod("KVT_TEST_VERCHECK_MS", "30");
        makeEngine();
        server::ServerConfig config;
        config.version = "8.1.2";
        InProcessServer offering(config);
        RefusingPort silentFallback;
        endpoints().mainNode = offering.mainHost();
        endpoints().fallbackNode = silentFallback.hostPort();
        Session() = {};
        UiLanguage = 2;
        std::unique_ptr<LoginEngine> login = engines->makeLoginEngine();
        login->edt_user = QStringLiteral("demo");
        login->edt_pass = QStringLiteral("demo123");
        login->btn_loginClick();
        QCOMPARE(Session().LoginSucceeded, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!checks().vercheck.isActive(), WaitMs);
        const QString update = QStringLiteral(
            "Update Info | There have been updated version, the old version may not be "
            "available, we strongly recommend that you download the latest version");
        QCOMPARE(balloons(), (QStringList{update, update}));
    }
};

QTEST_GUILESS_MAIN(TestAccountChecks)
#include "tst_account_checks.moc"
