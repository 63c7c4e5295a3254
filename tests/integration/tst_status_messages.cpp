// Messages that fit the main window: a status text longer than its label ends with an
// ellipsis and shows whole in the label's tooltip, in every language; after a failed dial the
// tooltip also carries what the dial program said. The connection runs over the stand-in
// pppd of tests/fixtures (this kernel has no PPP); the window is offscreen.

#include "app/main_window_texts.h"
#include "app/ui/fitted_label.h"
#include "app/ui/main_window.h"
#include "common/ui_language.h"
#include "connection_fixture.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_texts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;
using kvt::ui::FittedLabel;
using kvt::ui::Tfrmmain;

class TestStatusMessages : public ConnectionTest {
    Q_OBJECT

    std::unique_ptr<Tfrmmain> window;

    FittedLabel* statusLabel() const { return static_cast<FittedLabel*>(window->statuslabel()); }

    void openWindow() {
        window = std::make_unique<Tfrmmain>();
        window->setEngines(engines.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private Q_SLOTS:
    void cleanup() {
        window.reset();
        qunsetenv("KVT_STANDIN_SCENARIO");
    }

    void failedDialShowsTheProgramsReason_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("simplified") << 1;
        QTest::newRow("English") << 2;
        QTest::newRow("traditional") << 3;
    }
    void failedDialShowsTheProgramsReason() {
        QFETCH(int, language);
        UiLanguage = language;
        openWindow();
        qputenv("KVT_STANDIN_SCENARIO", "no-kernel-ppp");
        selectLine(QStringLiteral("own"));
        vpn->btn_connClick();
        QTRY_VERIFY_WITH_TIMEOUT(
            connection().ConnectState >= 602 && connection().ConnectState <= 1000, WaitMs);
        vpn->dialupstatusTimer();

        const QString text = DialErrorText(633);
        const QString reason =
            QStringLiteral("Couldn't open the /dev/ppp device: No such device or address");
        FittedLabel* label = statusLabel();
        QCOMPARE(label->text(), text);
        QCOMPARE(label->toolTip(), text + QLatin1Char('\n') + reason);
        // What the label shows stays within its 150 pixels.
        QCOMPARE(label->width(), 150);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->width());
        if (label->isElided())
            QVERIFY(label->shownText().endsWith(QChar(0x2026)));

        // A new status text goes without the old reason.
        qputenv("KVT_STANDIN_SCENARIO", "undecided");
        vpn->btn_connClick();
        QVERIFY(!label->toolTip().contains(reason));
        QCOMPARE(engines->panel.statusDetail(), QString());
        vpn->btn_disconnClick();
    }

    void longTextsEndWithAnEllipsis_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("simplified");
        QTest::newRow("busy, English")
            << 2 << "The server is busy or the network quality is poor, please change the line"
            << "服务器繁忙或此时网络质量差，请更换线路或稍后再试";
        QTest::newRow("busy, simplified")
            << 1 << "The server is busy or the network quality is poor, please change the line"
            << "服务器繁忙或此时网络质量差，请更换线路或稍后再试";
        QTest::newRow("busy, traditional")
            << 3 << "The server is busy or the network quality is poor, please change the line"
            << "服务器繁忙或此时网络质量差，请更换线路或稍后再试";
    }
    void longTextsEndWithAnEllipsis() {
        QFETCH(int, language);
        QFETCH(QString, english);
        QFETCH(QString, simplified);
        UiLanguage = language;
        openWindow();
        const QString text = Tr(english, simplified);
        engines->panel.setStatuslabelRed(text);
        FittedLabel* label = statusLabel();
        QVERIFY(label->isElided());
        QCOMPARE(label->text(), text);
        QCOMPARE(label->toolTip(), text);
        QVERIFY(label->shownText().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->width());
        // Its position and size are the design's.
        QCOMPARE(label->geometry(), QRect(8, 2, 150, 19));

        // The account line is cut at the window's edge the same way.
        const QString account =
            UserLabelText(QStringLiteral("demo"),
                          QStringLiteral("到期时间：2030-01-01 剩余天数：1800 账户类型：包月 "
                                         "欢迎使用本服务"));
        engines->panel.setUserlabel(account);
        auto* user = static_cast<FittedLabel*>(window->userlabel());
        QVERIFY(user->isElided());
        QCOMPARE(user->toolTip(), account);
        QVERIFY(user->geometry().right() <= window->client()->width());

        // A short text is shown whole, without a tooltip.
        engines->panel.setStatuslabel(Tr("Disconnected", "未连接"));
        QVERIFY(!label->isElided());
        QCOMPARE(label->shownText(), label->text());
        QVERIFY(label->toolTip().isEmpty());
    }

    void modeButtonsInEveryLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("two");
        QTest::newRow("simplified") << 1 << "模式一"
                                    << "模式二";
        QTest::newRow("English") << 2 << "Mode one"
                                 << "Mode two";
        QTest::newRow("traditional") << 3 << "模式一"
                                     << "模式二";
    }
    void modeButtonsInEveryLanguage() {
        QFETCH(int, language);
        QFETCH(QString, one);
        QFETCH(QString, two);
        UiLanguage = language;
        openWindow();
        engines->mainWindow.applyLanguageTexts();
        QCOMPARE(window->rb_pptp()->text(), one);
        QCOMPARE(window->rb_lp2p()->text(), two);
        // Every caption of the line and mode box fits its control, side by side.
        const QList<QWidget*> row{window->sLabel4(), window->rb_pptp(), window->rb_lp2p(),
                                  window->cesu(), window->btn_speed()};
        for (QWidget* control : row) {
            // A push button's size hint has a minimum width of its own: its text is measured.
            const auto* button = qobject_cast<QPushButton*>(control);
            const int needed = button ? button->fontMetrics().horizontalAdvance(button->text()) + 8
                                      : control->sizeHint().width();
            QVERIFY2(needed <= control->width() + 4, qPrintable(control->objectName()));
            QVERIFY(window->sGroupBox1()->rect().contains(control->geometry()));
        }
        for (qsizetype i = 1; i < row.size(); ++i)
            QVERIFY(row[i - 1]->geometry().right() < row[i]->geometry().left());
    }
};

QTEST_MAIN(TestStatusMessages)
#include "tst_status_messages.moc"
