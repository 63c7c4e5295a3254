// The line change on the client's engines, dialling with the stand-in pppd: the row it moves
// to, the throttle of the one-key change, the period of the automatic change, the status texts
// and waits of a change, a failed browser clean-up, requests that come while a change waits,
// and a disconnect or the window's close during a change. The change's waits run on virtual
// time, so a case that spans half a minute takes no real time.

#include "app/ui/main_window.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "virtual_time.h"
#include "vpn/status_panel.h"

#include <QAction>
#include <QTest>

using namespace kvt;
using namespace kvt::test;

namespace {

// Four lines that dial with the login's own account (mark 1): address and online rate. Their
// names and rates sort in different orders: by name alpha beta delta gamma, by rate gamma
// alpha delta beta.
struct RotationLine {
    const char* name;
    const char* address;
    const char* rate;
};
const RotationLine rotationLines[] = {{"alpha", "127.0.0.61", "45%"},
                                      {"beta", "127.0.0.62", "90%"},
                                      {"gamma", "127.0.0.63", "10%"},
                                      {"delta", "127.0.0.64", "70%"}};

// `betaMark` "2" makes beta a line whose account the backend is asked for before the dial.
QString rotationCatalogue(const char* betaMark = "1") {
    QString text = QStringLiteral("[") + Area + QStringLiteral("]\n");
    for (const RotationLine& l : rotationLines) {
        const char* mark = qstrcmp(l.name, "beta") == 0 ? betaMark : "1";
        text += QString::fromUtf8(l.name) + QLatin1Char('=') +
                QString::fromStdString(server::scrambleShort(l.address)) + QLatin1Char(',') +
                QLatin1String(l.rate) + QStringLiteral(",0,") + QLatin1String(mark) +
                QStringLiteral(",0\n");
    }
    return text;
}

QString addressOf(const QString& name) {
    for (const RotationLine& l : rotationLines)
        if (name == QLatin1String(l.name))
            return QLatin1String(l.address);
    return {};
}

const QString readyText = QStringLiteral("正在准备连接下一条线路");
const QString cleaningText = QStringLiteral("正在清理缓存和cookies");
const QString tooFrequentText = QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可");

} // namespace

class TestLineChange : public ConnectionTest {
    Q_OBJECT

    VirtualTime time;
    LineChange* change = nullptr;
    int finished = 0;
    int rotationDials = 0; // dials started by the rotation's connect
    bool cleanUpSucceeds = true;
    QList<qint64> cleanUps;      // when the browser clean-up ran
    QStringList statusAtCleanUp; // the status text it ran under
    QStringList statusTexts;     // "<ms> <text>", each new status text on virtual time
    qint64 origin = 0;           // the time the timeline counts from
    QString lastStatus;

    // The rotation's lines in the list, the change's waits on virtual time and its browser
    // clean-up recorded.
    void prepare(const char* betaMark = "1") {
        time = VirtualTime{};
        ReplaceLineCatalogue(rotationCatalogue(betaMark));
        engines->lines.AreaTxt2Change();
        change = engines->lineChange();
        change->pumpWait = [this](int ms) {
            time.wait(ms);
        };
        finished = 0;
        cleanUpSucceeds = true;
        cleanUps.clear();
        statusAtCleanUp.clear();
        change->cleanBrowser = [this] {
            cleanUps << time.now();
            statusAtCleanUp << engines->panel.statuslabel();
            return cleanUpSucceeds;
        };
        QObject::connect(change, &LineChange::changeFinished, change, [this] { ++finished; });
        rotationDials = 0;
        QObject::connect(vpn, &VpnEngine::dialStarted, change, [this](bool userConnect) {
            if (!userConnect)
                ++rotationDials;
        });
    }

    // Records every new status text from now on, with its time counted from now.
    void recordStatusTexts() {
        origin = time.now();
        statusTexts.clear();
        lastStatus.clear();
        QObject::connect(&engines->panel, &StatusPanel::changed, change, [this] {
            const QString text = engines->panel.statuslabel();
            if (text == lastStatus)
                return; // another label changed
            lastStatus = text;
            statusTexts << QString::number(time.now() - origin) + QLatin1Char(' ') + text;
        });
    }

