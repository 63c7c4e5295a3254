// What the traffic block holds back, shown by the windows offscreen: the status text's tooltip
// carries the note below the text and the dial programs' words, whatever the status text is,
// and the tray icon's hint carries it below the caption, also when the caption changes.

#include "app/client_engines.h"
#include "app/ui/main_window.h"
#include "app/ui/tray_icon.h"
#include "process_state.h"
#include "vpn/status_panel.h"

#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace kvt;
using namespace kvt::test;
using namespace kvt::ui;

class TestTrafficNoteWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshProcess> fresh;

private Q_SLOTS:
    void init() { fresh = std::make_unique<FreshProcess>(); }
    void cleanup() { fresh.reset(); }

    void statusTooltip() {
        ClientEngines engines;
        Tfrmmain main;
        main.setEngines(&engines);
        StatusPanel& panel = engines.panel;
        panel.setStatuslabel(QStringLiteral("连接成功"));
        QVERIFY(main.statuslabel()->toolTip().isEmpty());

        panel.setTrafficNote(QStringLiteral("IPv6 is blocked while connected"));
        QCOMPARE(main.statuslabel()->toolTip(),
                 QStringLiteral("连接成功\nIPv6 is blocked while connected"));
        // A new status text keeps the note; the dial programs' words come before it.
        panel.setStatuslabel(QStringLiteral("已断开连接"));
        panel.setStatusDetail(QStringLiteral("LCP terminated by peer"));
        QCOMPARE(main.statuslabel()->toolTip(),
                 QStringLiteral("已断开连接\nLCP terminated by peer\nIPv6 is blocked while "
                                "connected"));
        panel.setTrafficNote(QString());
        QCOMPARE(main.statuslabel()->toolTip(),
                 QStringLiteral("已断开连接\nLCP terminated by peer"));
        main.setEngines(nullptr);
    }

    void trayHint() {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Varnok"));
        QMenu menu;
        TrayIcon tray(&window, &menu);
        tray.enable();
        QCOMPARE(tray.hint(), QStringLiteral("Varnok"));
        tray.setNote(QStringLiteral("Traffic outside the VPN is blocked"));
        QCOMPARE(tray.hint(), QStringLiteral("Varnok\nTraffic outside the VPN is blocked"));
        tray.setHint(QStringLiteral("Varnok v8"));
        QCOMPARE(tray.hint(), QStringLiteral("Varnok v8\nTraffic outside the VPN is blocked"));
        window.setWindowTitle(QStringLiteral("Varnok 2"));
        QCOMPARE(tray.hint(), QStringLiteral("Varnok 2\nTraffic outside the VPN is blocked"));
        tray.setNote(QString());
        QCOMPARE(tray.hint(), QStringLiteral("Varnok 2"));
        tray.disable();
    }
};

QTEST_MAIN(TestTrafficNoteWindows)
#include "tst_traffic_note_windows.moc"
