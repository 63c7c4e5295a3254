// The main window's own behaviour: its timers, the show initialisation, the close question
// and the close sequence.

#include "app/client_engines.h"
#include "area_choice.h"
#include "backend/session_state.h"
#include "common/deployment.h"
#include "common/md5_hex.h"
#include "common/remembered_choices.h"
#include "common/shared_flags.h"
#include "common/ui_language.h"
#include "lines/line_catalogue.h"
#include "lines/line_list_model.h"
#include "netcfg/network_configuration.h"
#include "process_state.h"
#include "speedtest/batch_speed_tester.h"
#include "vpn/remote_access.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

// Records the close sequence's steps that reach the connection: releasing the dial (which
// always asks whether its entry exists) and destroying the remote-access components.
class RecordingRemoteAccess final : public RemoteAccess {
public:
    explicit RecordingRemoteAccess(QStringList& steps) : connection_(steps), steps_(steps) {}
    RasEntryEditor& entryEditor() override { return editor_; }
    RasConnection& connection() override { return connection_; }
    RasTrafficMeter& trafficMeter() override { return meter_; }
    void destroy() override { steps_ << "ras"; }

private:
    struct Editor final : RasEntryEditor {
        int PutAllEntryProps(const QString&) override { return 0; }
        int PutDialProps(const QString&) override { return 0; }
    };
    struct Connection final : RasConnection {
        explicit Connection(QStringList& steps) : steps(steps) {}
        int GetDialParams() override { return 0; }
        int AutoConnectEx(RasHandle&) override { return 0; }
        int CurrentStatusEx(RasHandle) override { return 0; }
        int DisconnectEx(RasHandle, bool, int) override { return 0; }
        int ValidateName(const QString&) override {
            steps << (SpeedTestRunning.load() == 0 ? "dial" : "dial while the speed test runs");
            return 0;
        }
        int GetConnection() override { return 0; }
        int DeletePhonebook() override { return 0; }
        int GetProtocolEx(RasHandle) override { return 0; }
        int GetEntryProperties() override { return 0; }
        QStringList& steps;
    };
    struct Meter final : RasTrafficMeter {
        void GetPerfStats() override {}
        void ResetPerfStats() override {}
    };
    Editor editor_;
    Connection connection_;
    Meter meter_;
    QStringList& steps_;
};

class RecordingNetwork final : public NetworkConfiguration {
public:
    explicit RecordingNetwork(QStringList& steps) : steps_(steps) {}
    void addrouterlist() override {}
    void delrouterlist() override { steps_ << "routes"; }

private:
    QStringList& steps_;
};

} // namespace

class TestMainWindowEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshProcess> fresh;
    std::unique_ptr<ClientEngines> engines;
    MainWindowEngine* engine = nullptr;
    int exitCode = -1;

    LineChooser& lines() { return engines->lines; }

