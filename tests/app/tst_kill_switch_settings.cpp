// The leak protection's settings: how "killswitchcheck" (off until stored), "killswitchlancheck"
// and "ipv6blockcheck" (on until stored) load, what OK stores and publishes, and the dialog's
// two boxes in the "Other" group offscreen (texts in three languages, the local network's box
// enabled only with the kill switch, clicks through to the stored values).

#include "advanced_settings_fixture.h"
#include "app/advanced_settings_texts.h"
#include "app/hot_key_registration.h"
#include "app/ui/advanced_settings_dialog.h"
#include "app/ui/wrapping_check_box.h"
#include "backend/session_state.h"
#include "common/registry_store.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "process_state.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;
using namespace kvt::ui;

namespace {

// "killswitchcheck killswitchlancheck ipv6blockcheck" as stored, "-" for a missing one.
QString stored() {
    QStringList parts;
    for (const char* name : {"killswitchcheck", "killswitchlancheck", "ipv6blockcheck"}) {
        const RegistryRead<quint32> value =
            registryStore().readDword(RegistryRoot::CurrentUser, SettingsKey, QLatin1String(name));
        parts << (value.ok() ? QString::number(value.value) : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char(' '));
}

// KillSwitch KillSwitchLocalNetwork Ipv6Block as published, "-" for an empty text.
QString published() {
    QStringList parts;
    for (const QString& value :
         {Advanced().KillSwitch, Advanced().KillSwitchLocalNetwork, Advanced().Ipv6Block})
        parts << (value.isEmpty() ? QStringLiteral("-") : value);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestKillSwitchSettings : public QObject, protected AdvancedSettingsCase {
    Q_OBJECT

    std::unique_ptr<AdvancedSettingsEngine> created() {
        auto engine = std::make_unique<AdvancedSettingsEngine>(*hotKey, dns);
        engine->FormCreate();
        return engine;
    }

private Q_SLOTS:
    void init() {
        beginCase();
        Session().IpChangeAllowed = QStringLiteral("2");
    }
    void cleanup() { endCase(); }

    void load_data() {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("localNetwork");
        QTest::addColumn<QString>("publishedAfter");
        QTest::newRow("never stored: off, the local network and IPv6 on")
            << QVariantMap{} << false << true << "1 2 2";
        QTest::newRow("kill switch on")
            << QVariantMap{{"killswitchcheck", dword(1)}} << true << true << "2 2 2";
        QTest::newRow("local network off")
            << QVariantMap{{"killswitchcheck", dword(1)}, {"killswitchlancheck", dword(0)}} << true
            << false << "2 1 2";
        QTest::newRow("IPv6 let through by hand")
            << QVariantMap{{"ipv6blockcheck", dword(0)}} << false << true << "1 2 1";
        QTest::newRow("any non-zero DWORD is on")
            << QVariantMap{{"killswitchcheck", dword(7)}} << true << true << "2 2 2";
        // A value of the wrong type ends the pass: what was read stays, nothing is published.
        QTest::newRow("kill switch stored as text")
            << QVariantMap{{"killswitchcheck", "1"}} << false << true << "- - -";
        QTest::newRow("local network stored as text")
            << QVariantMap{{"killswitchcheck", dword(1)}, {"killswitchlancheck", "0"}} << true
            << true << "- - -";
        QTest::newRow("IPv6 stored as text")
            << QVariantMap{{"killswitchcheck", dword(1)}, {"ipv6blockcheck", "0"}} << true << true
            << "- - -";
    }
    void load() {
        QFETCH(QVariantMap, values);
        QFETCH(bool, killSwitch);
        QFETCH(bool, localNetwork);
        QFETCH(QString, publishedAfter);
        StoreSettings(values);
        const auto engine = created();
        QCOMPARE(engine->controls.killswitchcheck, killSwitch);
        QCOMPARE(engine->controls.killswitchlancheck, localNetwork);
        QCOMPARE(published(), publishedAfter);
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    void okStoresBothBoxes_data() {
        QTest::addColumn<bool>("killSwitch");
        QTest::addColumn<bool>("localNetwork");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("publishedAfter");
        QTest::newRow("on, with the local network") << true << true << "1 1 -"
                                                    << "2 2 2";
        QTest::newRow("on, without") << true << false << "1 0 -"
                                     << "2 1 2";
        QTest::newRow("off") << false << true << "0 1 -"
                             << "1 2 2";
    }
    void okStoresBothBoxes() {
        QFETCH(bool, killSwitch);
        QFETCH(bool, localNetwork);
        QFETCH(QString, storedAfter);
        QFETCH(QString, publishedAfter);
        const auto engine = created();
        engine->controls.killswitchcheck = killSwitch;
        engine->controls.killswitchlancheck = localNetwork;
        QVERIFY(engine->sButton1Click());
        // The IPv6 value is never written: it stays what the user stored by hand.
        QCOMPARE(stored(), storedAfter);
        QCOMPARE(published(), publishedAfter);
        // And it loads back as saved.
        const auto again = created();
        QCOMPARE(again->controls.killswitchcheck, killSwitch);
        QCOMPARE(again->controls.killswitchlancheck, localNetwork);
    }

    void refusedInputStoresNothing() {
        const auto engine = created();
        engine->controls.killswitchcheck = true;
        engine->controls.acltime = QStringLiteral("5");
        QVERIFY(!engine->sButton1Click());
        QCOMPARE(stored(), QStringLiteral("- - -"));
        QCOMPARE(published(), QStringLiteral("1 2 2"));
    }

    void texts_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("killSwitch");
        QTest::addColumn<QString>("localNetwork");
        QTest::newRow("simplified") << 1 << "换IP或断线时阻止网络"
                                    << "阻止网络时允许访问局域网";
        QTest::newRow("English") << 2 << "Block the network while the line changes or drops"
                                 << "Allow the local network while blocked";
        QTest::newRow("traditional") << 3 << ToTraditional("换IP或断线时阻止网络")
                                     << ToTraditional("阻止网络时允许访问局域网");
    }
    void texts() {
        QFETCH(int, language);
        QFETCH(QString, killSwitch);
        QFETCH(QString, localNetwork);
        UiLanguage = language;
        TForm7 form(*hotKey, dns);
        form.show();
        QCOMPARE(form.controlText(QStringLiteral("killswitchcheck")), killSwitch);
        QCOMPARE(form.controlText(QStringLiteral("killswitchlancheck")), localNetwork);
        QCOMPARE(form.killswitchcheck()->parentWidget(), form.sGroupBox4());
        QCOMPARE(form.killswitchlancheck()->parentWidget(), form.sGroupBox4());
    }

    void boxesThroughTheWidgets() {
        StoreSettings({{"killswitchcheck", dword(0)}, {"killswitchlancheck", dword(1)}});
        TForm7 form(*hotKey, dns);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.killswitchcheck()->isChecked());
        QVERIFY(form.killswitchlancheck()->isChecked());
        QVERIFY(!form.killswitchlancheck()->isEnabled());
        QTest::mouseClick(form.killswitchcheck(), Qt::LeftButton);
        QVERIFY(form.killswitchlancheck()->isEnabled());
        QTest::mouseClick(form.killswitchlancheck(), Qt::LeftButton);
        QTest::mouseClick(form.sButton1(), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(stored(), QStringLiteral("1 0 -"));
        QCOMPARE(published(), QStringLiteral("2 1 2"));

        TForm7 again(*hotKey, dns);
        QVERIFY(again.killswitchcheck()->isChecked());
        QVERIFY(!again.killswitchlancheck()->isChecked());
        QVERIFY(again.killswitchlancheck()->isEnabled());
    }
};

QTEST_MAIN(TestKillSwitchSettings)
#include "tst_kill_switch_settings.moc"
