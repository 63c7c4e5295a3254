// The advanced settings' engine against a real settings file in a temporary folder: what its
// creation loads, publishes and registers, and what OK carries out, checks, stores and
// publishes.

#include "advanced_settings_fixture.h"
#include "app/advanced_settings_engine.h"
#include "app/advanced_settings_texts.h"
#include "app/hot_key_registration.h"
#include "backend/session_state.h"
#include "common/linux/file_registry_store.h"
#include "common/shared_flags.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "process_state.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

const QString FirstStartControls = QStringLiteral("0 0 F6 | 1 0 0 180 | 0 30");
const QString FirstStartPublished = QStringLiteral("1 - 1 | 1 - 1 | 1 - | 2");
const QString NothingStored = QStringLiteral("- - - | - - - - | - -");

} // namespace

class TestAdvancedSettings : public QObject, protected AdvancedSettingsCase {
    Q_OBJECT

    // A dialog's creation.
    std::unique_ptr<AdvancedSettingsEngine> created() {
        auto engine = std::make_unique<AdvancedSettingsEngine>(*hotKey, dns);
        engine->FormCreate();
        return engine;
    }

    QStringList messages() const {
        QStringList texts;
        for (const RecordingPrompts::Message& m : fresh->prompts.messages) {
            texts << m.text;
            if (m.icon != UserPrompts::Icon::Warning)
                texts << QStringLiteral("(not a warning)");
        }
        return texts;
    }

private Q_SLOTS:
    void init() {
        beginCase();
        UiLanguage = 2;
    }
    void cleanup() { endCase(); }

    void startsEmpty() {
        // Nothing is on before the first load.
        QCOMPARE(PublishedSummary(), QStringLiteral("- - - | - - - | - - | -"));
    }

    void load_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("published");
        QTest::addColumn<QStringList>("hotKeys");

