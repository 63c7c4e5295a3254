// Disconnect during a dial and after it, the rotation's own disconnect, a dropped link with
// and without automatic redial, the redial limit and the close sequence's release.

#include "common/ui_language.h"
#include "connection_fixture.h"
#include "vpn/status_panel.h"

#include <csignal>

#include <QTest>

using namespace kvt;
using namespace kvt::test;

class TestDisconnectAndRedial : public ConnectionTest {
    Q_OBJECT

private Q_SLOTS:
    void disconnectDuringADial() {
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        const RasHandle handle = vpn->DialHandle;
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                  WaitMs);
        engines->lineChange()->autochangeline.start();
        vpn->btn_disconnClick();
        QVERIFY(!ras->dialer().isRunning(handle));
        QVERIFY(entries().isEmpty());
        verifyIdleControls();
        QVERIFY(!vpn->dialupcheck.isActive());
        QVERIFY(!engines->lineChange()->autochangeline.isActive());
        // dialupstatus and Timer2 keep ticking; the hung-up dial reads as undecided.
        QVERIFY(vpn->dialupstatus.isActive());
        QVERIFY(vpn->Timer2.isActive());
        vpn->dialupstatusTimer();
        QCOMPARE(engines->panel.statuslabel(), QStringLiteral("连接已经断开"));
        verifyIdleControls();
    }

    void rotationDisconnectKeepsTheLineChange() {
        connectUp(QStringLiteral("own"));
        vpn->dialupstatusTimer();
        engines->lineChange()->autochangeline.start();
        vpn->btn_disconn2Click();
        verifyIdleControls();
        QCOMPARE(RoutesAdded, 0);
        QVERIFY(engines->lineChange()->autochangeline.isActive());
        QVERIFY(!vpn->autodialstatus.isActive());
        QCOMPARE(vpn->DialHandle, RasHandle(0));
    }

    void dropAfterConnect_data() {
        QTest::addColumn<bool>("redial");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason"); // what pppd said, for the status tooltip
        QTest::newRow("redial off, peer ends") << false << int(SIGUSR1) << "LCP terminated by peer";
        QTest::newRow("redial off, hang-up signal") << false << int(SIGHUP) << "";
        QTest::newRow("redial on") << true << int(SIGUSR1) << "";
    }
    void dropAfterConnect() {
        QFETCH(bool, redial);
        QFETCH(int, signal);
        QFETCH(QString, reason);
        if (redial) {
            Advanced().AutoRedialEnabled = QStringLiteral("2");
            Advanced().AutoRedialSeconds = QStringLiteral("30");
        }
        connectUp(QStringLiteral("own"));
        vpn->dialupstatusTimer();
        vpn->Timer2Timer();
        fresh->prompts.balloons.clear();

        // A tick while the link is up changes nothing.
        vpn->autodialstatusTimer();
        QCOMPARE(VpnConnected, 1);

        const RasHandle handle = vpn->DialHandle;
        ::kill(pid_t(ras->dialer().processId(handle)), signal);
        QTRY_VERIFY_WITH_TIMEOUT(!ras->dialer().isRunning(handle), WaitMs);
        clock = clock.addSecs(60);
        vpn->autodialstatusTimer();
        QCOMPARE(fresh->prompts.balloons.first(), QStringLiteral("断开提示 | 已经断开连接"));
        QCOMPARE(network.removed, 1);
        QCOMPARE(RoutesAdded, redial ? 1 : 0);
        if (!redial) {
            QCOMPARE(engines->panel.statuslabel(), QStringLiteral("已断开连接"));
            QCOMPARE(engines->panel.statusDetail(), reason);
            QCOMPARE(engines->panel.statuslabelColor(), 0xFF0000u);
            verifyIdleControls();
            QCOMPARE(vpn->RedialCount, 0);
            QCOMPARE(runs().size(), 1);
            QCOMPARE(vpn->autodialstatus.interval(), 20000);
            QVERIFY(vpn->autodialstatus.isActive()); // quiet until a later connection drops
            vpn->autodialstatusTimer();              // no handle: state 601, nothing happens
            QCOMPARE(fresh->prompts.balloons.size(), 1);
            return;
        }
        QCOMPARE(vpn->RedialCount, 1);
        QVERIFY(vpn->DialHandle != 0 && vpn->DialHandle != handle);
        QCOMPARE(vpn->autodialstatus.interval(), 30000);
        QVERIFY(vpn->autodialstatus.isActive());
        QVERIFY(vpn->dialupstatus.isActive());
        verifyConnectingControls();
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
    }

    void redialLimit() {
        Advanced().AutoRedialEnabled = QStringLiteral("2");
        Advanced().AutoRedialSeconds = QStringLiteral("x"); // not a number: interval unchanged
        vpn->RedialCount = 199;
        connectUp(QStringLiteral("own"));
        vpn->dialupstatusTimer();
        const RasHandle handle = vpn->DialHandle;
        ::kill(pid_t(ras->dialer().processId(handle)), SIGUSR1);
        QTRY_VERIFY_WITH_TIMEOUT(!ras->dialer().isRunning(handle), WaitMs);
        clock = clock.addSecs(60);
        vpn->autodialstatusTimer();
        QCOMPARE(vpn->RedialCount, 200);
        QVERIFY(vpn->DialHandle != handle);
        QVERIFY(!vpn->autodialstatus.isActive());
        QCOMPARE(vpn->autodialstatus.interval(), 20000);
        // A redial that connects starts the watchdog again.
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
        vpn->dialupstatusTimer();
        QVERIFY(vpn->autodialstatus.isActive());
    }

    void closeReleasesTheDial() {
        connectUp(QStringLiteral("own"));
        const RasHandle handle = vpn->DialHandle;
        VpnConnected = 0;
        engines->mainWindow.FormClose();
        QVERIFY(!ras->dialer().isRunning(handle));
        QCOMPARE(network.removed, 1);
        QVERIFY(entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDisconnectAndRedial)
#include "tst_disconnect_and_redial.moc"
