// The connection monitor: the connected path and its announcement, failed and undecided
// dials with their texts, traffic and online time.

#include "app/main_window_texts.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "vpn/status_panel.h"
#include "vpn/traffic_text.h"
#include "vpn/vpn_texts.h"

#include <QRegularExpression>
#include <QTest>

using namespace kvt;
using namespace kvt::test;

class TestConnectionMonitor : public ConnectionTest {
    Q_OBJECT

private Q_SLOTS:
    void connectedPath_data() {
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<int>("own");
        QTest::newRow("own account") << "own" << 1;
        QTest::newRow("pool account") << "pool" << 0;
    }
    void connectedPath() {
        QFETCH(QString, lineName);
        QFETCH(int, own);
        engines->statusReport()->statuscheck.start(); // a report timer of an earlier connection
        Advanced().MinimizeOnConnect = QStringLiteral("2"); // as a first load publishes it
        connectUp(lineName);
        QCOMPARE(vpn->OwnAccountDial, own);
        QCOMPARE(entries().size(), 1);

        engines->accountChecks.ExpiryNoticeCount = 3;
        vpn->dialupstatusTimer();
        QCOMPARE(VpnConnected, 1);
        QCOMPARE(engines->panel.statuslabel(), QStringLiteral("连接成功"));
        QCOMPARE(vpn->StatusBar1Panel0, QStringLiteral("服务器连接成功"));
        QCOMPARE(engines->panel.statuslabelColor(), 0xFF0000u);
        QVERIFY(entries().isEmpty());
        QVERIFY(!enabled("btn_speed"));
        QVERIFY(!enabled("vt1"));
        QVERIFY(enabled("btn_disconn"));
        QVERIFY(vpn->rast12.isActive());
        QVERIFY(vpn->autodialstatus.isActive());
        QCOMPARE(vpn->autodialstatus.interval(), 20000);
        QVERIFY(!vpn->dialupstatus.isActive());
        QVERIFY(!vpn->dialupcheck.isActive());
        QCOMPARE(engines->statusReport()->statuscheck.isActive(), own == 0);
        QCOMPARE(engines->accountChecks.datecheck.isActive(), own == 0);
        QCOMPARE(engines->accountChecks.ExpiryNoticeCount, 0);

        // The announcement.
        SpeedTestRunning = 1;
        engines->batchSpeedTester()->Timer1.start();
        QVERIFY(vpn->Timer2.isActive());
        vpn->Timer2Timer();
        QVERIFY(!vpn->Timer2.isActive());
        QCOMPARE(minimized, 1);
        const QString caption = MainTexts().caption;
        QCOMPARE(trayHints, QStringList{caption});
        QCOMPARE(fresh->prompts.balloons,
                 QStringList{caption + QStringLiteral(" | 用户名:demo\n到期时间：2030-01-01")});
        QCOMPARE(SpeedTestRunning.load(), 0);
        QCOMPARE(speedTestStops, 1);
        QVERIFY(!engines->batchSpeedTester()->Timer1.isActive());

        // The user disconnects.
        vpn->btn_disconnClick();
        verifyIdleControls();
        QCOMPARE(engines->panel.statuslabel(), QStringLiteral("连接已经断开"));
        QCOMPARE(vpn->StatusBar1Panel0, QStringLiteral("连接已断开"));
        QCOMPARE(engines->panel.linelabelColor(), 0x0000FFu);
        QCOMPARE(engines->panel.datalabelColor(), 0x0000FFu);
        QCOMPARE(RoutesAdded, 0);
        QCOMPARE(network.removed, 1);
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        QCOMPARE(int(connection().ConnectState), RasStateDisconnected);
        QVERIFY(!vpn->autodialstatus.isActive());
        QVERIFY(!engines->statusReport()->statuscheck.isActive());
        QVERIFY(!engines->accountChecks.datecheck.isActive());
        QVERIFY(!vpn->rast12.isActive());
    }

    void announcementWaitsForTheConnection() {
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        vpn->Timer2Timer();
        QVERIFY(vpn->Timer2.isActive());
        QVERIFY(fresh->prompts.balloons.isEmpty());
        vpn->btn_disconnClick();
        qunsetenv("KVT_STANDIN_SCENARIO");
        Advanced().MinimizeOnConnect = QStringLiteral("1");
        clock = clock.addSecs(1);
        connectUp(QStringLiteral("own"));
        vpn->Timer2Timer();
        QCOMPARE(minimized, 0);
        QCOMPARE(fresh->prompts.balloons.size(), 1);
    }