        QTest::newRow("first start")
            << QVariantMap{} << FirstStartControls << FirstStartPublished << QStringList{"release"};
        QTest::newRow("everything on") << QVariantMap{{"shortcutdelcheck", dword(1)},
                                                      {"shortcutkeycheck", dword(1)},
                                                      {"shortcutname", "F8"},
                                                      {"taskmincheck", dword(0)},
                                                      {"acldelcheck", dword(1)},
                                                      {"aclcheck", dword(1)},
                                                      {"acltime", "60"},
                                                      {"redialcheck", dword(1)},
                                                      {"redialtime", "20"}}
                                       << "1 1 F8 | 0 1 1 60 | 1 20"
                                       << "2 F8 2 | 2 60 2 | 2 20 | 1" << QStringList{"119"};
        QTest::newRow("any non-zero DWORD is on")
            << QVariantMap{{"shortcutkeycheck", dword(7)},
                           {"shortcutname", "END"},
                           {"taskmincheck", dword(0xFFFFFFFF)}}
            << "0 1 END | 1 0 0 180 | 0 30"
            << "2 END 1 | 1 - 1 | 1 - | 2" << QStringList{"35"};
        // The interval and the key name are read only while their feature is stored as on.
        QTest::newRow("stored texts of features that are off")
            << QVariantMap{{"shortcutkeycheck", dword(0)}, {"shortcutname", "F9"},
                           {"aclcheck", dword(0)},         {"acltime", "60"},
                           {"redialcheck", dword(0)},      {"redialtime", "40"}}
            << FirstStartControls << FirstStartPublished << QStringList{"release"};
        for (const char* name : {"F13", "f8", "F8 "})
            QTest::addRow("key name \"%s\" is none of the nine", name)
                << QVariantMap{{"shortcutkeycheck", dword(1)}, {"shortcutname", name}}
                << QStringLiteral("0 1 %1 | 1 0 0 180 | 0 30").arg(QLatin1String(name))
                << QStringLiteral("2 %1 1 | 1 - 1 | 1 - | 2").arg(QLatin1String(name))
                << QStringList{};
        QTest::newRow("hot key on without a stored name")
            << QVariantMap{{"shortcutkeycheck", dword(1)}} << "0 1  | 1 0 0 180 | 0 30"
            << "2 - 1 | 1 - 1 | 1 - | 2" << QStringList{};
        // A value of the wrong type ends its pass: what the pass read before stays in the
        // controls, nothing of the pass is published, and the other passes run.
        QTest::newRow("hot key Boolean stored as text")
            << QVariantMap{{"shortcutdelcheck", dword(1)},
                           {"shortcutkeycheck", "1"},
                           {"aclcheck", dword(1)},
                           {"acltime", "90"}}
            << "1 0 F6 | 1 0 1 90 | 0 30"
            << "- - - | 2 90 1 | 1 - | 2" << QStringList{};
        QTest::newRow("interval stored as a DWORD")
            << QVariantMap{{"aclcheck", dword(1)}, {"acltime", dword(60)}, {"redialcheck", "x"}}
            << "0 0 F6 | 1 0 1 180 | 0 30"
            << "1 - 1 | - - - | - - | 2" << QStringList{"release"};
        QTest::newRow("minimise Boolean stored as text")
            << QVariantMap{{"taskmincheck", "0"}} << "0 0 F6 | 0 0 0 180 | 0 30"
            << "1 - 1 | 1 - 1 | 1 - | -" << QStringList{"release"};
        // Intervals are published as stored; their readers decide what a number is.
        QTest::newRow("intervals that are no numbers")
            << QVariantMap{{"aclcheck", dword(1)},
                           {"acltime", "abc"},
                           {"redialcheck", dword(1)},
                           {"redialtime", "99999999999"}}
            << "0 0 F6 | 1 0 1 abc | 1 99999999999"
            << "1 - 1 | 2 abc 1 | 2 99999999999 | 2" << QStringList{"release"};
    }
    void load() {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, controls);
        QFETCH(QString, published);
        QFETCH(QStringList, hotKeys);
        StoreSettings(stored);
        const auto engine = created();
        QCOMPARE(ControlsSummary(engine->controls), controls);
        QCOMPARE(PublishedSummary(), published);
        QCOMPARE(keys().log, hotKeys);
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    void firstStartMakesTheKey() {
        QVERIFY(!registryStore().keyExists(RegistryRoot::CurrentUser, SettingsKey));
        created();
        QVERIFY(registryStore().keyExists(RegistryRoot::CurrentUser, SettingsKey));
        QCOMPARE(StoredSummary(), NothingStored);
    }

    void loadKeepsAnEarlierIntervalWhileOff() {
        Advanced().AutoChangeSeconds = QStringLiteral("45");
        StoreSettings({{"aclcheck", dword(0)}, {"acltime", "60"}});
        created();
        QCOMPARE(Advanced().AutoChangeEnabled, QStringLiteral("1"));
        QCOMPARE(Advanced().AutoChangeSeconds, QStringLiteral("45"));
    }

    void damagedFileIsSetAside() {
        const QString hkcu = fresh->settings.path(QStringLiteral("hkcu"));
        QVERIFY(QDir().mkpath(hkcu));
        QFile file(hkcu + QStringLiteral("/hkcu.reg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02 not a registry file [[[\n\"aclcheck\"=dword:zz\n");
        file.close();
        const auto engine = created();
        QCOMPARE(ControlsSummary(engine->controls), FirstStartControls);
        QCOMPARE(PublishedSummary(), FirstStartPublished);
        QVERIFY(engine->sButton1Click());
        QCOMPARE(StoredSummary(), QStringLiteral("0 0 F6 | 1 0 0 180 | 0 30"));
        QCOMPARE(QDir(hkcu).entryList({QStringLiteral("hkcu.reg.corrupt-*")}).size(), 1);
    }

    void unreadableSettingsPublishNothingButTheBoxes() {
        // The settings file cannot be read or written (it is a folder): every pass ends at
        // its first step, at load and at OK.
        QVERIFY(QDir().mkpath(fresh->settings.path(QStringLiteral("hkcu/hkcu.reg"))));
        const auto engine = created();
        QCOMPARE(ControlsSummary(engine->controls), QStringLiteral("0 0 F6 | 0 0 0 180 | 0 30"));
        QCOMPARE(PublishedSummary(), QStringLiteral("- - - | - - - | - - | -"));
        SetControls(engine->controls,
                    {{"shortcutkeycheck", true}, {"aclcheck", true}, {"taskmincheck", true}});
        QVERIFY(engine->sButton1Click());
        // What OK publishes outside its passes is still published.
        QCOMPARE(PublishedSummary(), QStringLiteral("- - 1 | - - 1 | - - | 2"));
        QVERIFY(keys().log.isEmpty());
    }

    void ok_data() {
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<bool>("refuseDns");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("dnsChanges");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("published");
        QTest::addColumn<QStringList>("hotKeys");

        const auto accepted = [](const char* name, const QVariantMap& input, const char* stored,
                                 const char* published,
                                 const QStringList& hotKeys = {"release", "release"},
                                 const QStringList& dnsChanges = {}) {
            QTest::newRow(name) << input << false << true << QStringList{} << dnsChanges
                                << QString::fromUtf8(stored) << QString::fromUtf8(published)
                                << hotKeys;
        };
        // Rejected: the message, no DNS change unless given, nothing stored or published.
        const auto rejected = [](const char* name, const QVariantMap& input, const QString& text,
                                 const QStringList& dnsChanges = {}, bool refuseDns = false) {
            QTest::newRow(name) << input << refuseDns << false
                                << (text.isEmpty() ? QStringList{} : QStringList{text})
                                << dnsChanges << NothingStored << FirstStartPublished
                                << QStringList{"release"};
        };

        accepted("as first shown", {}, "0 0 F6 | 1 0 0 180 | 0 30", "1 - 1 | 1 - 1 | 1 - | 2");
        accepted("automatic change, 30 s", {{"aclcheck", true}, {"acltime", "30"}},
                 "0 0 F6 | 1 0 1 30 | 0 30", "1 - 1 | 2 30 1 | 1 - | 2");
        accepted("redial, 15 s", {{"redialcheck", true}, {"redialtime", "15"}},
                 "0 0 F6 | 1 0 0 180 | 1 15", "1 - 1 | 1 - 1 | 2 15 | 2");
        accepted("intervals saved while their feature is off",
                 {{"acltime", "600"}, {"redialtime", "45"}}, "0 0 F6 | 1 0 0 600 | 0 45",
                 "1 - 1 | 1 - 1 | 1 - | 2");
        accepted("hot key F9", {{"shortcutkeycheck", true}, {"shortcutname", "F9"}},
                 "0 1 F9 | 1 0 0 180 | 0 30", "2 F9 1 | 1 - 1 | 1 - | 2", {"release", "120"});
        accepted("hot key HOME", {{"shortcutkeycheck", true}, {"shortcutname", "HOME"}},
                 "0 1 HOME | 1 0 0 180 | 0 30", "2 HOME 1 | 1 - 1 | 1 - | 2", {"release", "36"});
        accepted("hot key typed as none of the nine",
                 {{"shortcutkeycheck", true}, {"shortcutname", "Ctrl+F8"}},
                 "0 1 Ctrl+F8 | 1 0 0 180 | 0 30", "2 Ctrl+F8 1 | 1 - 1 | 1 - | 2", {"release"});
        accepted("cleaning on, minimising off",
                 {{"shortcutdelcheck", true}, {"acldelcheck", true}, {"taskmincheck", false}},
                 "1 0 F6 | 0 1 0 180 | 0 30", "1 - 2 | 1 - 2 | 1 - | 1");
        accepted("intervals with spaces and a sign", {{"acltime", " +45 "}, {"redialtime", "15 "}},
                 "0 0 F6 | 1 0 0  +45  | 0 15 ", "1 - 1 | 1 - 1 | 1 - | 2");

        rejected("automatic change, 29 s", {{"aclcheck", true}, {"acltime", "29"}},
                 "Interval Time cannot be less than 30 seconds");
        rejected("29 s while automatic change is off", {{"acltime", "29"}},
                 "Interval Time cannot be less than 30 seconds");
        rejected("negative interval", {{"acltime", "-30"}},
                 "Interval Time cannot be less than 30 seconds");
        rejected("redial, 14 s", {{"redialcheck", true}, {"redialtime", "14"}},
                 "auto redial Interval Time cannot be less than 15 seconds");
        rejected("14 s while redial is off", {{"redialtime", "14"}},
                 "auto redial Interval Time cannot be less than 15 seconds");
        rejected("both automatic features",
                 {{"aclcheck", true}, {"redialcheck", true}, {"acltime", "60"}},
                 "Auto redial and Auto Change IP cannot simultaneously enabled");
        rejected("empty interval", {{"acltime", ""}}, "Interval can not be empty");
        rejected("empty redial interval", {{"redialtime", ""}},
                 "auto redial Interval can not be empty");
        for (const char* text : {"3O", "1e3", "60s", "99999999999", "６０", " "})
            QTest::addRow("interval \"%s\" is not a number", text)
                << QVariantMap{{"acltime", text}} << false << false
                << QStringList{"Interval must be a whole number of seconds, for example 180"}
                << QStringList{} << NothingStored << FirstStartPublished << QStringList{"release"};
        rejected("redial interval not a number", {{"redialtime", "half a minute"}},
                 "auto redial Interval must be a whole number of seconds, for example 30");

        // DNS: the action comes first and stays when a check fails after it.
        accepted("keep the DNS servers", {{"dnsChoice", 1}}, "0 0 F6 | 1 0 0 180 | 0 30",
                 "1 - 1 | 1 - 1 | 1 - | 2", {"release", "release"});
        accepted("restore the local DNS servers", {{"dnsChoice", 2}}, "0 0 F6 | 1 0 0 180 | 0 30",
                 "1 - 1 | 1 - 1 | 1 - | 2", {"release", "release"}, {"restore"});
        accepted("Google", {{"dnsChoice", 3}}, "0 0 F6 | 1 0 0 180 | 0 30",
                 "1 - 1 | 1 - 1 | 1 - | 2", {"release", "release"},
                 {"local:8.8.8.8,8.8.4.4", "vpn:8.8.8.8,8.8.4.4"});
        accepted("OpenDNS", {{"dnsChoice", 4}}, "0 0 F6 | 1 0 0 180 | 0 30",
                 "1 - 1 | 1 - 1 | 1 - | 2", {"release", "release"},
                 {"local:208.67.222.222,208.67.220.220", "vpn:208.67.222.222,208.67.220.220"});
        accepted("security servers", {{"dnsChoice", 5}}, "0 0 F6 | 1 0 0 180 | 0 30",
                 "1 - 1 | 1 - 1 | 1 - | 2", {"release", "release"},
                 {"local:114.114.114.119,114.114.115.119", "vpn:114.114.114.119,114.114.115.119"});
        accepted("custom servers", {{"dnsChoice", 6}, {"dnsiptxt", "1.1.1.1,9.9.9.9"}},
                 "0 0 F6 | 1 0 0 180 | 0 30", "1 - 1 | 1 - 1 | 1 - | 2", {"release", "release"},
                 {"local:1.1.1.1,9.9.9.9", "vpn:1.1.1.1,9.9.9.9"});
        rejected("custom servers empty: no other check runs",
                 {{"dnsChoice", 6},
                  {"dnsiptxt", ""},
                  {"acltime", "5"},
                  {"aclcheck", true},
                  {"redialcheck", true}},
                 "DNS IP can not be empty");
        // The configuration has told the user why; the dialog stays for a correction.
        rejected("custom servers refused", {{"dnsChoice", 6}, {"dnsiptxt", "dns.example.com"}},
                 QString(), {"local:dns.example.com"}, true);
        rejected("Google, then a check fails", {{"dnsChoice", 3}, {"acltime", "29"}},
                 "Interval Time cannot be less than 30 seconds",
                 {"local:8.8.8.8,8.8.4.4", "vpn:8.8.8.8,8.8.4.4"});
    }
    void ok() {
        QFETCH(QVariantMap, input);
        QFETCH(bool, refuseDns);
        QFETCH(bool, closes);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, dnsChanges);
        QFETCH(QString, stored);
        QFETCH(QString, published);
        QFETCH(QStringList, hotKeys);
        const auto engine = created();
        dns.refuse = refuseDns;
        SetControls(engine->controls, input);
        QCOMPARE(engine->sButton1Click(), closes);
        QCOMPARE(messages(), shown);
        QCOMPARE(dns.log, dnsChanges);
        QCOMPARE(StoredSummary(), stored);
        QCOMPARE(PublishedSummary(), published);
        QCOMPARE(keys().log, hotKeys);
    }

    void messagesInChinese() {
        UiLanguage = 1;
        auto engine = created();
        SetControls(engine->controls, {{"acltime", "29"}});
        QVERIFY(!engine->sButton1Click());
        SetControls(engine->controls, {{"acltime", "abc"}});
        QVERIFY(!engine->sButton1Click());
        UiLanguage = 3;
        SetControls(engine->controls, {{"acltime", "60"}, {"redialtime", ""}});
        QVERIFY(!engine->sButton1Click());
        QCOMPARE(messages(), (QStringList{"间隔时间不能小于30秒", "间隔时间必须是整数秒数，例如180",
                                          ToTraditional("自动重拨间隔时间不能为空")}));
    }

    void intervalsReadBackOnlyWhileOn() {
        auto engine = created();
        SetControls(engine->controls, {{"acltime", "60"},
                                       {"redialtime", "40"},
                                       {"shortcutname", "F9"},
                                       {"shortcutkeycheck", false}});
        QVERIFY(engine->sButton1Click());
        QCOMPARE(StoredSummary(), QStringLiteral("0 0 F9 | 1 0 0 60 | 0 40"));
        // The next opening shows the defaults, not what was saved.
        QCOMPARE(ControlsSummary(created()->controls), FirstStartControls);
    }

    void anotherKeyIsAddedToTheFirst() {
        StoreSettings({{"shortcutkeycheck", dword(1)}, {"shortcutname", "F8"}});
        auto engine = created();
        QCOMPARE(hotKey->HotKeyId(), HotKeyRegistration::RegisteredId);
        SetControls(engine->controls, {{"shortcutname", "F9"}});
        QVERIFY(engine->sButton1Click());
        // F8 stays registered beside F9, under the same identifier.
        QCOMPARE(keys().log, (QStringList{"119", "120"}));
        QCOMPARE(hotKey->HotKeyId(), HotKeyRegistration::RegisteredId);
        // Every opening registers the stored key again.
        created();
        QCOMPARE(keys().log, (QStringList{"119", "120", "120"}));
        // Switched off: every key goes.
        engine = created();
        SetControls(engine->controls, {{"shortcutkeycheck", false}});
        QVERIFY(engine->sButton1Click());
        QCOMPARE(keys().log.last(), QStringLiteral("release"));
        QCOMPARE(hotKey->HotKeyId(), 0);
        QCOMPARE(Advanced().HotKeyEnabled, QStringLiteral("1"));
    }

    void keyHeldElsewhereIsSilent() {
        keys().held = {119};
        StoreSettings({{"shortcutkeycheck", dword(1)}, {"shortcutname", "F8"}});
        created();
        QCOMPARE(keys().log, QStringList{"119"});
        QCOMPARE(Advanced().HotKeyEnabled, QStringLiteral("2"));
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    void showRules_data() {
        QTest::addColumn<QString>("ipChangeAllowed");
        QTest::addColumn<int>("vpnConnected");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("editable");
        QTest::newRow("may change, idle") << "2" << 0 << true << true;
        QTest::newRow("may change, connected") << "2" << 1 << true << false;
        QTest::newRow("may not change") << "1" << 0 << false << true;
        QTest::newRow("not told") << "" << 0 << false << true;
        QTest::newRow("anything else") << "2 " << 1 << false << false;
    }
    void showRules() {
        QFETCH(QString, ipChangeAllowed);
        QFETCH(int, vpnConnected);
        QFETCH(bool, offered);
        QFETCH(bool, editable);
        Session().IpChangeAllowed = ipChangeAllowed;
        VpnConnected = vpnConnected;
        const auto engine = created();
        QCOMPARE(engine->ipChangeOffered(), offered);
        QCOMPARE(engine->settingsEditable(), editable);
    }

    void anyStoredValueLoadsAndSaves() {
        // Whatever the file holds, loading and OK never fail: OK either stores or says why.
        const QList<QVariant> values{dword(0xFFFFFFFF),
                                     QString(),
                                     QStringLiteral("F6\nF7"),
                                     QStringLiteral("99999999999999999999"),
                                     QString(4000, QChar(0x7EBF)),
                                     QStringLiteral("\"[Software\\vpnclient]\" \\")};
        for (const QString& name : SettingNames) {
            for (const QVariant& value : values) {
                StoreSettings({{name, value}});
                const auto engine = created();
                const qsizetype before = fresh->prompts.messages.size();
                const bool closed = engine->sButton1Click();
                QVERIFY2(closed || fresh->prompts.messages.size() == before + 1,
                         qPrintable(name + QLatin1Char('=') + value.toString().left(40)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestAdvancedSettings)
#include "tst_advanced_settings.moc"
