// When the leak protection makes, keeps and lifts the traffic block, on the client's engines
// over the stand-in pppd of tests/fixtures (this kernel has no PPP): a table of connection
// events (connects, automatic line changes, a failed dial during a change, a drop, the
// user's disconnect, a refused status report, the close) and the changes of the block each
// one causes, for each combination of the settings. The block itself is recorded here; the
// netns and helper tests make it for real. Also the start after a run that left a block, the
// note in the status tooltip, and the disconnect button that lifts a block held while idle.

#include "app/leak_protection.h"
#include "app/leak_protection_texts.h"
#include "common/text_choice.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "rotation/status_report.h"

#include <QTest>

#include <csignal>

using namespace kvt;
using namespace kvt::test;

namespace {

const QByteArray ReportPath = "/sysadmin/useradmin/statuscheckkvt802.php";

// Records each change as "apply K6 lan ppp0" (K the kill switch, 6 the IPv6 block, lan the
// local network, then the tunnels) or "lift"; fails them on request.
class RecordingBlocker final : public TrafficBlocker {
public:
    NetworkChange apply(const TrafficBlock& block) override {
        QString text = QStringLiteral("apply ");
        text += block.ipv4 ? QStringLiteral("K") : QString();
        text += block.ipv6 ? QStringLiteral("6") : QString();
        if (block.localNetwork)
            text += QStringLiteral(" lan");
        for (const QString& tunnel : block.tunnels)
            text += QLatin1Char(' ') + tunnel;
        log << text;
        last = block;
        return fail ? NetworkChange{EPERM, QStringLiteral("not permitted")} : NetworkChange{};
    }
    NetworkChange lift() override {
        log << QStringLiteral("lift");
        return fail ? NetworkChange{EPERM, QStringLiteral("not permitted")} : NetworkChange{};
    }
    TrafficBlockFound inPlace() override { return found; }

    QStringList taken() {
        const QStringList all = log;
        log.clear();
        return all;
    }

    QStringList log;
    TrafficBlock last;
    TrafficBlockFound found;
    bool fail = false;
};

IpAddr addr(const char* text) {
    return *ParseIpv4(QLatin1String(text));
}

} // namespace

class TestLeakProtection : public ConnectionTest {
    Q_OBJECT

    RecordingBlocker blocker;

    LeakProtection& protection() { return *engines->leakProtection(); }

    void protect() {
        blocker = RecordingBlocker{};
        engines->createLeakProtection(blocker);
        protection().tunnelInterface = [] {
            return QStringLiteral("ppp0");
        };
        protection().servers = [] {
            return QList<IpAddr>{addr("203.0.113.10")};
        };
        protection().localNetworks = [] {
            return LocalNetworks{{{addr("192.168.1.0"), 24}}, {}};
        };
    }

    void settings(bool killSwitch, bool localNetwork, bool ipv6) {
        AdvancedSettings& a = Advanced();
        a.KillSwitch = killSwitch ? QStringLiteral("2") : QStringLiteral("1");
        a.KillSwitchLocalNetwork = localNetwork ? QStringLiteral("2") : QStringLiteral("1");
        a.Ipv6Block = ipv6 ? QStringLiteral("2") : QStringLiteral("1");
        // The automatic change runs, with a period no test waits for.
        a.AutoChangeEnabled = QStringLiteral("2");
        a.AutoChangeSeconds = QStringLiteral("3600");
    }

    // The monitor's tick once the stand-in reports the link.
    void monitorSeesTheLink() {
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
        vpn->dialupstatusTimer();
        QCOMPARE(VpnConnected, 1);
    }