    int rowNamed(const QString& name) const {
        const LineListModel& list = engines->lines.lineList();
        for (int row = 0; row < list.rowCount(); ++row)
            if (list.record(row).name == name)
                return row;
        return -1;
    }
    QString focusedName() const {
        const LineListModel& list = engines->lines.lineList();
        const int row = list.focusedRow();
        return row >= 0 ? list.record(row).name : QString();
    }

    // The user clicks the row (or, with no row, picks `chosen` in the line chooser), connects
    // and the connection comes up.
    void userConnects(const QString& clicked, const QString& chosen = {}) {
        if (!clicked.isEmpty()) {
            const int row = rowNamed(clicked);
            QVERIFY2(row >= 0, qPrintable(clicked));
            engines->lines.lineList().setFocusedRow(row);
            engines->lines.vt1Click();
        } else {
            selectLine(chosen);
        }
        vpn->btn_connClick();
        QVERIFY(vpn->DialHandle != 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateConnected, WaitMs);
        vpn->dialupstatusTimer();
        QCOMPARE(VpnConnected, 1);
    }

    void switchEverythingOn() {
        AdvancedSettings& settings = Advanced();
        settings.AutoChangeEnabled = QStringLiteral("2");
        settings.AutoChangeSeconds = QStringLiteral("30");
        settings.HotKeyEnabled = QStringLiteral("2");
    }

