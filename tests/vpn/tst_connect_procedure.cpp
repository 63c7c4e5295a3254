// The connect procedure: from the selected line to a running dial: the dial account by the
// line's mark, the pre-dial query, the entry's values and security options, the dial names,
// the timers and texts a dial starts with.

#include "backend/session_keys.h"
#include "common/deployment.h"
#include "common/md5_hex.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "vpn/dial_names.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_texts.h"

#include <QTest>

using namespace kvt;
using namespace kvt::test;

class TestConnectProcedure : public ConnectionTest {
    Q_OBJECT

private Q_SLOTS:
    void noLineSelectedOnlyMovesTheFocus() {
        engines->lines.IPAddrTxtIndex = -1;
        vpn->btn_connClick();
        QCOMPARE(fresh->prompts.focused, QStringList{QStringLiteral("IPAddrTxt")});
        QVERIFY(enabled("btn_conn"));
        QVERIFY(!vpn->dialupstatus.isActive());
        QVERIFY(runs().isEmpty());
    }

    // Mended: the window used to stay in the connecting state until Disconnect was pressed.
    void lineWithoutValueReturnsToIdle() {
        selectLine(QStringLiteral("empty"));
        vpn->btn_connClick();
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages.first().text,
                 QStringLiteral("发生错误，请关闭程序再重新运行"));
        verifyIdleControls();
        QCOMPARE(engines->panel.statuslabel(), QStringLiteral("连接已经断开"));
        QVERIFY(runs().isEmpty());
    }

    void accountByMarkNumber_data() {
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("queries");
        QTest::newRow("mark 1") << "own"
                                << "demo" << 0;
        QTest::newRow("mark 3") << "realm3"
                                << "quorvane03\\demo" << 0;
        QTest::newRow("mark 5") << "realm5"
                                << "quorvane05\\demo" << 0;
        QTest::newRow("mark 7") << "realm7"
                                << "quorvane07\\demo" << 0;
        QTest::newRow("mark 2") << "pool"
                                << "demo" << 1;
        QTest::newRow("mark 8") << "mark8"
                                << "demo" << 1;
        QTest::newRow("no mark") << "nomark"
                                 << "demo" << 1;
    }
    void accountByMarkNumber() {
        QFETCH(QString, lineName);
        QFETCH(QString, user);
        QFETCH(int, queries);
        Session().BackendHost = recorder->hostPort(); // answers with the own-account token
        selectLine(lineName);
        vpn->btn_connClick();
        QVERIFY(vpn->DialHandle != 0);
        QCOMPARE(recorder->requestCount(), queries);
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, WaitMs);
        QCOMPARE(pppdOption(lastOptions(), "user"), user);
        QCOMPARE(pppdOption(lastOptions(), "password"), QStringLiteral("demo123"));
        QCOMPARE(vpn->OwnAccountDial, 1);
        if (queries == 0)
            return;
        const RecordedRequest request = recorder->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, Script.toUtf8());
        const QString checkcode =
            Md5Hex(Session().SessionKey1 + DeploymentText(deployment::CheckcodeWord) +
                   Session().SessionKey2);
        QCOMPARE(vpn->LineQueryCheckcode, checkcode);
        const QStringList fields = QString::fromUtf8(request.body).split(QLatin1Char('&'));
        QCOMPARE(fields.size(), 4);
        QVERIFY(fields[0].startsWith(QStringLiteral("serverip=127.0.0.")));
        QCOMPARE(fields[1], QStringLiteral("username=demo"));
        QCOMPARE(fields[2], QStringLiteral("Upassword=demo123"));
        QCOMPARE(fields[3], QStringLiteral("checkcode=") + checkcode);
    }

    // Every answer the reference backend gives, through the real script.
    void predialAnswersOfTheBackend_data() {
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<bool>("badCheckcode");
        QTest::addColumn<QString>("user"); // empty: no dial
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("own");
        QTest::newRow("own account") << "server-own" << false << "demo"
                                     << "demo123" << 1;
        QTest::newRow("pool account") << "pool" << false << "pool201"
                                      << "poolpw201" << 0;
        QTest::newRow("named account") << "named" << false << "kvtrealm9\\demo"
                                       << "demo123" << 1;
        QTest::newRow("server not listed") << "mark8" << false << ""
                                           << "" << 1;
        QTest::newRow("wrong checkcode") << "pool" << true << ""
                                         << "" << 1;
    }
    void predialAnswersOfTheBackend() {
        QFETCH(QString, lineName);
        QFETCH(bool, badCheckcode);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, own);
        if (badCheckcode)
            Session().SessionKey2 = Md5Hex(QStringLiteral("not the key"));
        selectLine(lineName);
        vpn->btn_connClick();
        if (user.isEmpty()) {
            QCOMPARE(fresh->prompts.messages.size(), 1);
            QCOMPARE(fresh->prompts.messages.first().text,
                     QStringLiteral("无法向服务器查询线路信息，请重新尝试连接或稍后再试."));
            verifyIdleControls();
            QCOMPARE(vpn->DialHandle, RasHandle(0));
            QVERIFY(entries().isEmpty());
            QVERIFY(runs().isEmpty());
            return;
        }
        QVERIFY(fresh->prompts.messages.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, WaitMs);
        QCOMPARE(pppdOption(lastOptions(), "user"), user);
        QCOMPARE(pppdOption(lastOptions(), "password"), password);
        QCOMPARE(vpn->OwnAccountDial, own);
    }

    void predialWithoutAnswer() {
        RefusingPort refusing;
        Session().BackendHost = refusing.hostPort();
        UiLanguage = 2;
        selectLine(QStringLiteral("pool"));
        vpn->btn_connClick();
        QCOMPARE(engines->panel.statuslabel(),
                 QStringLiteral("network quality is poor, please try connecting "
                                "again or try again later"));
        verifyIdleControls();
        QVERIFY(fresh->prompts.messages.isEmpty());
        QVERIFY(runs().isEmpty());
    }

    void predialAnswerShapes_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("own");
        const QString one = QLatin1String(PoolAccountSeparator);
        const QString two = QLatin1String(NamedAccountSeparator);
        const auto name = [](const char* text) {
            return QString::fromStdString(server::scrambleUserName(text));
        };
        const auto secret = [](const char* text) {
            return QString::fromStdString(server::scrambleLong(text));
        };
        QTest::newRow("token") << QString::fromLatin1(OwnAccountToken) << "u"
                               << "p" << 1;
        QTest::newRow("token with line break") << QString::fromLatin1(OwnAccountToken) + "\n"
                                               << ""
                                               << "p" << 1;
        QTest::newRow("pool") << name("pool7") + one + secret("s3cret") << "pool7"
                              << "s3cret" << 0;
        QTest::newRow("named") << "9" + two + name("realm\\u") << "realm\\u"
                               << "p" << 1;
        QTest::newRow("separator one first") << one + secret("s3cret") << ""
                                             << "p" << 1;
        QTest::newRow("nothing after separator one") << name("x") + one << ""
                                                     << "p" << 1;
        QTest::newRow("neither") << "error"
                                 << ""
                                 << "p" << 1;
    }
    void predialAnswerShapes() {
        QFETCH(QString, answer);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, own);
        const PredialAccount account =
            DecodePredialAnswer(answer, QStringLiteral("u"), QStringLiteral("p"));
        QCOMPARE(account.userName, user);
        if (!user.isEmpty())
            QCOMPARE(account.password, password);
        QCOMPARE(account.ownAccountDial, own);
    }

    // Nothing the backend sends reaches pppd, pptp or xl2tpd as an option or as shell text.
    void backendValuesThatCannotBeWrittenAreRefused_data() {
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<QByteArray>("answer"); // empty: no pre-dial query
        QTest::newRow("address with spaces") << "spaced" << QByteArray();
        QTest::newRow("address with shell text") << "shell" << QByteArray();
        QTest::newRow("password with line break")
            << "pool"
            << QByteArray::fromStdString(server::scrambleUserName("pool7") + PoolAccountSeparator +
                                         server::scrambleLong("pw\nplugin /tmp/evil.so"));
        QTest::newRow("dial name with line break")
            << "named"
            << QByteArray::fromStdString("9" + std::string(NamedAccountSeparator) +
                                         server::scrambleUserName("u\nnoauth"));
    }
    void backendValuesThatCannotBeWrittenAreRefused() {
        QFETCH(QString, lineName);
        QFETCH(QByteArray, answer);
        if (!answer.isEmpty()) {
            Session().BackendHost = recorder->hostPort();
            recorder->setDefaultAnswer(CannedAnswer::text(answer));
        }
        UiLanguage = 2;
        selectLine(lineName);
        vpn->btn_connClick();
        QVERIFY2(engines->panel.statuslabel().startsWith(QStringLiteral("Error cole:604-")),
                 qPrintable(engines->panel.statuslabel()));
        verifyIdleControls();
        QVERIFY(fresh->prompts.messages.isEmpty());
        QVERIFY(entries().isEmpty());
        QVERIFY(runs().isEmpty());
        QVERIFY(!vpn->dialupstatus.isActive());
    }

    void backendValuesThatNeedQuotingStayOneValue() {
        const std::string name = "a b\" noauth #x -detach";
        Session().BackendHost = recorder->hostPort();
        recorder->setDefaultAnswer(CannedAnswer::text(QByteArray::fromStdString(
            "9" + std::string(NamedAccountSeparator) + server::scrambleUserName(name))));
        selectLine(QStringLiteral("named"));
        vpn->btn_connClick();
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, WaitMs);
        const QByteArray options = lastOptions();
        QCOMPARE(pppdOption(options, "user"), QString::fromStdString(name));
        QCOMPARE(options.count("\nnoauth\n"), 1);
        QVERIFY(!options.contains("\n-detach"));
    }

    void securityOptions_data() {
        QTest::addColumn<bool>("modeOne");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("onlyMsChapV2");
        QTest::newRow("mode one, box checked") << true << true << true;
        QTest::newRow("mode one, box clear") << true << false << false;
        QTest::newRow("mode two, box checked") << false << true << false;
    }
    void securityOptions() {
        QFETCH(bool, modeOne);
        QFETCH(bool, box);
        QFETCH(bool, onlyMsChapV2);
        if (modeOne)
            vpn->rb_pptpClick();
        else
            vpn->rb_lp2pClick();
        vpn->sCheckBox1 = box;
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, WaitMs);
        const RasEntryEditor& e = ras->entryEditor();
        QCOMPARE(e.DeviceName, modeOne ? QStringLiteral("WAN 微型端口 (PPTP)")
                                       : QStringLiteral("WAN 微型端口 (L2TP)"));
        QCOMPARE(e.VpnStrategy, modeOne ? VpnStrategyPptpOnly : VpnStrategyL2tpOnly);
        QCOMPARE(e.EncryptionType, onlyMsChapV2 ? EncryptionType128Bit : EncryptionTypeOptional);
        QCOMPARE(e.RequirePAP, !onlyMsChapV2);
        QCOMPARE(e.RequireCHAP, !onlyMsChapV2);
        QCOMPARE(e.RequireMsCHAP, !onlyMsChapV2);
        QVERIFY(e.RequireMsCHAP2 && e.RequireDataEncryption && e.SoftwareCompression && e.Custom);
        QCOMPARE(e.PType, PTypeVpn);
        QCOMPARE(e.DeviceType, QStringLiteral("vpn"));
        const QByteArray options = lastOptions();
        QCOMPARE(options.contains("\nrequire-mppe-128\n"), onlyMsChapV2);
        QCOMPARE(options.contains("\nrefuse-pap\n"), onlyMsChapV2);
        QCOMPARE(options.contains("\nrefuse-mschap\n"), onlyMsChapV2);
        QVERIFY(!options.contains("\nrefuse-mschap-v2\n"));
        QCOMPARE(options.contains("\npty "), modeOne);
        QCOMPARE(runs("xl2tpd-runs").size(), modeOne ? 0 : 1);
    }

    void modeLabels() {
        UiLanguage = 2;
        vpn->rb_lp2pClick();
        QCOMPARE(engines->panel.protocollabel(), QStringLiteral("Protocol: Mode two"));
        QVERIFY(!vpn->rb_pptp);
        vpn->rb_pptpClick();
        QCOMPARE(engines->panel.protocollabel(), QStringLiteral("Protocol: Mode one"));
    }

    void dialNames() {
        QCOMPARE(DialEntryNameAt(QDateTime(QDate(2025, 1, 5), QTime(9, 7, 3, 456))),
                 QStringLiteral("0105973456"));
        QCOMPARE(DialEntryNameAt(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 7))),
                 QStringLiteral("1231235959"
                                "07"));
        const QString digits = RandomDigits(8);
        QCOMPARE(digits.size(), 8);
        for (const QChar c : digits)
            QVERIFY(c.isDigit());

        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QCOMPARE(vpn->DialEntryName, QStringLiteral("0105973456"));
        QCOMPARE(vpn->DialUniqueId.size(), 4 + 10 + 8);
        QVERIFY(vpn->DialUniqueId.startsWith(QStringLiteral("20250105973456")));
        QCOMPARE(connection().EntryName, vpn->DialEntryName);
    }

    void dialStartTimersAndTexts() {
        engines->lines.lineList().setFocusedRow(2);
        const quint64 focusedId = engines->lines.lineList().rowId(2);
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QCOMPARE(engines->lines.lineList().RotationCursor, focusedId);
        verifyConnectingControls();
        QCOMPARE(engines->panel.statuslabel(), QStringLiteral("正在建立连接"));
        QCOMPARE(vpn->StatusBar1Panel0, QStringLiteral("正在建立连接"));
        QCOMPARE(engines->panel.linelabel(), QStringLiteral("连接线路：own"));
        QCOMPARE(vpn->dialupstatus.interval(), 1000);
        QCOMPARE(vpn->dialupcheck.interval(), 14000);
        for (QTimer* t : {&vpn->dialupstatus, &vpn->Timer2, &vpn->rast12, &vpn->dialupcheck})
            QVERIFY2(t->isActive(), qPrintable(t->objectName()));
        QCOMPARE(vpn->ConnectStartTime, clock);
        QCOMPARE(vpn->DialServerAddress, QStringLiteral("127.0.0.11"));
        QCOMPARE(vpn->LineMarkNum, QStringLiteral("1"));
        QCOMPARE(RoutesAdded, 1);
        QCOMPARE(network.added, 1);
        QCOMPARE(entries(), QStringList{vpn->DialEntryName});

        // The routes are added once per session, not per dial.
        clock = clock.addSecs(1);
        vpn->btn_connClick();
        QCOMPARE(network.added, 1);
    }

    void routeFailureDoesNotStopTheDial() {
        network.fail = true;
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QCOMPARE(RoutesAdded, 1);
        QVERIFY(vpn->DialHandle != 0);
        vpn->btn_disconnClick();
        QCOMPARE(RoutesAdded, 0);
        QCOMPARE(network.removed, 1);
    }

    void automaticChangeTimerAtConnect_data() {
        QTest::addColumn<bool>("userConnect");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("interval"); // 0: not started
        QTest::newRow("30") << true << "30" << 40000;
        QTest::newRow("29") << true << "29" << 0;
        QTest::newRow("not a number") << true << "3O" << 0;
        QTest::newRow("rotation connect") << false << "30" << 0;
    }
    void automaticChangeTimerAtConnect() {
        QFETCH(bool, userConnect);
        QFETCH(QString, seconds);
        QFETCH(int, interval);
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        Advanced().AutoChangeSeconds = seconds;
        selectLine(QStringLiteral("own"));
        if (userConnect)
            vpn->btn_connClick();
        else
            vpn->btn_conn2Click();
        QVERIFY(vpn->DialHandle != 0);
        QCOMPARE(engines->lineChange()->autochangeline.isActive(), interval != 0);
        if (interval != 0)
            QCOMPARE(engines->lineChange()->autochangeline.interval(), interval);
        else
            QCOMPARE(engines->lineChange()->autochangeline.interval(), 30000);
    }

    void missingPppdFailsTheDialStart() {
        config.pppd = dir->filePath(QStringLiteral("no-pppd"));
        makeEngine();
        UiLanguage = 2;
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QVERIFY2(engines->panel.statuslabel().startsWith(
                     QStringLiteral("Error cole:608-pppd was not found")),
                 qPrintable(engines->panel.statuslabel()));
        verifyIdleControls();
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        QVERIFY(entries().isEmpty());
        QVERIFY(!vpn->dialupstatus.isActive());
    }

    void entryThatCannotBeStored() {
        QFile blocker(dir->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        config.peersDir = dir->filePath(QStringLiteral("file/peers"));
        makeEngine();
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages.first().text, EntryStoreFailedText());
        QVERIFY(fresh->prompts.messages.first().text.startsWith(
            QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:\r\n\r\n1、")));
        verifyIdleControls();
        QVERIFY(runs().isEmpty());
    }

    void twoConnectsInARow() {
        connectUp(QStringLiteral("own"));
        const RasHandle first = vpn->DialHandle;
        const QString firstEntry = vpn->DialEntryName;
        clock = clock.addSecs(2);
        vpn->btn_connClick();
        // The second connect hung up the first dial and deleted its entry before writing its
        // own.
        QVERIFY(!ras->dialer().isRunning(first));
        QCOMPARE(ras->dialer().state(first), RasStateDisconnected);
        QVERIFY(vpn->DialHandle != first);
        QVERIFY(vpn->DialEntryName != firstEntry);
        QCOMPARE(entries(), QStringList{vpn->DialEntryName});
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
    }

    void modeTwoDialsThroughItsOwnXl2tpd() {
        vpn->rb_lp2pClick();
        connectUp(QStringLiteral("own"));
        QCOMPARE(runs("xl2tpd-runs").size(), 1);
        vpn->dialupstatusTimer();
        QCOMPARE(VpnConnected, 1);
        vpn->btn_disconnClick();
        QCOMPARE(int(connection().ConnectState), RasStateDisconnected);
    }
};

QTEST_GUILESS_MAIN(TestConnectProcedure)
#include "tst_connect_procedure.moc"