    void run(const QString& event) {
        if (event == u"connect") {
            connectUp(QStringLiteral("own"));
            vpn->dialupstatusTimer();
        } else if (event == u"change") {
            engines->lineChange()->autochangelineTimer();
            monitorSeesTheLink();
        } else if (event == u"change fails") {
            // The next line's dial fails; the change that follows at once brings the one after.
            qputenv("KVT_STANDIN_SCENARIO", "wrong-password");
            engines->lineChange()->autochangelineTimer();
            qunsetenv("KVT_STANDIN_SCENARIO");
            const RasHandle failing = vpn->DialHandle;
            QTRY_VERIFY_WITH_TIMEOUT(!ras->dialer().isRunning(failing), WaitMs);
            vpn->dialupstatusTimer();
            QVERIFY(vpn->DialHandle != failing);
            monitorSeesTheLink();
        } else if (event == u"drop") {
            const RasHandle handle = vpn->DialHandle;
            ::kill(pid_t(ras->dialer().processId(handle)), SIGUSR1);
            QTRY_VERIFY_WITH_TIMEOUT(!ras->dialer().isRunning(handle), WaitMs);
            vpn->autodialstatusTimer();
            QCOMPARE(VpnConnected, 0);
        } else if (event == u"disconnect") {
            vpn->btn_disconnClick();
        } else if (event == u"refused report") {
            Session().BackendHost = recorder->hostPort();
            recorder->setAnswer(ReportPath, CannedAnswer::text("0"));
            engines->statusReport()->statuscheckTimer();
            QCOMPARE(VpnConnected, 0);
        } else if (event == u"close") {
            engines->mainWindow.FormClose();
        } else {
            QFAIL(qPrintable(QStringLiteral("no event ") + event));
        }
    }

private Q_SLOTS:
    void events_data() {
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("localNetwork");
        QTest::addColumn<bool>("ipv6");
        // Each step: "event: the changes it causes, separated by commas" (none after ":").
        QTest::addColumn<QStringList>("steps");

        QTest::newRow("kill switch and IPv6: kept through changes, a failed dial and a drop")
            << true << true << true
            << QStringList{"connect: apply K6 lan, apply K6 lan ppp0",
                           "change: apply K6 lan, apply K6 lan ppp0",
                           "change fails: apply K6 lan, apply K6 lan ppp0", "drop: apply K6 lan",
                           "connect: apply K6 lan ppp0",
                           // The hang-up takes the tunnel's exception first.
                           "disconnect: apply K6 lan, lift",
                           "connect: apply K6 lan, apply K6 lan ppp0", "close: lift"};
        QTest::newRow("kill switch without the local network")
            << true << false << true
            << QStringList{"connect: apply K6, apply K6 ppp0", "change: apply K6, apply K6 ppp0",
                           "disconnect: apply K6, lift"};
        QTest::newRow("kill switch without the IPv6 block")
            << true << true << false
            << QStringList{"connect: apply K lan, apply K lan ppp0", "drop: apply K lan",
                           "disconnect: lift"};
        QTest::newRow("IPv6 only: from the first link until the user's disconnect")
            << false << true << true
            << QStringList{
                   "connect: apply 6", "change:",          "change fails:",    "drop:",
                   "connect:",         "disconnect: lift", "connect: apply 6", "close: lift"};
        QTest::newRow("a refused status report lifts the block")
            << true << true << true
            << QStringList{"connect: apply K6 lan, apply K6 lan ppp0",
                           "refused report: apply K6 lan, lift"};
        QTest::newRow("IPv6 only: a refused status report lifts it")
            << false << true << true << QStringList{"connect: apply 6", "refused report: lift"};
        QTest::newRow("nothing on: nothing blocked")
            << false << true << false
            << QStringList{"connect:", "change:", "drop:", "connect:", "disconnect:", "close:"};
    }
    void events() {
        QFETCH(bool, killSwitch);
        QFETCH(bool, localNetwork);
        QFETCH(bool, ipv6);
        QFETCH(QStringList, steps);
        settings(killSwitch, localNetwork, ipv6);
        protect();
        for (const QString& step : steps) {
            const QString event = step.section(QLatin1Char(':'), 0, 0);
            const QString changes = step.section(QLatin1Char(':'), 1).trimmed();
            run(event);
            QCOMPARE(blocker.taken().join(QStringLiteral(", ")) + QStringLiteral(" after ") + event,
                     changes + QStringLiteral(" after ") + event);
        }
        QVERIFY(fresh->prompts.messages.isEmpty() ||
                fresh->prompts.messages.first().text.contains(QStringLiteral("在线电脑")));
    }

    // What the kill switch lets through: the servers and the local network the engines name,
    // the tunnel once it is up.
    void theBlocksValues() {
        settings(true, true, true);
        protect();
        run(QStringLiteral("connect"));
        QCOMPARE(blocker.last.servers, QList<IpAddr>{addr("203.0.113.10")});
        QCOMPARE(blocker.last.ipv4Local, (QList<Ipv4Network>{{addr("192.168.1.0"), 24}}));
        QCOMPARE(blocker.last.tunnels, QStringList{"ppp0"});
        QVERIFY(blocker.last.localNetwork && blocker.last.ipv4 && blocker.last.ipv6);
    }