    void runChange(bool oneKey) {
        if (oneKey)
            change->onechangelineClick();
        else
            change->autochangelineTimer();
    }

private Q_SLOTS:
    void changeMovesToTheNextRow_data() {
        QTest::addColumn<QString>("search");   // narrows the list first; empty: every line
        QTest::addColumn<int>("sortByColumn"); // one header click on it; -1: document order
        QTest::addColumn<QString>("clicked");  // the row the user clicked before connecting
        QTest::addColumn<QString>("chosen");   // without a click: the chooser's line
        QTest::addColumn<bool>("oneKey");
        QTest::addColumn<QString>("expected");

        for (const bool oneKey : {false, true}) {
            const char* how = oneKey ? "one key" : "automatic";
            QTest::addRow("%s: after a click, the row below", how) << "" << -1 << "beta"
                                                                   << "" << oneKey << "gamma";
            QTest::addRow("%s: from the last row to the first", how) << "" << -1 << "delta"
                                                                     << "" << oneKey << "alpha";
            QTest::addRow("%s: one row, the same line again", how) << "bet" << -1 << "beta"
                                                                   << "" << oneKey << "beta";
        }
        // Online rate, descending after one click: beta delta alpha gamma.
        QTest::newRow("the row below in the current sort") << "" << 2 << "beta"
                                                           << "" << false << "delta";
        // Name, descending after one click: gamma delta beta alpha.
        QTest::newRow("wrapping in the current sort") << "" << 0 << "alpha"
                                                      << "" << true << "gamma";
        QTest::newRow("no row focused: the first row") << "" << -1 << ""
                                                       << "gamma" << false << "alpha";
        // A search that matched nothing leaves no row to move to: the chooser's line again.
        QTest::newRow("no row: the chooser's line again") << "zzz" << -1 << ""
                                                          << "gamma" << false << "gamma";
    }
    void changeMovesToTheNextRow() {
        QFETCH(QString, search);
        QFETCH(int, sortByColumn);
        QFETCH(QString, clicked);
        QFETCH(QString, chosen);
        QFETCH(bool, oneKey);
        QFETCH(QString, expected);
        prepare();
        switchEverythingOn();
        if (!search.isEmpty()) {
            engines->lines.linenametxt = search;
            engines->lines.linenamesearchClick();
        }
        if (sortByColumn >= 0)
            engines->lines.lineList().headerClick(sortByColumn);
        userConnects(clicked, chosen);
        if (QTest::currentTestFailed())
            return;
        const RasHandle first = vpn->DialHandle;

        runChange(oneKey);

        QCOMPARE(changeTicks, 1);
        QCOMPARE(finished, 1);
        QVERIFY(!change->changing());
        QVERIFY(!ras->dialer().isRunning(first));
        QCOMPARE(engines->lines.IPAddrTxtText(), expected);
        QCOMPARE(vpn->DialServerAddress, addressOf(expected));
        QVERIFY(vpn->DialHandle != 0 && vpn->DialHandle != first);
        QCOMPARE(rotationDials, 1);
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, WaitMs); // the stand-in dials it
        const LineListModel& list = engines->lines.lineList();
        if (list.rowCount() > 0) {
            QCOMPARE(focusedName(), expected);
            QCOMPARE(list.RotationCursor, list.rowId(list.focusedRow()));
        }
        QVERIFY(fresh->prompts.messages.isEmpty());
        QCOMPARE(change->onechangetime.isActive(), oneKey);
        QVERIFY(change->autochangeline.isActive()); // the rotation leaves it running
    }

    void successiveChangesWalkTheListAndWrap() {
        prepare();
        switchEverythingOn();
        userConnects(QStringLiteral("beta"));
        QStringList dialled;
        for (int i = 0; i < 5; ++i) {
            change->autochangelineTimer();
            dialled << engines->lines.IPAddrTxtText();
            QCOMPARE(vpn->DialServerAddress, addressOf(dialled.last()));
        }
        QCOMPARE(dialled, (QStringList{"gamma", "delta", "alpha", "beta", "gamma"}));
        QCOMPARE(changeTicks, 5);
        QCOMPARE(rotationDials, 5);
    }

    void throttle_data() {
        QTest::addColumn<QString>("hotKey");
        QTest::addColumn<QList<int>>("pressesAfterMs"); // after the first press finished
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("changes"); // changes carried out, the first press's included
        QTest::newRow("20 s after: refused") << "2" << QList<int>{20000} << 1 << 1;
        QTest::newRow("30 s after: carried out") << "2" << QList<int>{30000} << 0 << 2;
        // 15 s to the throttle's tick and 12 s inside it; a refusal adds nothing.
        QTest::newRow("refused at 20 s, carried out at 28 s")
            << "2" << QList<int>{20000, 28000} << 1 << 2;
        QTest::newRow("hot key off: nothing, then the warning within 27 s")
            << "1" << QList<int>{20000} << 1 << 0;
        QTest::newRow("hot key off: nothing, 30 s later nothing again")
            << "1" << QList<int>{30000} << 0 << 0;
    }
    void throttle() {
        QFETCH(QString, hotKey);
        QFETCH(QList<int>, pressesAfterMs);
        QFETCH(int, warnings);
        QFETCH(int, changes);
        prepare();
        Advanced().HotKeyEnabled = hotKey;
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        const QString connected = engines->panel.statuslabel();

        change->onechangelineClick();
        const qint64 finishedAt = time.now();
        QVERIFY(change->onechangetime.isActive());
        QCOMPARE(change->onechangetime.interval(), 15000);
        if (hotKey != u"2") {
            QCOMPARE(changeTicks, 0);
            QCOMPARE(engines->panel.statuslabel(), connected);
            QCOMPARE(finishedAt, 0);
        }
        // The throttle's tick when its interval has passed; the presses as they come.
        time.at(finishedAt + change->onechangetime.interval(), [this] {
            if (change->onechangetime.isActive())
                change->onechangetimeTimer();
        });
        for (const int after : pressesAfterMs)
            time.at(finishedAt + after, [this] { change->onechangelineClick(); });
        time.advance(finishedAt + 60000);

        QCOMPARE(fresh->prompts.messages.size(), warnings);
        for (const RecordingPrompts::Message& m : std::as_const(fresh->prompts.messages)) {
            QCOMPARE(m.text, tooFrequentText);
            QCOMPARE(m.icon, UserPrompts::Icon::Warning);
        }
        QCOMPARE(changeTicks, changes);
        QCOMPARE(rotationDials, changes);
        const char* const dialled[] = {"alpha", "beta", "gamma"};
        QCOMPARE(vpn->DialServerAddress, addressOf(dialled[changes]));
    }

    void automaticPeriod_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<bool>("offBeforeTick");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("changes");
        QTest::newRow("\"30\": every 40 s") << "30" << false << true << 1;
        QTest::newRow("\"29\": never starts") << "29" << false << false << 0;
        QTest::newRow("switched off while running: the tick does nothing")
            << "30" << true << true << 0;
    }
    void automaticPeriod() {
        QFETCH(QString, seconds);
        QFETCH(bool, offBeforeTick);
        QFETCH(bool, running);
        QFETCH(int, changes);
        prepare();
        Advanced().AutoChangeEnabled = QStringLiteral("2");
        Advanced().AutoChangeSeconds = seconds;
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(change->autochangeline.isActive(), running);
        if (!running)
            return;
        QCOMPARE(change->autochangeline.interval(), 40000);
        if (offBeforeTick)
            Advanced().AutoChangeEnabled = QStringLiteral("1");
        change->autochangelineTimer();
        QCOMPARE(changeTicks, changes);
        QCOMPARE(vpn->DialServerAddress, addressOf(changes ? "beta" : "alpha"));
        QVERIFY(change->autochangeline.isActive());
        QCOMPARE(change->autochangeline.interval(), 40000);
    }

    void statusTextsAndWaits_data() {
        QTest::addColumn<bool>("oneKey");
        QTest::addColumn<bool>("clean");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts"); // "<ms after the start> <status text>"
        QTest::addColumn<qint64>("cleanUpAt");  // -1: no clean-up
        QTest::newRow("automatic") << false << false << 1
                                   << QStringList{"0 " + readyText, "1000 正在断开",
                                                  "1000 连接已经断开", "3000 正在建立连接"}
                                   << qint64(-1);
        // The cleaning text follows the hang-up; the clean-up runs one second later.
        QTest::newRow("automatic, cleaning")
            << false << true << 1
            << QStringList{"0 " + readyText, "1000 正在断开", "1000 连接已经断开",
                           "1000 " + cleaningText, "4000 正在建立连接"}
            << qint64(2000);
        QTest::newRow("automatic, cleaning, English")
            << false << true << 2
            << QStringList{"0 ready to connect next line...", "1000 disconnecting....",
                           "1000 Disconected", "1000 cleaning IE cache and cookies",
                           "4000 Connecting..."}
            << qint64(2000);
        QTest::newRow("one key") << true << false << 1
                                 << QStringList{"0 " + readyText, "2000 正在断开",
                                                "2000 连接已经断开", "4000 正在建立连接"}
                                 << qint64(-1);
        // The one-key change cleans before it hangs up.
        QTest::newRow("one key, cleaning")
            << true << true << 1
            << QStringList{"0 " + readyText, "2000 " + cleaningText, "3000 正在断开",
                           "3000 连接已经断开", "5000 正在建立连接"}
            << qint64(3000);
    }
    void statusTextsAndWaits() {
        QFETCH(bool, oneKey);
        QFETCH(bool, clean);
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        QFETCH(qint64, cleanUpAt);
        prepare();
        switchEverythingOn();
        const QString cleanSetting = clean ? QStringLiteral("2") : QStringLiteral("1");
        Advanced().AutoChangeCleanCache = cleanSetting;
        Advanced().HotKeyCleanCache = cleanSetting;
        UiLanguage = language;
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        time.waits.clear();
        recordStatusTexts();

        runChange(oneKey);

        QCOMPARE(statusTexts, texts);
        if (cleanUpAt < 0) {
            QVERIFY(cleanUps.isEmpty());
        } else {
            QCOMPARE(cleanUps, QList<qint64>{cleanUpAt});
            QCOMPARE(statusAtCleanUp.size(), 1);
            QVERIFY(statusAtCleanUp.first().startsWith(language == 2 ? "cleaning" : "正在清理"));
        }
        // Three seconds of waits before an automatic dial, four before a one-key dial, one
        // more for the cleaning.
        QList<int> waits = oneKey ? QList<int>{2000} : QList<int>{1000};
        if (clean)
            waits << 1000;
        waits << 2000;
        QCOMPARE(time.waits, waits);
        QCOMPARE(engines->panel.statuslabelColor(), StatusPanel::Red);
        QCOMPARE(vpn->DialServerAddress, addressOf("beta"));
    }

    void redTexts() {
        prepare();
        switchEverythingOn();
        Advanced().AutoChangeCleanCache = QStringLiteral("2");
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        engines->panel.setStatuslabelColor(StatusPanel::Black);
        QList<QPair<QString, quint32>> seen;
        QObject::connect(&engines->panel, &StatusPanel::changed, change, [&] {
            seen << qMakePair(engines->panel.statuslabel(), engines->panel.statuslabelColor());
        });
        change->autochangelineTimer();
        QVERIFY(seen.contains(qMakePair(readyText, StatusPanel::Red)));
        QVERIFY(seen.contains(qMakePair(cleaningText, StatusPanel::Red)));
    }

    void failedCleanUpEndsTheChange_data() {
        QTest::addColumn<bool>("oneKey");
        QTest::newRow("automatic: the line stays hung up") << false;
        QTest::newRow("one key: nothing hung up, no throttle") << true;
    }
    void failedCleanUpEndsTheChange() {
        QFETCH(bool, oneKey);
        prepare();
        switchEverythingOn();
        Advanced().AutoChangeCleanCache = QStringLiteral("2");
        Advanced().HotKeyCleanCache = QStringLiteral("2");
        cleanUpSucceeds = false;
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        const RasHandle first = vpn->DialHandle;

        runChange(oneKey);

        QCOMPARE(cleanUps.size(), 1);
        QCOMPARE(changeTicks, 1);
        QCOMPARE(finished, 1);
        QVERIFY(!change->changing());
        QVERIFY(fresh->prompts.messages.isEmpty()); // silently
        QCOMPARE(engines->panel.statuslabel(), cleaningText);
        QCOMPARE(rotationDials, 0); // nothing dialled
        QCOMPARE(runs().size(), 1);
        QVERIFY(!change->onechangetime.isActive());
        QVERIFY(change->autochangeline.isActive());
        if (oneKey) {
            QCOMPARE(vpn->DialHandle, first);
            QVERIFY(ras->dialer().isRunning(first));
            QCOMPARE(VpnConnected, 1);
        } else {
            QCOMPARE(vpn->DialHandle, RasHandle(0));
            QVERIFY(!ras->dialer().isRunning(first));
            verifyIdleControls();
        }
    }

    void requestDuringAChangeIsRefused_data() {
        QTest::addColumn<bool>("firstOneKey");
        QTest::addColumn<bool>("secondOneKey");
        QTest::addColumn<int>("atMs");
        QTest::newRow("hot key in a one-key change's first wait") << true << true << 1000;
        QTest::newRow("hot key in a one-key change's wait for the next line")
            << true << true << 3000;
        QTest::newRow("automatic tick in a one-key change") << true << false << 1000;
        QTest::newRow("hot key in an automatic change") << false << true << 500;
        QTest::newRow("automatic tick in an automatic change") << false << false << 2000;
    }
    void requestDuringAChangeIsRefused() {
        QFETCH(bool, firstOneKey);
        QFETCH(bool, secondOneKey);
        QFETCH(int, atMs);
        prepare();
        switchEverythingOn();
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        bool changingThen = false;
        time.after(atMs, [&] {
            changingThen = change->changing();
            runChange(secondOneKey);
        });

        runChange(firstOneKey);

        QVERIFY(changingThen);
        QCOMPARE(changeTicks, 1);
        QCOMPARE(finished, 1);
        QVERIFY(fresh->prompts.messages.isEmpty());
        QCOMPARE(vpn->DialServerAddress, addressOf("beta"));
        QCOMPARE(rotationDials, 1);
        // Refused, not queued: the next tick is a change of its own.
        change->autochangelineTimer();
        QCOMPARE(changeTicks, 2);
        QCOMPARE(rotationDials, 2);
        QCOMPARE(vpn->DialServerAddress, addressOf("gamma"));
    }

    void disconnectOrCloseEndsAWaitingChange_data() {
        QTest::addColumn<bool>("oneKey");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("atMs");
        QTest::newRow("user's disconnect, automatic change") << false << false << 500;
        QTest::newRow("user's disconnect, one-key change") << true << false << 1000;
        QTest::newRow("close, automatic change, after its hang-up") << false << true << 2000;
        QTest::newRow("close, one-key change") << true << true << 1000;
    }
    void disconnectOrCloseEndsAWaitingChange() {
        QFETCH(bool, oneKey);
        QFETCH(bool, close);
        QFETCH(int, atMs);
        prepare();
        switchEverythingOn();
        userConnects(QStringLiteral("alpha"));
        if (QTest::currentTestFailed())
            return;
        time.after(atMs, [&] {
            if (close)
                engines->mainWindow.FormClose();
            else
                vpn->btn_disconnClick();
        });

        runChange(oneKey);

        QCOMPARE(changeTicks, 1);
        QCOMPARE(finished, 1);
        QVERIFY(!change->changing());
        QCOMPARE(rotationDials, 0); // nothing dialled again
        QCOMPARE(runs().size(), 1);
        QCOMPARE(vpn->DialHandle, RasHandle(0));
        QVERIFY(entries().isEmpty());
        QCOMPARE(network.added, network.removed);
        QVERIFY(!change->autochangeline.isActive());
        QVERIFY(!change->onechangetime.isActive());
        if (close) {
            // Nothing changes lines while the program closes.
            change->autochangelineTimer();
            change->onechangelineClick();
            QCOMPARE(changeTicks, 1);
            QCOMPARE(rotationDials, 0);
        }
    }

    // The next line's connect gives up before dialling (its account query has no answer) and
    // runs the disconnect procedure, which stops the automatic change: it stays stopped also
    // when the change was the immediate one after a failed dial.
    void connectGivingUpKeepsTheAutomaticChangeStopped_data() {
        QTest::addColumn<bool>("afterFailedDial");
        QTest::newRow("periodic change") << false;
        QTest::newRow("immediate change after a failed dial") << true;
    }
    void connectGivingUpKeepsTheAutomaticChangeStopped() {
        QFETCH(bool, afterFailedDial);
        prepare("2");
        switchEverythingOn();
        Session().BackendHost = recorder->hostPort();
        recorder->setDefaultAnswer(CannedAnswer::text(""));
        if (afterFailedDial) {
            qputenv("KVT_STANDIN_SCENARIO", "undecided");
            engines->lines.lineList().setFocusedRow(rowNamed(QStringLiteral("alpha")));
            engines->lines.vt1Click();
            vpn->btn_connClick();
            QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                      WaitMs);
            vpn->dialupcheckTimer(); // undecided after 14 s: the next line at once
        } else {
            userConnects(QStringLiteral("alpha"));
            if (QTest::currentTestFailed())
                return;
            change->autochangelineTimer();
        }
        QCOMPARE(changeTicks, 1);
        QCOMPARE(engines->lines.IPAddrTxtText(), QStringLiteral("beta"));
        QCOMPARE(engines->panel.statuslabel(),
                 QStringLiteral("服务器繁忙或此时网络质量差，请更换线路或稍后再试"));
        QCOMPARE(rotationDials, 0);
        QVERIFY(!change->autochangeline.isActive());
    }

    // A failed dial's change waits a second before it begins; a key pressed then starts no
    // change of its own.
    void hotKeyBeforeAFailedDialsChangeIsRefused() {
        prepare();
        switchEverythingOn();
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        engines->lines.lineList().setFocusedRow(rowNamed(QStringLiteral("alpha")));
        engines->lines.vt1Click();
        vpn->btn_connClick();
        QTRY_COMPARE_WITH_TIMEOUT(int(connection().ConnectState), RasStateAllDevicesConnected,
                                  WaitMs);
        time.after(500, [this] { change->onechangelineClick(); });
        vpn->dialupcheckTimer();
        QCOMPARE(changeTicks, 1);
        QCOMPARE(rotationDials, 1);
        QCOMPARE(vpn->DialServerAddress, addressOf("beta"));
        QVERIFY(fresh->prompts.messages.isEmpty());
        QVERIFY(change->autochangeline.isActive());
    }

    void theMenuItemRunsTheOneKeyChange() {
        prepare();
        Advanced().HotKeyEnabled = QStringLiteral("1"); // the key then only starts the throttle
        ui::Tfrmmain window;
        window.setEngines(engines.get());
        window.onechangeline()->trigger();
        QVERIFY(change->onechangetime.isActive());
        window.onechangeline()->trigger();
        QCOMPARE(fresh->prompts.messages.size(), 1);
        window.setEngines(nullptr);
    }
};

QTEST_MAIN(TestLineChange)
#include "tst_line_change.moc"
