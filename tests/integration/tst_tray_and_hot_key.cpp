// The tray icon, its balloons and menu, and the line-change hot key, in the whole client
// (start-up, login against the reference backend in this process, main window) on an X
// display and a session bus of the test's own:
// - without a tray host, balloons reach a recording notification service on the bus and
//   "minimise to the tray" only minimises the window;
// - with a tray host (trayer), the icon is embedded, balloons show beside it, minimising
//   hides the window and a click on the icon brings it back;
// - the hot key stored in the settings is registered by the settings dialog made at start,
//   a press (xdotool) runs the hidden menu item `onechangeline`, and the close gives it back;
// - "Exit" in the tray menu ends a live connection without asking (the dial runs over the
//   stand-in pppd of tests/fixtures: this kernel has no PPP).

#include "advanced_settings_fixture.h"
#include "app/client_engines.h"
#include "app/linux/x11_global_hot_key.h"
#include "app/ui/advanced_settings_dialog.h"
#include "app/ui/client_startup.h"
#include "app/ui/main_window.h"
#include "app/ui/tray_icon.h"
#include "backend/endpoints.h"
#include "backend/session_state.h"
#include "backend/ui/login_window.h"
#include "backend/ui/notice_board.h"
#include "client_start.h"
#include "common/application_title.h"
#include "common/page_loader.h"
#include "common/shared_flags.h"
#include "common/user_prompts.h"
#include "private_session_bus.h"
#include "private_x_display.h"
#include "process_state.h"
#include "reference_server.h"
#include "test_paths.h"
#include "vpn/vpn_engine.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <memory>

using namespace kvt;
using namespace kvt::test;
using namespace kvt::ui;

namespace {

constexpr int WaitMs = 20000;

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString ServiceConnection = QStringLiteral("notification-service");

// What main() set up before the application object: the display and the bus, or why not.
PrivateXDisplay* display = nullptr;
QString missing;

// The desktop's notification service, recording what it is asked to show.
class RecordingNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList notices; // "summary | body | timeout"

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    quint32 Notify(const QString&, quint32, const QString&, const QString& summary,
                   const QString& body, const QStringList&, const QVariantMap&, qint32 timeout) {
        notices << QStringLiteral("%1 | %2 | %3").arg(summary, body).arg(timeout);
        return quint32(notices.size());
    }
};

// A tray host on the test's display, for as long as the object lives.
class TrayHost {
public:
    TrayHost() {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            failure = QStringLiteral("trayer is not installed (Debian package trayer)");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display->name());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"),
                       QStringLiteral("request"), QStringLiteral("--height"),
                       QStringLiteral("24")});
        if (!process.waitForStarted(WaitMs))
            failure = QStringLiteral("trayer did not start: ") + process.errorString();
    }
    ~TrayHost() {
        process.terminate();
        if (!process.waitForFinished(WaitMs))
            process.kill();
        process.waitForFinished(WaitMs);
    }
    QProcess process;
    QString failure;
};

// Answers the message boxes that open in modal loops with OK or No, recording their texts.
class BoxWatcher : public QObject {
public:
    BoxWatcher() {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                texts << box->text();
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->accept();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Runs xdotool on the test's display while this process goes on handling its events: a
// click may need an answer from our own windows (a menu that grabs the pointer).
bool xdotool(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display->name());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    for (QDeadlineTimer deadline(WaitMs);
         process.state() != QProcess::NotRunning && !deadline.hasExpired();)
        QTest::qWait(20);
    return process.state() == QProcess::NotRunning &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Clicks `button` on the middle of `area`.
bool clickOn(const QRect& area, int button) {
    const QPoint centre = area.center();
    return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                    QString::number(centre.y()), QStringLiteral("click"), QString::number(button)});
}

QWidget* balloonTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "QBalloonTip") == 0)
            return w;
    return nullptr;
}