    void failedDials_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        // What the dial programs themselves said, for the status label's tooltip.
        QTest::addColumn<QString>("reason");
        QTest::newRow("691") << QByteArray("wrong-password") << 2
                             << "Error:691 Username or password cannot be verified"
                             << "MS-CHAP authentication failed: Access denied\n"
                                "CHAP authentication failed";
        QTest::newRow("691, server hung up first")
            << QByteArray("wrong-password-hangup") << 2
            << "Error:691 Username or password cannot be verified"
            << "MS-CHAP authentication failed: E=691 Authentication failure";
        QTest::newRow("691 chinese")
            << QByteArray("wrong-password") << 1 << "错误：691 用户名和密码无法验证"
            << "MS-CHAP authentication failed: Access denied\nCHAP authentication failed";
        QTest::newRow("930") << QByteArray("peer-auth") << 2 << "Error:930 cannot be authenticated"
                             << "peer refused to authenticate: terminating link";
        QTest::newRow("800") << QByteArray("unreachable") << 2
                             << "Error:800 May your network to limit or the line fault"
                             << "connect: No route to host";
        QTest::newRow("619") << QByteArray("lcp-failure") << 1
                             << "错误：619 可能您的网络有限制或此线路存在故障"
                             << "LCP: timeout sending Config-Requests";
        QTest::newRow("720") << QByteArray("loopback") << 2
                             << "Error:720 Unable to connect, please replace the line"
                             << "Serial line is looped back.";
        QTest::newRow("633") << QByteArray("fatal") << 2
                             << "Error:633 System fault, please open the client or restart the "
                                "computer"
                             << "pppd: In file /*: unrecognized option 'kvt'";
        QTest::newRow("633, kernel without PPP")
            << QByteArray("no-kernel-ppp") << 2
            << "Error:633 System fault, please open the client or restart the computer"
            << "Couldn't open the /dev/ppp device: No such device or address";
        QTest::newRow("exit without a word") << QByteArray("exit:17") << 2
                                             << "Error:720 Unable to connect, please replace "
                                                "the line"
                                             << "";
    }
    void failedDials() {
        QFETCH(QByteArray, scenario);
        QFETCH(int, language);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        UiLanguage = language;
        qputenv("KVT_STANDIN_SCENARIO", scenario);
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QTRY_VERIFY_WITH_TIMEOUT(
            connection().ConnectState >= 602 && connection().ConnectState <= 1000, WaitMs);
        vpn->dialupstatusTimer();
        QCOMPARE(engines->panel.statuslabel(), text);
        // "*" stands for a path.
        const QRegularExpression expected(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(reason).replace(
                QStringLiteral("\\*"), QStringLiteral("\\S+"))));
        QVERIFY2(expected.match(engines->panel.statusDetail()).hasMatch(),
                 qPrintable(engines->panel.statusDetail()));
        QCOMPARE(engines->panel.statuslabelColor(), 0xFF0000u);
        verifyIdleControls();
        QCOMPARE(RoutesAdded, 0);
        QCOMPARE(network.removed, 1);
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        QVERIFY(entries().isEmpty());
        for (QTimer* t : {&vpn->dialupstatus, &vpn->dialupcheck, &vpn->rast12,
                          &engines->statusReport()->statuscheck, &engines->accountChecks.datecheck})
            QVERIFY2(!t->isActive(), qPrintable(t->objectName()));
        // No failure path stops Timer2.
        QVERIFY(vpn->Timer2.isActive());
    }

    void errorTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("756") << 756
                             << "Error:756 System fault, please open the client or restart the "
                                "computer"
                             << "错误：756 系统故障，请重新打开客户端或重新启动电脑";
        QTest::newRow("650") << 650 << "Error:650 Unable to connect, please replace the line"
                             << "错误：650 无法连接，请更换线路";
        for (const int code : {736, 721, 769, 602, 1000})
            QTest::addRow("%d", code)
                << code
                << QStringLiteral("Error:%1 Unable to connect, please replace the line").arg(code)
                << QStringLiteral("错误：%1 无法连接，请更换线路").arg(code);
    }
    void errorTexts() {
        QFETCH(int, code);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        UiLanguage = 2;
        QCOMPARE(DialErrorText(code), english);
        UiLanguage = 1;
        QCOMPARE(DialErrorText(code), chinese);
    }

    void undecidedStatesLeaveTheDialRunning() {
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                  WaitMs);
        vpn->dialupstatusTimer();
        QVERIFY(vpn->dialupstatus.isActive());
        QVERIFY(ras->dialer().isRunning(vpn->DialHandle));
        QCOMPARE(engines->panel.statuslabelColor(), 0xFF0000u);
        verifyConnectingControls();
    }

    void dialStillUndecidedAfter14Seconds() {
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        UiLanguage = 2;
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        Advanced().AutoChangeSeconds = QStringLiteral("30");
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QVERIFY(engines->lineChange()->autochangeline.isActive());
        engines->lineChange()->autochangeline.setInterval(99000);
        const RasHandle handle = vpn->DialHandle;
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                  WaitMs);
        // What the window shows when the automatic change takes over, which then dials on.
        struct Seen {
            QString status;
            quint32 colour = 0;
            bool idle = false;
            bool entriesGone = false;
            int routesAdded = -1;
        } seen;
        QObject::connect(engines->lineChange(), &LineChange::changeStarted, engines.get(), [&] {
            seen = {engines->panel.statuslabel(), engines->panel.statuslabelColor(),
                    enabled("btn_conn") && !enabled("btn_disconn") && VpnConnected == 0,
                    entries().isEmpty(), RoutesAdded};
        });
        vpn->dialupcheckTimer();
        QCOMPARE(seen.status,
                 QStringLiteral("Unable to connect, please replace the other line retry"));
        QCOMPARE(seen.colour, 0xFF0000u);
        QVERIFY(seen.idle);
        QVERIFY(seen.entriesGone);
        QCOMPARE(seen.routesAdded, 0);
        QVERIFY(!ras->dialer().isRunning(handle));
        // The next line's connect started dialupcheck again; the outer tick stopped it.
        QVERIFY(!vpn->dialupcheck.isActive());
        // The automatic change dials the next line at once (the first row: no row was focused
        // when the user connected) and restarts its period.
        QCOMPARE(changeTicks, 1);
        QCOMPARE(engines->lines.IPAddrTxtText(), QStringLiteral("own"));
        QVERIFY(vpn->DialHandle != 0 && vpn->DialHandle != handle);
        QVERIFY(engines->lineChange()->autochangeline.isActive());
        QCOMPARE(engines->lineChange()->autochangeline.interval(), 40000);
    }

    void dialupcheckSeesTheConnection() {
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        Advanced().AutoChangeSeconds = QStringLiteral("30");
        connectUp(QStringLiteral("own"));
        QVERIFY(engines->lineChange()->autochangeline.isActive());
        vpn->dialupcheckTimer();
        QCOMPARE(VpnConnected, 1);
        QVERIFY(entries().isEmpty());
        QVERIFY(!vpn->dialupcheck.isActive());
        QVERIFY(vpn->dialupstatus.isActive()); // runs the whole block at its next tick
        QVERIFY(vpn->autodialstatus.isActive());
        QCOMPARE(changeTicks, 0);
        QVERIFY(engines->lineChange()->autochangeline.isActive());
        QCOMPARE(engines->lineChange()->autochangeline.interval(), 40000);
        vpn->dialupstatusTimer();
        QVERIFY(!vpn->dialupstatus.isActive());
    }

    void trafficAndOnlineTime_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << 2 << 3725 << "Data:1KB/2KB  Time:01:02:05";
        QTest::newRow("chinese") << 1 << 3725 << "已加速:1KB/2KB  在线时间:01:02:05";
        // Mended: the hours used to start again at 00 after a day.
        QTest::newRow("25 hours") << 2 << 90000 << "Data:1KB/2KB  Time:25:00:00";
    }
    void trafficAndOnlineTime() {
        QFETCH(int, language);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        const QString stats = config.sysfsNetRoot + QStringLiteral("/ppp0/statistics");
        QVERIFY(QDir().mkpath(stats));
        for (const auto& [file, value] : {std::pair{"/tx_bytes", "1499"}, {"/rx_bytes", "2500"}}) {
            QFile f(stats + QLatin1String(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(value);
        }
        UiLanguage = language;
        connectUp(QStringLiteral("own"));
        clock = clock.addSecs(seconds);
        vpn->rast12Timer();
        QCOMPARE(engines->panel.datalabel(), text);
        QCOMPARE(vpn->StatusBar1Panel1, text);
        QCOMPARE(engines->panel.datalabelColor(), 0xFF0000u);
        QCOMPARE(engines->panel.linelabelColor(), 0xFF0000u);
    }

    void trafficRounding_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<quint64>("kilobytes");
        for (const auto& [b, kb] : {std::pair<quint64, quint64>{0, 0},
                                    {499, 0},
                                    {500, 0},
                                    {501, 1},
                                    {1499, 1},
                                    {1500, 2},
                                    {2500, 2},
                                    {3500, 4}})
            QTest::addRow("%llu", b) << b << kb;
    }
    void trafficRounding() {
        QFETCH(quint64, bytes);
        QFETCH(quint64, kilobytes);
        QCOMPARE(KilobytesHalfEven(bytes), kilobytes);
    }

    void trafficWaitsForTheConnection() {
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        vpn->rast12Timer();
        QVERIFY(engines->panel.datalabel().isEmpty());
        QCOMPARE(ras->trafficMeter().PerfRasConn[1], vpn->DialHandle);
    }
};

QTEST_GUILESS_MAIN(TestConnectionMonitor)
#include "tst_connection_monitor.moc"
