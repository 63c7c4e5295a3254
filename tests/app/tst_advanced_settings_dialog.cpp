// The advanced settings dialog offscreen: its creation shows the stored settings, its texts in
// the three languages fit their controls, the show rules hide, move and disable its groups,
// OK and Cancel through the widgets, and the menu items that open a new modal instance.

#include "advanced_settings_fixture.h"
#include "app/advanced_settings_texts.h"
#include "app/client_engines.h"
#include "app/hot_key_registration.h"
#include "app/ui/advanced_settings_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/wrapping_check_box.h"
#include "backend/session_state.h"
#include "common/shared_flags.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "process_state.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kvt;
using namespace kvt::test;
using namespace kvt::ui;

namespace {

void typeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class TestAdvancedSettingsDialog : public QObject, protected AdvancedSettingsCase {
    Q_OBJECT

    std::unique_ptr<TForm7> dialog() { return std::make_unique<TForm7>(*hotKey, dns); }

private Q_SLOTS:
    void init() {
        beginCase();
        Session().IpChangeAllowed = QStringLiteral("2");
    }
    void cleanup() { endCase(); }

    void creationShowsTheStoredSettings() {
        StoreSettings({{"shortcutdelcheck", dword(1)},
                       {"shortcutkeycheck", dword(1)},
                       {"shortcutname", "F11"},
                       {"taskmincheck", dword(0)},
                       {"aclcheck", dword(1)},
                       {"acltime", "300"},
                       {"redialtime", "99"}});
        const auto form = dialog();
        QVERIFY(!form->isVisible());
        QVERIFY(form->shortcutdelcheck()->isChecked());
        QVERIFY(form->shortcutkeycheck()->isChecked());
        QCOMPARE(form->shortcutname()->currentText(), QStringLiteral("F11"));
        QVERIFY(!form->taskmincheck()->isChecked());
        QVERIFY(form->aclcheck()->isChecked());
        QCOMPARE(form->acltime()->text(), QStringLiteral("300"));
        QVERIFY(!form->redialcheck()->isChecked());
        QCOMPARE(form->redialtime()->text(), QStringLiteral("30"));
        QVERIFY(form->sRadioButton(1)->isChecked());
        QCOMPARE(form->dnsiptxt()->text(), QStringLiteral("202.96.209.5,202.96.128.143"));
        QCOMPARE(keys().log, QStringList{"122"});
        QCOMPARE(Advanced().AutoChangeSeconds, QStringLiteral("300"));
        // The drop-down offers the nine keys and takes a typed name.
        QComboBox* names = form->shortcutname();
        QVERIFY(names->isEditable());
        QStringList items;
        for (int i = 0; i < names->count(); ++i)
            items << names->itemText(i);
        QCOMPARE(items, (QStringList{"F6", "F7", "F8", "F9", "F10", "F11", "F12", "HOME", "END"}));
    }

    void frame() {
        const auto form = dialog();
        form->show();
        QCOMPARE(form->size(), QSize(TForm7::ClientWidth, TForm7::ClientHeight));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(form->sGroupBox2()->pos(), QPoint(10, 8));
        QCOMPARE(form->sGroupBox3()->pos(), QPoint(324, 8));
        QCOMPARE(form->sGroupBox1()->pos(), QPoint(10, 81));
        QCOMPARE(form->sGroupBox4()->pos(), QPoint(324, 83));
        QCOMPARE(form->sGroupBox5()->pos(), QPoint(10, 201));
        // The buttons below the groups.
        for (QPushButton* button : {form->sButton1(), form->sButton2()})
            QVERIFY(button->y() > form->sGroupBox5()->geometry().bottom());
        QCOMPARE(form->sRadioButton(5)->toolTip(), SecurityDnsHint());
        QCOMPARE(form->dnsiptxt()->toolTip(), CustomDnsHint());
    }

    void texts_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        QTest::newRow("caption en") << 2 << "TForm7"
                                    << "Advanced settings";
        QTest::newRow("caption zh") << 1 << "TForm7"
                                    << "高级设置";
        QTest::newRow("caption before a language") << 0 << "TForm7"
                                                   << "高级设置";
        QTest::newRow("caption tw") << 3 << "TForm7" << ToTraditional("高级设置");
        QTest::newRow("interval en") << 2 << "sLabel1"
                                     << "Interval:";
        QTest::newRow("interval zh") << 1 << "sLabel1"
                                     << "时间间隔为：";
        QTest::newRow("interval tw, half-width colon")
            << 3 << "sLabel1" << ToTraditional("时间间隔为:");
        QTest::newRow("redial interval zh") << 1 << "sLabel3"
                                            << "重拨间隔时间：";
        QTest::newRow("redial interval tw, half-width colon")
            << 3 << "sLabel3" << ToTraditional("重拨间隔时间:");
        QTest::newRow("seconds en") << 2 << "sLabel4"
                                    << "seconds";
        QTest::newRow("cleaning en") << 2 << "shortcutdelcheck"
                                     << "Auto clean  IE cache and Cookies when change ip";
        QTest::newRow("minimise en") << 2 << "taskmincheck"
                                     << "Minimized to the tray After successful";
        QTest::newRow("minimise tw")
            << 3 << "taskmincheck" << ToTraditional("连接成功后最小化到任务栏");
        QTest::newRow("security DNS en") << 2 << "sRadioButton5"
                                         << "Set to security DNS(114.114.114.119,114.114.115.119)";
        QTest::newRow("custom zh") << 1 << "sRadioButton6"
                                   << "手工设置为:";
        QTest::newRow("OK zh") << 1 << "sButton1"
                               << "确认";
        QTest::newRow("Cancel en") << 2 << "sButton2"
                                   << "Cancel";
        QTest::newRow("group en") << 2 << "sGroupBox2"
                                  << "Change Line Hotkey setting";
        QTest::newRow("other zh") << 1 << "sGroupBox4"
                                  << "其它";
    }
    void texts() {
        QFETCH(int, language);
        QFETCH(QString, control);
        QFETCH(QString, expected);
        UiLanguage = language;
        const auto form = dialog();
        form->show();
        QCOMPARE(form->controlText(control), expected);
        // The hints are the same in every language.
        QCOMPARE(form->sRadioButton(5)->toolTip(), SecurityDnsHint());
    }