    // Switched on between connects, the kill switch joins at the next connect; switched off,
    // it holds until the user's disconnect.
    void settingsChangeBetweenConnects() {
        settings(false, true, true);
        protect();
        run(QStringLiteral("connect"));
        QCOMPARE(blocker.taken(), QStringList{"apply 6"});
        run(QStringLiteral("drop"));
        Advanced().KillSwitch = QStringLiteral("2");
        run(QStringLiteral("connect"));
        QCOMPARE(blocker.taken(), (QStringList{"apply K6 lan", "apply K6 lan ppp0"}));
        run(QStringLiteral("drop"));
        Advanced().KillSwitch = QStringLiteral("1");
        blocker.taken();
        run(QStringLiteral("connect"));
        QCOMPARE(blocker.taken(), QStringList{"apply K6 lan ppp0"});
        run(QStringLiteral("disconnect"));
        run(QStringLiteral("connect"));
        QCOMPARE(blocker.taken(), (QStringList{"apply K6 lan", "lift", "apply 6"}));
    }

    // The note says what is held back; while a block holds without a connection, Disconnect
    // stays enabled to lift it.
    void noteAndDisconnectButton_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("simplified") << 1;
        QTest::newRow("English") << 2;
        QTest::newRow("traditional") << 3;
    }
    void noteAndDisconnectButton() {
        QFETCH(int, language);
        UiLanguage = language;
        settings(true, true, true);
        protect();
        QVERIFY(engines->panel.trafficNote().isEmpty());
        run(QStringLiteral("connect"));
        const QString killNote =
            language == 2 ? QStringLiteral("Traffic outside the VPN is blocked, IPv6 "
                                           "entirely (kill switch); Disconnect lifts the "
                                           "block")
                          : TextFor(language, "",
                                    "已阻止VPN以外的网络，IPv6全部阻止（换IP或"
                                    "断线时阻止网络）；断开连接即可解除");
        QCOMPARE(engines->panel.trafficNote(), killNote);
        QVERIFY(enabled("btn_disconn"));
        run(QStringLiteral("drop"));
        verifyIdleControlsBut("btn_disconn");
        QVERIFY(enabled("btn_disconn"));
        QCOMPARE(engines->panel.trafficNote(), killNote);
        // The disconnect button lifts it and is disabled again.
        run(QStringLiteral("disconnect"));
        QCOMPARE(blocker.log.last(), QStringLiteral("lift"));
        verifyIdleControls();
        QVERIFY(engines->panel.trafficNote().isEmpty());

        Advanced().KillSwitch = QStringLiteral("1");
        run(QStringLiteral("connect"));
        QCOMPARE(engines->panel.trafficNote(), Ipv6BlockNoteText());
        QCOMPARE(Ipv6BlockNoteText(), language == 2 ? QStringLiteral("IPv6 is blocked while "
                                                                     "connected; Disconnect "
                                                                     "lifts the block")
                                                    : TextFor(language, "",
                                                              "连接期间已阻止IPv6；"
                                                              "断开连接即可解除"));
    }

    // A change that fails is told once, with the reason, until one succeeds; the connection
    // goes on.
    void aFailedChangeIsTold() {
        UiLanguage = 2;
        settings(true, true, true);
        protect();
        blocker.fail = true;
        run(QStringLiteral("connect"));
        QCOMPARE(VpnConnected, 1);
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages[0].text,
                 QStringLiteral("The network could not be blocked: not permitted"));
        QCOMPARE(fresh->prompts.messages[0].icon, UserPrompts::Icon::Warning);
        QVERIFY(engines->panel.trafficNote().isEmpty());
        blocker.fail = false;
        run(QStringLiteral("change"));
        QVERIFY(!engines->panel.trafficNote().isEmpty());
        blocker.fail = true;
        run(QStringLiteral("disconnect"));
        QCOMPARE(fresh->prompts.messages.size(), 3);
        QCOMPARE(fresh->prompts.messages[1].text,
                 QStringLiteral("The network could not be blocked: not permitted"));
        QCOMPARE(fresh->prompts.messages[2].text,
                 QStringLiteral("The network block could not be lifted (as root: nft delete "
                                "table inet kvt): not permitted"));
    }

    // The start: a block a run left while its kill switch held it is told, and lifted on the
    // user's word or kept as this run's own; an IPv6 block left is lifted without a word.
    void leftBlock_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("heldByAnother");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("none") << false << false << false << true << QStringList{} << false;
        QTest::newRow("an IPv6 block")
            << true << false << false << true << QStringList{"lift"} << false;
        QTest::newRow("a kill switch's, lifted")
            << true << true << false << true << QStringList{"lift"} << true;
        QTest::newRow("a kill switch's, kept")
            << true << true << false << false << QStringList{} << true;
        QTest::newRow("another running client's")
            << true << true << true << true << QStringList{} << false;
    }
    void leftBlock() {
        QFETCH(bool, present);
        QFETCH(bool, killSwitch);
        QFETCH(bool, heldByAnother);
        QFETCH(bool, answerYes);
        QFETCH(QStringList, changes);
        QFETCH(bool, asked);
        UiLanguage = 2;
        protect();
        blocker.found = {present, killSwitch, heldByAnother, QString()};
        fresh->prompts.answerYes = answerYes;
        protection().checkLeftBlock();
        QCOMPARE(blocker.taken(), changes);
        QCOMPARE(fresh->prompts.questions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(fresh->prompts.questions[0],
                     QStringLiteral("The network of this computer is still blocked: the client "
                                    "was ended while \"Block the network while the line changes "
                                    "or drops\" held the block. Lift the block now?"));
        const bool kept = asked && !answerYes;
        QCOMPARE(protection().holding(), kept);
        QCOMPARE(enabled("btn_disconn"), kept);
        QCOMPARE(engines->panel.trafficNote().isEmpty(), !kept);
    }

    // A block kept at the start is this run's: the next connect replaces it, with the kill
    // switch whatever the setting, and the user's disconnect lifts it.
    void aKeptBlockIsReplacedThenLifted() {
        settings(false, true, true);
        protect();
        blocker.found = {true, true, false, QString()};
        protection().checkLeftBlock();
        run(QStringLiteral("connect"));
        QCOMPARE(blocker.taken(), (QStringList{"apply K6 lan", "apply K6 lan ppp0"}));
        run(QStringLiteral("disconnect"));
        QCOMPARE(blocker.taken(), (QStringList{"apply K6 lan", "lift"}));
        QVERIFY(!protection().holding());
    }

    void aKeptBlockIsLiftedByDisconnectWithoutAConnection() {
        protect();
        blocker.found = {true, true, false, QString()};
        protection().checkLeftBlock();
        QVERIFY(enabled("btn_disconn"));
        vpn->btn_disconnClick();
        QCOMPARE(blocker.taken(), QStringList{"lift"});
        QVERIFY(!enabled("btn_disconn"));
    }

    // The line list's servers and the direct-route address, once each, only those a route can
    // reach.
    void lineListServers() {
        ReplaceLineCatalogue(QStringLiteral("[A]\n") + line("a", "203.0.113.10", "1") +
                             line("b", "203.0.113.20", "1") + line("again", "203.0.113.10", "1") +
                             line("here", "127.0.0.1", "1") + QStringLiteral("[B]\n") +
                             line("c", "198.51.100.7", "2") + QStringLiteral("empty=\n"));
        Session().DirectRouteAddress = QStringLiteral("203.0.113.30");
        QCOMPARE(LineListServers(), (QList<IpAddr>{addr("203.0.113.10"), addr("203.0.113.20"),
                                                   addr("198.51.100.7"), addr("203.0.113.30")}));
    }

private:
    void verifyIdleControlsBut(const char* except) {
        for (const char* c :
             {"IPAddrTxt", "AreaTxt2", "routetype", "sCheckBox1", "btn_conn", "rb_pptp", "rb_lp2p",
              "cesu", "btn_speed", "vt1", "linenametxt", "linenamesearch"})
            if (qstrcmp(c, except) != 0)
                QVERIFY2(enabled(c), c);
        QCOMPARE(VpnConnected, 0);
    }
};

QTEST_GUILESS_MAIN(TestLeakProtection)
#include "tst_leak_protection.moc"