private Q_SLOTS:
    void init() {
        fresh = std::make_unique<FreshProcess>();
        ReplaceLineCatalogue(QString::fromUtf8(kAreasDocument));
        engines = std::make_unique<ClientEngines>();
        engine = &engines->mainWindow;
        exitCode = -1;
        engine->exitProcess = [this](int code) {
            exitCode = code;
        };
    }
    void cleanup() {
        engines.reset();
        fresh.reset();
    }

    void timersStoppedWithTheirIntervals() {
        // Every timer of the main window, each owned by its subsystem once all of them exist.
        QStringList steps;
        RecordingRemoteAccess ras(steps);
        RecordingNetwork network(steps);
        engines->createConnection(ras, network);
        engines->createSpeedTests();
        const QList<QPair<QString, int>> expected = {
            {"mainshow", 1000},        {"Timer1", 2000},        {"Timer2", 1000},
            {"rast12", 4000},          {"dialupstatus", 1000},  {"dialupcheck", 14000},
            {"autodialstatus", 20000}, {"statuscheck", 218000}, {"autochangeline", 30000},
            {"onechangetime", 15000},  {"datecheck", 900000},   {"vercheck", 15000}};
        const QList<QTimer*> timers = engines->timers();
        QCOMPARE(timers.size(), expected.size());
        for (int i = 0; i < timers.size(); ++i) {
            QCOMPARE(timers[i]->objectName(), expected[i].first);
            QCOMPARE(timers[i]->interval(), expected[i].second);
            QVERIFY(!timers[i]->isActive());
        }
    }

    void showInitialisationRunsOnce() {
        storeLastChoice("1", "2");
        Session().UserDigest = QStringLiteral("u");
        Session().PasswordDigest = QStringLiteral("p");
        Session().BackendHost = QStringLiteral("host:1");
        QSignalSpy pages(engine, &MainWindowEngine::pagesRequested);
        engine->FormShow();
        QVERIFY(engine->mainshow.isActive());
        QCOMPARE(engine->ShowInitPending, QStringLiteral("2"));
        engine->mainshowTimer();
        QVERIFY(!engine->mainshow.isActive());
        QCOMPARE(engine->ShowInitPending, QStringLiteral("1"));

        // The remembered area was clicked: its rows, and the remembered line.
        QCOMPARE(lines().AreaTxt2Index, 1);
        QCOMPARE(lines().lineList().rowCount(), 2);
        QCOMPARE(lines().IPAddrTxtText(), QStringLiteral("zj2"));
        QCOMPARE(engines->panel.linelabel(), QStringLiteral("当前节点：zj2"));
        const QString k1 = QString::fromLatin1(deployment::K1.data(), deployment::K1.size());
        const QString k2 = QString::fromLatin1(deployment::K2.data(), deployment::K2.size());
        QCOMPARE(Session().SessionKey1, Md5Hex(QStringLiteral("up") + k1));
        QCOMPARE(Session().SessionKey2, Md5Hex(Session().SessionKey1 + k2));
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages[0][0].toString(), QStringLiteral("http://host:1/kvtclient/maintop.htm"));
        QCOMPARE(pages[0][1].toString(), QStringLiteral("http://host:1/kvtclient/news.htm"));

        // A second tick (say after restoring from the tray) does nothing more.
        engine->mainshowTimer();
        QCOMPARE(pages.count(), 1);
    }

    void showInitialisationFallsBackToFirstArea() {
        storeLastChoice("oops", "0");
        engine->FormShow();
        engine->mainshowTimer();
        QCOMPARE(lines().AreaTxt2Index, 0);
        QCOMPARE(lines().lineList().rowCount(), 2);
        QCOMPARE(lines().IPAddrTxtText(), QStringLiteral("gd1"));
    }

    void emptyCatalogueSkipsTheClick() {
        ReplaceLineCatalogue(QString());
        engine->FormShow();
        engine->mainshowTimer();
        QVERIFY(lines().areaBarItems.isEmpty());
        QCOMPARE(lines().zz, -1);
        QVERIFY(fresh->prompts.messages.isEmpty());
        QCOMPARE(engines->panel.linelabel(), QStringLiteral("当前节点："));
    }

    void closeQuestionOnlyWhileConnected_data() {
        QTest::addColumn<int>("connected");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("questions");
        QTest::newRow("not connected") << 0 << false << true << 0;
        QTest::newRow("connected, yes") << 1 << true << true << 1;
        QTest::newRow("connected, no minimises") << 1 << false << false << 1;
    }
    void closeQuestionOnlyWhileConnected() {
        QFETCH(int, connected);
        QFETCH(bool, answerYes);
        QFETCH(bool, allowed);
        QFETCH(int, questions);
        VpnConnected = connected;
        fresh->prompts.answerYes = answerYes;
        QSignalSpy minimised(engine, &MainWindowEngine::minimizeRequested);
        QCOMPARE(engine->FormCloseQuery(), allowed);
        QCOMPARE(fresh->prompts.questions.size(), questions);
        QCOMPARE(minimised.count(), allowed ? 0 : 1);
        if (questions)
            QCOMPARE(fresh->prompts.questions[0],
                     QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"));
    }

    void closeSequence_data() {
        QTest::addColumn<int>("loginSucceeded");
        QTest::addColumn<int>("routesAdded");
        QTest::newRow("after a login, routes added") << 1 << 1;
        QTest::newRow("login failed") << 0 << 0;
    }
    void closeSequence() {
        QFETCH(int, loginSucceeded);
        QFETCH(int, routesAdded);
        Session().LoginSucceeded = loginSucceeded;
        RoutesAdded = routesAdded;
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(1);
        SpeedTestRunning = 1;
        lines().IPAddrTxtIndex = 2;
        engine->AppDir = fresh->settings.path(QStringLiteral("app/"));
        QDir().mkpath(engine->AppDir);
        for (const char* name : {"route.bat", "delroute.bat"}) {
            QFile f(engine->AppDir + QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QStringList steps;
        RecordingRemoteAccess ras(steps);
        RecordingNetwork network(steps);
        engines->createConnection(ras, network);
        connect(engine, &MainWindowEngine::hotKeyRemovalRequested, this,
                [&] { steps << "hotkey"; });
        connect(engine, &MainWindowEngine::trayRemovalRequested, this, [&] { steps << "tray"; });
        engine->FormClose();

        QStringList expected{"hotkey", "dial", "tray", "ras"};
        if (routesAdded)
            expected.insert(1, "routes");
        QCOMPARE(steps, expected);
        QCOMPARE(exitCode, 0);
        QVERIFY(!QFile::exists(engine->AppDir + QStringLiteral("route.bat")));
        QVERIFY(!QFile::exists(engine->AppDir + QStringLiteral("delroute.bat")));
        const LastChoiceTexts stored = readLastChoice();
        if (loginSucceeded) {
            QCOMPARE(stored.area, std::optional<QString>(QStringLiteral("1")));
            QCOMPARE(stored.line, std::optional<QString>(QStringLiteral("2")));
        } else {
            QCOMPARE(stored.area, std::optional<QString>(QString())); // nothing written
        }
    }
};

QTEST_GUILESS_MAIN(TestMainWindowEngine)
#include "tst_main_window_engine.moc"