    void everyTextFits_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("simplified") << 1;
        QTest::newRow("English") << 2;
        QTest::newRow("traditional") << 3;
    }
    void everyTextFits() {
        QFETCH(int, language);
        UiLanguage = language;
        const auto form = dialog();
        form->show();
        const QList<QGroupBox*> groups{form->sGroupBox1(), form->sGroupBox2(), form->sGroupBox3(),
                                       form->sGroupBox4(), form->sGroupBox5()};
        for (QGroupBox* group : groups) {
            QVERIFY2(form->rect().contains(group->geometry()), qPrintable(group->objectName()));
            QVERIFY2(group->fontMetrics().horizontalAdvance(group->title()) < group->width(),
                     qPrintable(group->objectName()));
            const QRect inside = group->contentsRect();
            const QList<QWidget*> controls =
                group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* control : controls) {
                const QString name = control->objectName();
                if (name.isEmpty())
                    continue;
                // Inside the frame, below the title.
                QVERIFY2(inside.contains(control->geometry()), qPrintable(name));
                for (QWidget* other : controls)
                    if (other != control && !other->objectName().isEmpty())
                        QVERIFY2(!control->geometry().intersects(other->geometry()),
                                 qPrintable(name + QLatin1Char('/') + other->objectName()));
                if (auto* box = qobject_cast<WrappingCheckBox*>(control)) {
                    // A long text wraps within the box's height.
                    const QRect need = box->fontMetrics().boundingRect(
                        QRect(0, 0, box->width() - 22, 1000), Qt::TextWordWrap, box->text());
                    QVERIFY2(need.height() <= box->height(), qPrintable(name));
                } else if (auto* label = qobject_cast<QLabel*>(control)) {
                    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                                 label->width(),
                             qPrintable(name));
                } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
                    QVERIFY2(radio->sizeHint().width() <= radio->width(), qPrintable(name));
                }
            }
        }
        for (qsizetype i = 0; i < groups.size(); ++i)
            for (qsizetype j = i + 1; j < groups.size(); ++j)
                QVERIFY(!groups[i]->geometry().intersects(groups[j]->geometry()));
        for (QPushButton* button : {form->sButton1(), form->sButton2()})
            QVERIFY(button->sizeHint().width() <= button->width());
    }

    void accountsThatMayNotChangeTheirAddress() {
        Session().IpChangeAllowed = QStringLiteral("1");
        const auto form = dialog();
        form->show();
        QVERIFY(!form->sGroupBox1()->isVisible());
        QVERIFY(!form->sGroupBox2()->isVisible());
        QCOMPARE(form->sGroupBox3()->pos(), QPoint(10, 8));
        QCOMPARE(form->sGroupBox4()->pos(), QPoint(324, 8));
        QCOMPARE(form->sGroupBox5()->pos(), QPoint(10, 126));
        // The hidden groups' settings are still checked and saved.
        form->acltime()->setText(QStringLiteral("20"));
        form->sButton1()->click();
        QVERIFY(form->isVisible());
        QCOMPARE(fresh->prompts.messages.size(), 1);
        form->acltime()->setText(QStringLiteral("45"));
        form->aclcheck()->setChecked(true);
        form->sButton1()->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(StoredSummary(), QStringLiteral("0 0 F6 | 1 0 1 45 | 0 30"));
    }

    void whileConnectedOnlyDnsChanges() {
        StoreSettings({{"redialcheck", dword(1)}, {"redialtime", "25"}});
        VpnConnected = 1;
        const auto form = dialog();
        form->show();
        for (QGroupBox* group :
             {form->sGroupBox1(), form->sGroupBox2(), form->sGroupBox3(), form->sGroupBox4()}) {
            QVERIFY(!group->isEnabled());
            for (QWidget* control : group->findChildren<QWidget*>())
                QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        }
        QVERIFY(form->sGroupBox5()->isEnabled());
        QVERIFY(form->sButton1()->isEnabled());
        QVERIFY(form->sButton2()->isEnabled());
        QTest::mouseClick(form->sRadioButton(4), Qt::LeftButton);
        QTest::mouseClick(form->sButton1(), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(dns.log, (QStringList{"local:208.67.222.222,208.67.220.220",
                                       "vpn:208.67.222.222,208.67.220.220"}));
        QCOMPARE(StoredSummary(), QStringLiteral("0 0 F6 | 1 0 0 180 | 1 25"));
    }

    void okThroughTheWidgets() {
        UiLanguage = 2;
        const auto form = dialog();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->shortcutkeycheck(), Qt::LeftButton);
        form->shortcutname()->setCurrentIndex(7); // HOME
        QTest::mouseClick(form->acldelcheck(), Qt::LeftButton);
        QTest::mouseClick(form->taskmincheck(), Qt::LeftButton);
        QTest::mouseClick(form->redialcheck(), Qt::LeftButton);
        typeInto(form->redialtime(), QStringLiteral("9"));
        QTest::mouseClick(form->sRadioButton(6), Qt::LeftButton);
        typeInto(form->dnsiptxt(), QStringLiteral("1.0.0.1"));

        // Rejected: the dialog stays with what was typed, nothing is saved.
        QTest::mouseClick(form->sButton1(), Qt::LeftButton);
        QVERIFY(form->isVisible());
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages[0].text,
                 QStringLiteral("auto redial Interval Time cannot be less than 15 seconds"));
        QCOMPARE(form->redialtime()->text(), QStringLiteral("9"));
        QCOMPARE(StoredSummary(), QStringLiteral("- - - | - - - - | - -"));
        QCOMPARE(dns.log, (QStringList{"local:1.0.0.1", "vpn:1.0.0.1"}));

        typeInto(form->redialtime(), QStringLiteral("20"));
        QTest::keyClick(form->redialtime(), Qt::Key_Return); // OK is the default button
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(StoredSummary(), QStringLiteral("0 1 HOME | 0 1 0 180 | 1 20"));
        QCOMPARE(PublishedSummary(), QStringLiteral("2 HOME 1 | 1 - 2 | 2 20 | 1"));
        QCOMPARE(keys().log, (QStringList{"release", "36"}));
    }

    void cancelSavesNothing() {
        const auto form = dialog();
        form->show();
        form->aclcheck()->setChecked(true);
        form->sRadioButton(3)->setChecked(true);
        QTest::mouseClick(form->sButton2(), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(dns.log.isEmpty());
        QCOMPARE(StoredSummary(), QStringLiteral("- - - | - - - - | - -"));
        QCOMPARE(Advanced().AutoChangeEnabled, QStringLiteral("1"));
    }

    void menusOpenAFreshModalInstance() {
        ClientEngines engines(std::make_unique<RecordingHotKeys>());
        RecordingDns engineDns;
        engines.setDnsActions(&engineDns);
        auto& engineKeys = static_cast<RecordingHotKeys&>(engines.hotKey.keys());
        Tfrmmain main;
        main.setEngines(&engines);
        main.show();

        StoreSettings({{"shortcutkeycheck", dword(1)}, {"shortcutname", "F7"}});
        for (QAction* item : {main.N15(), main.N16()}) {
            QPointer<TForm7> seen;
            bool wasModal = false;
            bool wasOpen = false;
            QString shownKey;
            QTimer::singleShot(0, &main, [&] {
                seen = main.frmunit7();
                QVERIFY(seen);
                wasOpen = seen->isVisible();
                wasModal = QApplication::activeModalWidget() == seen;
                shownKey = seen->shortcutname()->currentText();
                QVERIFY(!seen->parentWidget());
                // A second opening while one is open brings that one forward.
                main.N15()->trigger();
                QCOMPARE(main.frmunit7(), seen.data());
                seen->sRadioButton(3)->setChecked(true);
                seen->sButton1()->click();
            });
            item->trigger();
            QVERIFY(wasOpen);
            QVERIFY(wasModal);
            QCOMPARE(shownKey, item == main.N15() ? QStringLiteral("F7") : QStringLiteral("F9"));
            QVERIFY(!main.frmunit7());
            QVERIFY(!seen); // destroyed when closed
            // Each creation read the stored settings again and registered their key.
            StoreSettings({{"shortcutname", "F9"}});
        }
        QCOMPARE(engineKeys.log, (QStringList{"118", "118", "120", "120"}));
        QCOMPARE(engineDns.log.size(), 4);
    }
};

QTEST_MAIN(TestAdvancedSettingsDialog)
#include "tst_advanced_settings_dialog.moc"