QStringList labelTexts(const QWidget* window) {
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

class TestTrayAndHotKey : public QObject {
    Q_OBJECT

    std::unique_ptr<InProcessServer> backend;
    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<RecordingNotificationService> service;
    std::unique_ptr<BoxWatcher> boxes;
    std::unique_ptr<ClientStartup> startup;
    QList<int> exits;

    // One program start; the demo account logs in.
    void startClient() {
        startup.reset();
        ResetProcessState();
        PointEndpointsAt(*backend);
        exits.clear();
        startup = std::make_unique<ClientStartup>();
        startup->endProcess = [this](int code) {
            exits.append(code);
        };
        connect(startup.get(), &ClientStartup::loginWindowOpened, this, [](Tfrmlogin* l) {
            QTimer::singleShot(0, l, [l] {
                QTest::keyClicks(l->edt_user(), QStringLiteral("demo"));
                QTest::keyClicks(l->edt_pass(), QStringLiteral("demo123"));
                QTest::mouseClick(l->btn_login(), Qt::LeftButton);
                if (l->isVisible())
                    l->reject();
            });
        });
        QVERIFY(startup->start());
        Tfrmmain* main = startup->mainWindow();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        startup->engines().mainWindow.mainshowTimer();
    }

    Tfrmmain* main() const { return startup->mainWindow(); }
    TrayIcon* tray() const { return startup->mainWindow()->RzTrayIcon1(); }

private Q_SLOTS:
    void initTestCase() {
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        backend = std::make_unique<InProcessServer>();
    }
    void cleanupTestCase() {
        PageLoader::shared().network()->clearConnectionCache();
        backend.reset();
    }
    void init() {
        settings = std::make_unique<TempSettings>();
        service = std::make_unique<RecordingNotificationService>();
        QDBusConnection bus(ServiceConnection);
        QVERIFY(
            bus.registerObject(NotificationPath, service.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(NotificationService));
        boxes = std::make_unique<BoxWatcher>();
    }
    void cleanup() {
        startup.reset();
        boxes.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TForm5*>(w))
                delete w;
        QDBusConnection bus(ServiceConnection);
        bus.unregisterService(NotificationService);
        bus.unregisterObject(NotificationPath);
        service.reset();
        settings.reset();
        ResetProcessState();
    }

    void withoutTrayHost() {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        startClient();
        QVERIFY(tray()->isEnabled());
        QCOMPARE(tray()->hint(), ApplicationTitle());

        // Balloons become notices of the desktop.
        Prompts().balloon(QStringLiteral("断开提示"), QStringLiteral("已经断开连接"));
        QTRY_COMPARE_WITH_TIMEOUT(service->notices,
                                  QStringList{QStringLiteral("断开提示 | 已经断开连接 | 10000")},
                                  WaitMs);
        QVERIFY(!balloonTip());

        // Minimising to the tray only minimises: nothing would bring a hidden window back.
        Q_EMIT startup->vpn()->minimizeToTrayRequested();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isMinimized(), WaitMs);
        QVERIFY(main()->isVisible());
        main()->N9()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isMinimized(), WaitMs);

        // The close removes the icon.
        QVERIFY(main()->close());
        QCOMPARE(exits, QList<int>{0});
        QVERIFY(!tray()->isEnabled());
        QVERIFY(!tray()->icon()->isVisible());
    }

    void withTrayHost() {
        TrayHost host;
        if (!host.failure.isEmpty())
            QSKIP(qPrintable(host.failure));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), WaitMs);
        startClient();
        QSystemTrayIcon* icon = tray()->icon();
        QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().isValid() && !icon->geometry().isEmpty(), WaitMs);
        QCOMPARE(icon->contextMenu(), main()->taskmenu1());
        QCOMPARE(icon->toolTip(), ApplicationTitle());
        Q_EMIT startup->vpn()->trayHintChanged(QStringLiteral("KVT Network Client v8.0.2"));
        QCOMPARE(icon->toolTip(), QStringLiteral("KVT Network Client v8.0.2"));

        // Balloons show beside the icon, with title and text, and reach no notice service.
        Prompts().balloon(QStringLiteral("Status Info"), QStringLiteral("vpn is disconnected"));
        QTRY_VERIFY_WITH_TIMEOUT(balloonTip(), WaitMs);
        const QStringList shown = labelTexts(balloonTip());
        QVERIFY2(shown.contains(QStringLiteral("Status Info")), qPrintable(shown.join('/')));
        QVERIFY2(shown.contains(QStringLiteral("vpn is disconnected")),
                 qPrintable(shown.join('/')));
        QTest::qWait(200);
        QVERIFY(service->notices.isEmpty());

        // Minimised to the tray the window is hidden; a click on the icon brings it back,
        // without a second show initialisation.
        QSignalSpy handlers(main(), &Tfrmmain::handlerCalled);
        Q_EMIT startup->vpn()->minimizeToTrayRequested();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isVisible(), WaitMs);
        QVERIFY(clickOn(icon->geometry(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(main()->isVisible() && !main()->isMinimized(), WaitMs);
        QVERIFY(!startup->engines().mainWindow.mainshow.isActive());
        for (const QList<QVariant>& call : handlers)
            QVERIFY(call.first().toString() != QStringLiteral("FormShow"));

        // Right: the tray menu (the window is out of the way: this display has no window
        // manager to keep the tray host above it). "Show Main Window" restores the window.
        tray()->minimizeToTray();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isVisible(), WaitMs);
        QSignalSpy menuShown(main()->taskmenu1(), &QMenu::aboutToShow);
        QVERIFY(clickOn(icon->geometry(), 3));
        QTRY_COMPARE_WITH_TIMEOUT(menuShown.size(), 1, WaitMs);
        main()->taskmenu1()->close();
        main()->N9()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(main()->isVisible(), WaitMs);

        // "Exit" while the window is in the tray ends the program and takes the icon away.
        tray()->minimizeToTray();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->isVisible(), WaitMs);
        main()->N7()->trigger();
        QCOMPARE(exits, QList<int>{0});
        QVERIFY(!icon->isVisible());
    }

    void hotKeyRunsTheLineChange() {
        if (!PrivateXDisplay::xdotoolMissing().isEmpty())
            QSKIP(qPrintable(PrivateXDisplay::xdotoolMissing()));
        StoreSettings({{"shortcutkeycheck", QVariant::fromValue(quint32(1))},
                       {"shortcutname", QStringLiteral("F8")}});
        startClient();
        QVERIFY(startup->hiddenSettingsDialog());
        QVERIFY(!startup->hiddenSettingsDialog()->isVisible());
        QCOMPARE(Advanced().HotKeyEnabled, QStringLiteral("2"));
        QCOMPARE(startup->engines().hotKey.HotKeyId(), HotKeyRegistration::RegisteredId);

        // The client holds F8: another program cannot have it.
        X11GlobalHotKey other(display->name().toLocal8Bit());
        QVERIFY(other.connected());
        QVERIFY(!other.registerKey(119));

        QSignalSpy changes(main()->onechangeline(), &QAction::triggered);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F8")}));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, WaitMs);

        // Also while the window is out of sight.
        tray()->minimizeToTray();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F8")}));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, WaitMs);

        // The close gives the key back.
        QVERIFY(main()->close());
        QCOMPARE(startup->engines().hotKey.HotKeyId(), 0);
        QVERIFY(other.registerKey(119));
        other.unregisterAll();
    }

    void exitFromTheTrayEndsTheConnectionWithoutAsking() {
        QTemporaryDir runDir;
        qputenv("KVT_PPPD", (fixturesDir() + QStringLiteral("/stand-in-pppd")).toLocal8Bit());
        qputenv("KVT_PPTP", (fixturesDir() + QStringLiteral("/stand-in-pptp")).toLocal8Bit());
        qputenv("KVT_PEERS_DIR", runDir.filePath(QStringLiteral("peers")).toLocal8Bit());
        qputenv("KVT_RUN_DIR", runDir.filePath(QStringLiteral("run")).toLocal8Bit());
        qunsetenv("KVT_STANDIN_SCENARIO");
        startClient();
        QTest::mouseClick(main()->btn_conn(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(VpnConnected, 1, WaitMs);
        const RasHandle dial = startup->vpn()->DialHandle;
        QVERIFY(dial != 0);

        main()->N7()->trigger();
        QVERIFY(boxes->texts.isEmpty()); // no close question
        QCOMPARE(VpnConnected, 0);
        QCOMPARE(exits, QList<int>{0});
        QVERIFY(!tray()->isEnabled());
        for (const char* name : {"KVT_PPPD", "KVT_PPTP", "KVT_PEERS_DIR", "KVT_RUN_DIR"})
            qunsetenv(name);
    }
};

int main(int argc, char** argv) {
    // The display and the bus come before the application object, which connects to both.
    PrivateXDisplay privateDisplay;
    PrivateSessionBus bus;
    missing = !privateDisplay.failure().isEmpty() ? privateDisplay.failure() : bus.failure();
    if (missing.isEmpty()) {
        display = &privateDisplay;
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", privateDisplay.name().toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvt-client"));
    if (missing.isEmpty() &&
        !QDBusConnection::connectToBus(bus.address(), ServiceConnection).isConnected())
        missing = QStringLiteral("cannot connect to the private session bus");
    int result = 0;
    {
        TestTrayAndHotKey test;
        result = QTest::qExec(&test, argc, argv);
    }
    QDBusConnection::disconnectFromBus(ServiceConnection);
    return result;
}

#include "tst_tray_and_hot_key.moc"
