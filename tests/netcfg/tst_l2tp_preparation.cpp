// The check before every mode-two dial and the preparation of the machine for L2TP without
// IPsec, and the process list it reads. modprobe is a stand-in script that records its
// arguments: loading kernel modules on the build machine is not this test's business.

#include "common/registry_store.h"
#include "common/ui_language.h"
#include "file_contents.h"
#include "netcfg/linux/linux_network.h"
#include "netcfg/machine_network_configuration.h"
#include "netcfg/processes.h"
#include "recording_prompts.h"
#include "temp_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

bool writeScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestL2tpPreparation : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<RecordingPrompts> prompts;
    std::unique_ptr<LinuxNetwork> network;
    std::unique_ptr<MachineNetworkConfiguration> configuration;
    QStringList redTexts;

    QString record() const { return dir->filePath("modprobe-runs"); }
    QByteArray storedValue() {
        const RegistryRead<quint32> value = registryStore().readDword(
            RegistryRoot::LocalMachine, RasManParametersKey, ProhibitIpSecValue);
        return value.ok() ? QByteArray::number(value.value) : QByteArray("missing");
    }
    bool prepare() {
        return configuration->prepareModeTwo([this](const QString& t) { redTexts << t; });
    }

private Q_SLOTS:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<TempSettings>();
        prompts = std::make_unique<RecordingPrompts>();
        redTexts.clear();
        UiLanguage = 0;
        // The stand-in takes a moment, as modprobe does, so the wait is a real one.
        const QString modprobe = dir->filePath("modprobe");
        QVERIFY(writeScript(modprobe, "#!/bin/sh\nsleep 0.3\necho \"$*\" >>'" + record().toUtf8() +
                                          "'\nexit ${KVT_MODPROBE_EXIT:-0}\n"));
        LinuxNetworkConfig config;
        config.dns = LinuxNetworkConfig::Dns::ResolverFile;
        config.resolverFile = dir->filePath("resolv.conf");
        config.modprobe = modprobe;
        network = std::make_unique<LinuxNetwork>(config);
        configuration = std::make_unique<MachineNetworkConfiguration>(*network, *network);
        qunsetenv("KVT_MODPROBE_EXIT");
    }
    void cleanup() {
        configuration.reset();
        network.reset();
        prompts.reset();
        settings.reset();
        UiLanguage = 0;
    }

    // First use: the message, the red status text, the value, the module; the window's events
    // keep running meanwhile. The second time nothing of it happens again.
    void firstUseThenNothing() {
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QVERIFY(prepare());
        tick.stop();
        QCOMPARE(prompts->messages.size(), 1);
        QCOMPARE(
            prompts->messages[0].text,
            QStringLiteral("1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，"
                           "请稍等10秒左右\r\n\r\n"
                           "2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试"));
        QCOMPARE(redTexts, QStringList{QStringLiteral("正在进行L2TP设置，请稍等10秒左右......")});
        QCOMPARE(storedValue(), QByteArray("1"));
        QCOMPARE(readAll(record()), QByteArray("l2tp_ppp\n"));
        QVERIFY2(ticks > 0, "the event loop did not run while modprobe ran");

        QVERIFY(prepare());
        QCOMPARE(prompts->messages.size(), 1);
        QCOMPARE(redTexts.size(), 1);
        QCOMPARE(readAll(record()), QByteArray("l2tp_ppp\n"));
    }

    void englishTexts() {
        UiLanguage = 2;
        QVERIFY(prepare());
        QCOMPARE(prompts->messages.value(0).text,
                 QStringLiteral("1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
                                "2、If there is a special problem, please restart your computer"));
        QCOMPARE(redTexts, QStringList{QStringLiteral(
                               "Setting L2TP parameters, please wait for 10 seconds...")});
    }

    // Any other value counts as not prepared; a module that does not load does not stop the
    // connect (the dial reports what then fails).
    void otherValueAndFailingModprobe() {
        QCOMPARE(registryStore().createKey(RegistryRoot::LocalMachine, RasManParametersKey),
                 RegistryStatus::Ok);
        QCOMPARE(registryStore().writeDword(RegistryRoot::LocalMachine, RasManParametersKey,
                                            ProhibitIpSecValue, 0),
                 RegistryStatus::Ok);
        qputenv("KVT_MODPROBE_EXIT", "1");
        QVERIFY(prepare());
        QCOMPARE(prompts->messages.size(), 1);
        QCOMPARE(storedValue(), QByteArray("1"));
        QCOMPARE(readAll(record()), QByteArray("l2tp_ppp\n"));
        const L2tpPrepared prepared = network->prepareL2tp();
        QVERIFY(!prepared.modulesLoaded);
        QVERIFY(!prepared.text.isEmpty());
    }

    // A machine store that cannot be written: the message, and the connect ends.
    void storeThatCannotBeWritten() {
        const QString blocker = dir->filePath("not-a-dir");
        QVERIFY(writeScript(blocker, "x"));
        setRegistryRootDirectories(dir->filePath("hkcu"), blocker + "/hklm");
        QVERIFY(!prepare());
        QCOMPARE(prompts->messages.size(), 1);
        QCOMPARE(prompts->messages[0].text,
                 QStringLiteral("系统出错，不支持L2TP，将以PPTP模式连接"));
        QVERIFY(redTexts.isEmpty());
        QVERIFY(!QFile::exists(record()));
    }

    void processes() {
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30"), QStringLiteral("1")});
        QVERIFY(sleeper.waitForStarted());
        const qint64 pid = sleeper.processId();
        bool listed = false;
        bool self = false;
        const QList<ProcessEntry> list = ListProcesses();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                QVERIFY(list[i - 1].pid < list[i].pid);
            if (list[i].pid == pid)
                listed = list[i].exeName == u"sleep";
            if (list[i].pid == QCoreApplication::applicationPid())
                self = list[i].exeName == u"tst_l2tp_preparation";
        }
        QVERIFY(listed);
        QVERIFY(self);
        // QProcess starts the program by its full path; the arguments are joined by spaces.
        QVERIFY2(GetProcessCommandLine(pid).endsWith(QStringLiteral("sleep 30 1")),
                 qPrintable(GetProcessCommandLine(pid)));
        sleeper.kill();
        sleeper.waitForFinished();
        QCOMPARE(GetProcessCommandLine(pid), QString());
        QCOMPARE(GetProcessCommandLine(0), QString());
    }
};

QTEST_GUILESS_MAIN(TestL2tpPreparation)
#include "tst_l2tp_preparation.moc"
