// Where the machine-root settings live when nothing overrides them: /var/lib/kvt-client for root,
// the user's state folder for a user who cannot write there. Without the fallback a normal
// user's client cannot create the machine file and its area bar stays empty. The user is a
// forked child that became nobody (the test must run as root to change its uid).

#include "common/linux/file_registry_store.h"
#include "common/remembered_choices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kvt;

class TestMachineSettingsFallback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        setRegistryRootDirectories(QString(), QString());
        qunsetenv("KVT_HKLM_DIR");
        qunsetenv("KVT_HKCU_DIR");
    }

    void rootKeepsTheMachineFolder() {
        if (::geteuid() != 0)
            QSKIP("only root can write /var/lib");
        QCOMPARE(registryRootDirectory(RegistryRoot::LocalMachine),
                 QStringLiteral("/var/lib/kvt-client"));
    }

    void aUserKeepsMachineValuesInItsStateFolder() {
        if (::geteuid() != 0)
            QSKIP("needs root to become another user");
        const struct passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("this system has no user nobody");
        QTemporaryDir home;
        QVERIFY(::chown(QFile::encodeName(home.path()).constData(), nobody->pw_uid,
                        nobody->pw_gid) == 0);
        const QString state = home.filePath(QStringLiteral("state"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
                _exit(10);
            qputenv("XDG_STATE_HOME", QFile::encodeName(state));
            if (registryRootDirectory(RegistryRoot::LocalMachine) !=
                state + QStringLiteral("/kvt-client"))
                _exit(11);
            if (!writeLastChoice(3, 4))
                _exit(12);
            const LastChoiceTexts last = readLastChoice();
            _exit(last.area == QStringLiteral("3") && last.line == QStringLiteral("4") ? 0 : 13);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(QFile::exists(state + QStringLiteral("/kvt-client/hklm.reg")));
    }
};

QTEST_GUILESS_MAIN(TestMachineSettingsFallback)
#include "tst_machine_settings_fallback.moc"
