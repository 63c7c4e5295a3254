/*
 * Checks the Linux file-backed registry store, the strings4 helper and the remembered-choice
 * functions against real REGEDIT4 files in a fresh temporary directory for each test. Most tests
 * build FileRegistryStore objects on the per-test user and machine directories and act through the
 * store, the helper, or readLoginChoices/writeLoginChoices and readLastChoice/writeLastChoice.
 * They then check the status codes, the values a second store reads back from the same files, and
 * the exact text of hkcu.reg or hklm.reg. RecordingStore wraps a real store and logs each call, so
 * tests can compare the order and type of every read and write. Qt Test runs init before each test
 * slot, so no files carry over between tests; the tests that change the umask, file size limit,
 * signal handler or environment restore them before asserting.
 */
#include "common/linux/file_registry_store.h"
#include "common/linux/regedit_text.h"
#include "common/registry_helper.h"
#include "common/remembered_choices.h"
#include "file_contents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvt;
using kvt::test::readAll;

namespace {

// The two keys differ only in the case of their first component. Login choices use this spelling
// under HKCU and last choices use the next one under HKLM, and the expected section headers in the
// file text match these exact spellings.
const QString kLoginKey = QStringLiteral("Software\\vidizirevoror");
const QString kLastKey = QStringLiteral("SOFTWARE\\vidizirevoror");

// The real file store with every call written down, to see the order of reads and writes,
// which the file alone does not show.
class RecordingStore final : public RegistryStore {
public:
    // Keeps a reference, not ownership, so the wrapped store must outlive the recorder. Each test
    // meets this by declaring the FileRegistryStore first in the same scope.
    explicit RecordingStore(RegistryStore& inner) : m_inner(inner) {}
    // Holds one line per call in call order, for example "writeDword HKCU\Software\vidizirevoror
    // savepassword=1". Tests compare the whole list and clear it between the write and read
    // phases.
    QStringList calls;

    bool keyExists(RegistryRoot root, const QString& key) override {
        note(QStringLiteral("keyExists"), root, key);
        return m_inner.keyExists(root, key);
    }
    RegistryStatus createKey(RegistryRoot root, const QString& key) override {
        note(QStringLiteral("createKey"), root, key);
        return m_inner.createKey(root, key);
    }
    bool valueExists(RegistryRoot root, const QString& key, const QString& name) override {
        note(QStringLiteral("valueExists"), root, key, name);
        return m_inner.valueExists(root, key, name);
    }
    RegistryRead<QString> readString(RegistryRoot root, const QString& key,
                                     const QString& name) override {
        note(QStringLiteral("readString"), root, key, name);
        return m_inner.readString(root, key, name);
    }
    RegistryRead<quint32> readDword(RegistryRoot root, const QString& key,
                                    const QString& name) override {
        note(QStringLiteral("readDword"), root, key, name);
        return m_inner.readDword(root, key, name);
    }
    RegistryStatus writeString(RegistryRoot root, const QString& key, const QString& name,
                               const QString& text) override {
        // The detail for a write is "name=text", so a value with a null name logs as "=text".
        // Reads log only the name.
        note(QStringLiteral("writeString"), root, key, name + QLatin1Char('=') + text);
        return m_inner.writeString(root, key, name, text);
    }
    RegistryStatus writeDword(RegistryRoot root, const QString& key, const QString& name,
                              quint32 value) override {
        note(QStringLiteral("writeDword"), root, key,
             name + QLatin1Char('=') + QString::number(value));
        return m_inner.writeDword(root, key, name, value);
    }

private:
    // Builds "call ROOT\key detail". Any root other than CurrentUser is written as HKLM. The
    // detail is appended only when it is non-null, so keyExists and createKey lines end at the
    // key, and so does a read of the default value, whose name is null.
    void note(const QString& call, RegistryRoot root, const QString& key,
              const QString& detail = QString()) {
        QString line = call + QLatin1Char(' ') +
                       (root == RegistryRoot::CurrentUser ? QStringLiteral("HKCU\\")
                                                          : QStringLiteral("HKLM\\")) +
                       key;
        if (!detail.isNull())
            line += QLatin1Char(' ') + detail;
        calls.append(line);
    }
    RegistryStore& m_inner;
};

// Creates the parent directories first so a damaged file can be planted before any store has made
// the user directory. Returns false if the open fails or fewer bytes are written than given.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Returns only the permission bits, including setuid, setgid and sticky, or -1 if stat fails.
// Callers can therefore compare directly with 0600 or 0700.
int fileMode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The lines of one section of a written file, without the section header.
QStringList sectionLines(const QByteArray& fileText, const QString& section) {
    const QStringList lines = QString::fromUtf8(fileText).split(QLatin1Char('\n'));
    // The header is matched exactly, so case matters here even though the store ignores it. A
    // missing section yields the single marker "<no section>", so a comparison fails with a
    // readable list instead of an empty one.
    const qsizetype header = lines.indexOf(QLatin1Char('[') + section + QLatin1Char(']'));
    if (header < 0)
        return {QStringLiteral("<no section>")};
    QStringList result;
    // Collects lines until the first empty line or the end of the text. For
    // "[K]\n\"a\"=dword:00000001\n\n" the result is {"\"a\"=dword:00000001"}, because the writer
    // ends each section with a blank line.
    for (qsizetype i = header + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        result.append(lines.at(i));
    return result;
}

// Lists regular and hidden files, but not subdirectories, whose names start with the prefix. An
// empty prefix lists every file, which the write-failure test uses to check that no stray files
// remain.
QStringList entriesWithPrefix(const QString& dir, const QString& prefix) {
    QStringList found;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(prefix))
            found.append(name);
    return found;
}

} // namespace

// Qt Test runs each private slot as a test function. Slots ending in _data supply rows, and the
// matching test runs once per row.
class TestSettingsStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The two roots live in separate subdirectories, so tests can change permissions on one root
    // without touching the other.
    QString hkcuDir() const { return m_dir->filePath(QStringLiteral("user")); }
    QString hklmDir() const { return m_dir->filePath(QStringLiteral("machine")); }
    QString hkcuFile() const { return hkcuDir() + QStringLiteral("/hkcu.reg"); }
    QString hklmFile() const { return hklmDir() + QStringLiteral("/hklm.reg"); }
    // Returns a new store on each call. A second store therefore sees only what an earlier one
    // left on disk, which is how the restart tests work.
    FileRegistryStore freshStore() const { return FileRegistryStore(hkcuDir(), hklmDir()); }

private Q_SLOTS:
    void init() {
        // Replacing the unique_ptr deletes the previous temporary directory and everything in it,
        // so each test starts with no registry files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // --- the typed store ---

    void stringsSurviveRestart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Rows marked false are not searched for in the file text. Their values hold quotes,
        // backslashes, line breaks or control characters, which the file stores in escaped form.
        QTest::addColumn<bool>("literalInFile");
        const QString value = QStringLiteral("value");
        QTest::newRow("chinese") << value << QStringLiteral("张三用户") << true;
        QTest::newRow("quotes") << value << QStringLiteral("say \"hi\" \"") << false;
        QTest::newRow("backslashes") << value << QStringLiteral("C:\\new\\x41\\\\") << false;
        QTest::newRow("line breaks") << value << QStringLiteral("a\nb\r\nc\r") << false;
        QTest::newRow("controls") << value << QStringLiteral("t\tb\x01\x1f\x7f") << false;
        // Text shaped like regedit syntax must come back as one string value and must not open a
        // new section or value.
        QTest::newRow("looks like a file")
            << value << QStringLiteral("\"]\n[x]\n\"v\"=dword:00000001") << false;
        QTest::newRow("empty") << value << QString() << false;
        QTest::newRow("spaces kept") << value << QStringLiteral("  pad  ") << true;
        QString longText;
        // Every third character, at i = 0, 3, 6 and so on, is 中; the others are letters picked by
        // i % 26. For example, i = 1 gives 'b', i = 2 gives 'c' and i = 3 gives 中. Of the 1000
        // characters, 334 are 中.
        for (int i = 0; i < 1000; ++i)
            longText.append(i % 3 ? QChar(u'a' + i % 26) : QChar(u'中'));
        QTest::newRow("1000 characters") << value << longText << true;
        QTest::newRow("odd value name")
            << QStringLiteral("n\"a\\m=e 名\n") << QStringLiteral("x") << false;
        // A null value name addresses the key's default value, which the file writes as @.
        QTest::newRow("default value") << QString() << QStringLiteral("dflt") << true;
    }
    void stringsSurviveRestart() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, literalInFile);
        {
            // The inner scope destroys the first store before the second is built, so the read can
            // only succeed through the file on disk.
            FileRegistryStore first = freshStore();
            QCOMPARE(first.createKey(RegistryRoot::CurrentUser, kLoginKey), RegistryStatus::Ok);
            QCOMPARE(first.writeString(RegistryRoot::CurrentUser, kLoginKey, name, text),
                     RegistryStatus::Ok);
        }
        FileRegistryStore second = freshStore();
        const RegistryRead<QString> read =
            second.readString(RegistryRoot::CurrentUser, kLoginKey, name);
        QCOMPARE(read.status, RegistryStatus::Ok);
        QCOMPARE(read.value, text);
        if (literalInFile) // stored as UTF-8, readable in the file
            QVERIFY(readAll(hkcuFile()).contains(text.toUtf8()));
    }

    void dwordsSurviveRestart_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("line");
        // The expected lines show that a dword is written as eight lowercase hex digits with zero
        // padding, for example 0x80000000 as 80000000.
        QTest::newRow("0") << 0u << QStringLiteral("\"v\"=dword:00000000");
        QTest::newRow("1") << 1u << QStringLiteral("\"v\"=dword:00000001");
        QTest::newRow("2") << 2u << QStringLiteral("\"v\"=dword:00000002");
        QTest::newRow("high bit") << 0x80000000u << QStringLiteral("\"v\"=dword:80000000");
        QTest::newRow("max") << 0xFFFFFFFFu << QStringLiteral("\"v\"=dword:ffffffff");
    }
    void dwordsSurviveRestart() {
        QFETCH(quint32, value);
        QFETCH(QString, line);
        {
            FileRegistryStore first = freshStore();
            QCOMPARE(first.createKey(RegistryRoot::LocalMachine, kLastKey), RegistryStatus::Ok);
            QCOMPARE(
                first.writeDword(RegistryRoot::LocalMachine, kLastKey, QStringLiteral("v"), value),
                RegistryStatus::Ok);
        }
        FileRegistryStore second = freshStore();
        const RegistryRead<quint32> read =
            second.readDword(RegistryRoot::LocalMachine, kLastKey, QStringLiteral("v"));
        QCOMPARE(read.status, RegistryStatus::Ok);
        QCOMPARE(read.value, value);
        // The section must hold exactly the one value line.
        QCOMPARE(sectionLines(readAll(hklmFile()), kLastKey), QStringList{line});
        // A write under LocalMachine touches only hklm.reg, so the user file must not be created.
        QVERIFY(!QFileInfo::exists(hkcuFile())); // the roots are separate files
    }

    void writtenFileIsRegedit4() {
        FileRegistryStore store = freshStore();
        QCOMPARE(store.createKey(RegistryRoot::CurrentUser, kLoginKey), RegistryStatus::Ok);
        QCOMPARE(store.writeDword(RegistryRoot::CurrentUser, kLoginKey,
                                  QStringLiteral("savepassword"), 1),
                 RegistryStatus::Ok);
        QCOMPARE(store.writeString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("username"),
                                   QStringLiteral("a\"b\\c")),
                 RegistryStatus::Ok);
        QCOMPARE(QString::fromUtf8(readAll(hkcuFile())),
                 QStringLiteral("REGEDIT4\n\n[Software\\vidizirevoror]\n"
                                "\"savepassword\"=dword:00000001\n"
                                "\"username\"=\"a\\\"b\\\\c\"\n\n"));
    }

    void keysAndNamesIgnoreCase() {
        FileRegistryStore store = freshStore();
        const auto root = RegistryRoot::CurrentUser;
        QCOMPARE(store.createKey(root, QStringLiteral("Software\\Vidizirevoror")),
                 RegistryStatus::Ok);
        // The second createKey differs from the first only in case, so it must reuse the same key
        // and not add a second section.
        QCOMPARE(store.createKey(root, QStringLiteral("SOFTWARE\\VIDIZIREVOROR")),
                 RegistryStatus::Ok);
        // This write and the next use two more spellings of the key and value name. Both reach the
        // same value, so the later 0 replaces the 1.
        QCOMPARE(store.writeDword(root, QStringLiteral("software\\vidizirevoror"),
                                  QStringLiteral("SavePassword"), 1),
                 RegistryStatus::Ok);
        QCOMPARE(store.writeDword(root, kLoginKey, QStringLiteral("SAVEPASSWORD"), 0),
                 RegistryStatus::Ok);

        FileRegistryStore other = freshStore();
        // The read uses yet another spelling, with a trailing backslash, and must still find the
        // value.
        const RegistryRead<quint32> read = other.readDword(
            root, QStringLiteral("SOFTWARE\\vidizirevoror\\"), QStringLiteral("savepassword"));
        QCOMPARE(read.status, RegistryStatus::Ok);
        QCOMPARE(read.value, 0u);
        QVERIFY(other.keyExists(root, QStringLiteral("software"))); // parents exist
        // A prefix of a component is not a parent key: "soft" does not match "Software".
        QVERIFY(!other.keyExists(root, QStringLiteral("soft")));
        // One key, one value, each keeping its first spelling.
        QCOMPARE(sectionLines(readAll(hkcuFile()), QStringLiteral("Software\\Vidizirevoror")),
                 QStringList{QStringLiteral("\"SavePassword\"=dword:00000000")});
        // Exactly one section header in the whole file shows that no duplicate key was stored
        // under another spelling.
        QCOMPARE(QString::fromUtf8(readAll(hkcuFile())).count(QLatin1Char('[')), 1);
    }

    void invalidPathsAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("only a backslash") << QStringLiteral("\\");
        QTest::newRow("leading backslash") << QStringLiteral("\\Software");
        QTest::newRow("empty component") << QStringLiteral("Software\\\\x");
        QTest::newRow("line break") << QStringLiteral("Soft\nware");
        // A single component of 256 characters, one over the 255 limit.
        QTest::newRow("component over 255") << QString(256, QLatin1Char('k'));
    }
    void invalidPathsAreRefused() {
        QFETCH(QString, path);
        FileRegistryStore store = freshStore();
        // Creating and reading must both refuse the path.
        QCOMPARE(store.createKey(RegistryRoot::CurrentUser, path), RegistryStatus::InvalidPath);
        QCOMPARE(store.readString(RegistryRoot::CurrentUser, path, QStringLiteral("v")).status,
                 RegistryStatus::InvalidPath);
        // The refusal must happen before any file is written.
        QVERIFY(!QFileInfo::exists(hkcuFile()));
    }

    void wrongTypeReadsFail() {
        FileRegistryStore store = freshStore();
        const auto root = RegistryRoot::CurrentUser;
        QCOMPARE(store.createKey(root, kLoginKey), RegistryStatus::Ok);
        QCOMPARE(store.writeString(root, kLoginKey, QStringLiteral("text"), QStringLiteral("1")),
                 RegistryStatus::Ok);
        QCOMPARE(store.writeDword(root, kLoginKey, QStringLiteral("number"), 1),
                 RegistryStatus::Ok);
        // Reading with the other type must fail with WrongType and not convert, so the string "1"
        // is not read as the dword 1.
        QCOMPARE(store.readDword(root, kLoginKey, QStringLiteral("text")).status,
                 RegistryStatus::WrongType);
        QCOMPARE(store.readString(root, kLoginKey, QStringLiteral("number")).status,
                 RegistryStatus::WrongType);

        // The helper fails too: a Boolean stored as the string "1" is not true, it is an error.
        strings4 helper(store);
        // The helper has no root selected here and opens the key written above under CurrentUser
        // without creating it.
        QVERIFY(helper.openKey(kLoginKey, false));
        helper.selectValue(QStringLiteral("text"));
        QCOMPARE(helper.readBool(), std::nullopt);
        helper.selectValue(QStringLiteral("number"));
        QCOMPARE(helper.readString(), std::nullopt);
        // The dword 1 reads as true through the helper, although the same value fails as a string.
        QCOMPARE(helper.readBool(), std::optional<bool>(true));

        // Writing the other type replaces the value, as the registry does.
        helper.selectValue(QStringLiteral("text"));
        // Writing a Boolean to a name that holds a string replaces it with a dword, so a string
        // read of that name now fails.
        QVERIFY(helper.writeBool(true));
        QCOMPARE(helper.readBool(), std::optional<bool>(true));
        QCOMPARE(helper.readString(), std::nullopt);
    }

    // --- the helper ---

    void helperMissingValuesReadAsDefaults() {
        FileRegistryStore store = freshStore();
        strings4 helper(store);
        helper.selectValue(QStringLiteral("savepassword"));
        // No key open: reads and writes fail.
        QCOMPARE(helper.readBool(), std::nullopt);
        QCOMPARE(helper.readString(), std::nullopt);
        QVERIFY(!helper.writeString(QStringLiteral("x")));

        // With create set to false, a missing key is not made, and nothing is written to disk.
        QVERIFY(!helper.openKey(kLoginKey, false)); // missing, not created
        QVERIFY(!helper.hasOpenKey());
        QVERIFY(!QFileInfo::exists(hkcuFile()));
        QVERIFY(helper.openKey(kLoginKey, true));
        QVERIFY(QFileInfo::exists(hkcuFile())); // the created key is stored at once

        // A missing dword reads as false and a missing string as an empty string, while
        // valueExists stays false. These defaults come from the helper, not from anything stored.
        QCOMPARE(helper.readBool(), std::optional<bool>(false));
        QVERIFY(!helper.valueExists());
        helper.selectValue(QStringLiteral("username"));
        QCOMPARE(helper.readString(), std::optional<QString>(QString()));
        helper.selectValue(QString()); // the key's default value
        QCOMPARE(helper.readString(), std::optional<QString>(QString()));
        QVERIFY(helper.writeString(QStringLiteral("d")));
        QCOMPARE(helper.readString(), std::optional<QString>(QStringLiteral("d")));
        // The default value is stored as @="d", not with a quoted name.
        QVERIFY(readAll(hkcuFile()).contains("@=\"d\"\n"));

        helper.closeKey();
        // After closeKey, reads fail again just as they did before any key was opened.
        QCOMPARE(helper.readString(), std::nullopt);
    }

    void helperOpenKeyDropsOneLeadingBackslash() {
        FileRegistryStore store = freshStore();
        strings4 helper(store);
        helper.selectRoot(RegistryRoot::LocalMachine);
        // One leading backslash is dropped and a trailing one is accepted. The key and all its
        // parents are created under LocalMachine, the root selected above.
        QVERIFY(helper.openKey(QStringLiteral("\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\"
                                              "Parameters\\"),
                               true));
        QVERIFY(store.keyExists(RegistryRoot::LocalMachine,
                                QStringLiteral("system\\currentcontrolset\\services\\rasman\\"
                                               "parameters")));
        QVERIFY(!store.keyExists(RegistryRoot::CurrentUser, QStringLiteral("SYSTEM")));
        // Only one backslash is dropped, so "\\SYSTEM" still begins with a backslash and is
        // refused as an invalid path.
        QVERIFY(!helper.openKey(QStringLiteral("\\\\SYSTEM"), true));
        QVERIFY(!helper.hasOpenKey()); // a failed open leaves no key open
        QVERIFY(helper.openKey(QStringLiteral("\\SYSTEM"), false));
        // The stored open path has no leading backslash.
        QCOMPARE(helper.openKeyPath(), QStringLiteral("SYSTEM"));
    }

    // --- the files ---

    void filesAreOwnerOnly() {
        // A zero umask means any narrowing of permissions must come from the store itself, not
        // from the process setting.
        const mode_t saved = ::umask(0); // the mode must not depend on the umask
        FileRegistryStore store = freshStore();
        const bool created =
            store.createKey(RegistryRoot::CurrentUser, kLoginKey) == RegistryStatus::Ok;
        const int createdMode = fileMode(hkcuFile());
        const int dirMode = fileMode(hkcuDir());
        const bool written =
            store.writeString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("password"),
                              QStringLiteral("secret")) == RegistryStatus::Ok;
        const int rewrittenMode = fileMode(hkcuFile());
        ::chmod(QFile::encodeName(hkcuFile()).constData(), 0644); // an older, looser file
        const bool tightened =
            store.writeString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("password"),
                              QStringLiteral("other")) == RegistryStatus::Ok;
        const int tightenedMode = fileMode(hkcuFile());
        ::umask(saved);

        // The checks come after the umask is restored, because a failing QVERIFY returns from the
        // function at once.
        QVERIFY(created && written && tightened);
        QCOMPARE(createdMode, 0600);
        QCOMPARE(dirMode, 0700);
        QCOMPARE(rewrittenMode, 0600);
        QCOMPARE(tightenedMode, 0600);
    }

    void failedWriteLeavesOldFile() {
        FileRegistryStore store = freshStore();
        QCOMPARE(store.createKey(RegistryRoot::CurrentUser, kLoginKey), RegistryStatus::Ok);
        QCOMPARE(store.writeString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("username"),
                                   QStringLiteral("old")),
                 RegistryStatus::Ok);
        const QByteArray before = readAll(hkcuFile());

        // The disk "fills" in the middle of writing the new text: the file size limit stops
        // the write part way, as a full disk would.
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending
        // the test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        // The limit is the current file size plus 10 bytes, so the new text holding a
        // 10000-character value is cut off part way through.
        limited.rlim_cur = rlim_t(before.size() + 10);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const RegistryStatus status =
            store.writeString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("username"),
                              QString(10000, QLatin1Char('n')));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(status, RegistryStatus::WriteFailed);
        QCOMPARE(readAll(hkcuFile()), before);
        // Only hkcu.reg may remain in the directory, with no partial or temporary file beside it.
        QCOMPARE(entriesWithPrefix(hkcuDir(), QString()), QStringList{"hkcu.reg"}); // no debris
        // A new store reading from disk must still see the old value.
        QCOMPARE(freshStore()
                     .readString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("username"))
                     .value,
                 QStringLiteral("old"));
    }

    void readOnlyDirectoryLeavesOldFile() {
        // Root is not stopped by directory permission bits, so this setup cannot make the write
        // fail.
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only directory; failedWriteLeavesOldFile covers a "
                  "failing write for root");
        FileRegistryStore store = freshStore();
        QCOMPARE(store.createKey(RegistryRoot::CurrentUser, kLoginKey), RegistryStatus::Ok);
        const QByteArray before = readAll(hkcuFile());
        ::chmod(QFile::encodeName(hkcuDir()).constData(), 0500);
        const RegistryStatus status = store.writeString(RegistryRoot::CurrentUser, kLoginKey,
                                                        QStringLiteral("v"), QStringLiteral("x"));
        ::chmod(QFile::encodeName(hkcuDir()).constData(), 0700);
        QCOMPARE(status, RegistryStatus::WriteFailed);
        QCOMPARE(readAll(hkcuFile()), before);
    }

    void damagedFileIsKeptAsideAndReadsAsDefaults_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = "REGEDIT4\n\n[Software\\vidizirevoror]\n"
                                "\"savepassword\"=dword:00000001\n\"username\"=\"alice\"\n";
        // Dropping the last four bytes of the good text leaves it ending in "username"="ali,
        // without a closing quote.
        QTest::newRow("cut inside a string") << good.left(good.size() - 4);
        // Ends the text just before "0001\n", leaving dword:0000.
        QTest::newRow("cut inside a dword") << good.left(good.indexOf("0001\n"));
        // The first 20 bytes are "REGEDIT4\n\n" followed by "[Software\" with no closing bracket.
        QTest::newRow("cut inside a section") << good.left(20);
        QTest::newRow("cut inside the header") << QByteArray("REGED");
        QTest::newRow("empty file") << QByteArray();
        QByteArray binary;
        // Since 73 is odd, the formula runs through every byte value, giving 512 fixed bytes in
        // which each value appears twice.
        for (int i = 0; i < 512; ++i)
            binary.append(char((i * 73 + 11) & 0xFF));
        QTest::newRow("binary") << binary;
        QTest::newRow("binary after header") << QByteArray("REGEDIT4\n") + binary;
        QTest::newRow("garbage text") << QByteArray("hello world\n[x]\n");
        QTest::newRow("not UTF-8") << QByteArray("REGEDIT4\n[a]\n\"v\"=\"\xff\xfe\"\n");
        // The explicit length keeps the bytes after the embedded NUL; otherwise the array would
        // end at the NUL.
        QTest::newRow("NUL byte") << QByteArray("REGEDIT4\n[a]\n\"v\"=\"a\0b\"\n", 24);
        QTest::newRow("value before section") << QByteArray("REGEDIT4\n\"v\"=\"x\"\n");
        QTest::newRow("unknown type") << QByteArray("REGEDIT4\n[a]\n\"v\"=hex:01,02\n");
        // A comment line of kMaxRegeditTextSize characters pushes the whole text past that size.
        QTest::newRow("over the size limit")
            << QByteArray("REGEDIT4\n;") + QByteArray(kMaxRegeditTextSize, 'x') + "\n";
    }
    void damagedFileIsKeptAsideAndReadsAsDefaults() {
        QFETCH(QByteArray, bytes);
        QVERIFY(writeFile(hkcuFile(), bytes));
        FileRegistryStore store = freshStore();

        // Reading has no side effect and sees defaults.
        QCOMPARE(
            store.readDword(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("savepassword"))
                .status,
            RegistryStatus::KeyNotFound);
        // A plain read must leave the damaged bytes exactly as they were.
        QCOMPARE(readAll(hkcuFile()), bytes);

        // The login window's reading creates the key: the damaged file goes aside first.
        const LoginChoices choices = readLoginChoices(store);
        QVERIFY(choices.complete);
        QCOMPARE(choices.savePassword, std::optional<bool>(false));
        QCOMPARE(choices.userName, std::nullopt);
        const QStringList aside = entriesWithPrefix(hkcuDir(), QStringLiteral("hkcu.reg.corrupt-"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(hkcuDir() + QLatin1Char('/') + aside.first()), bytes);
        QVERIFY(parseRegeditText(readAll(hkcuFile())).has_value());
        QVERIFY(store.keyExists(RegistryRoot::CurrentUser, kLoginKey));

        // A second damage in the same second keeps both copies.
        QVERIFY(writeFile(hkcuFile(), bytes));
        // Writing default choices also starts with createKey, so the second damaged file is moved
        // aside too, under a different name.
        QVERIFY(writeLoginChoices({}, store));
        QCOMPARE(entriesWithPrefix(hkcuDir(), QStringLiteral("hkcu.reg.corrupt-")).size(), 2);
    }

    void unreadableFileIsNeverReplaced() {
        // A directory where the file should be: it cannot be read, and is not "damaged".
        QVERIFY(QDir().mkpath(hkcuFile()));
        FileRegistryStore store = freshStore();
        QCOMPARE(store.readString(RegistryRoot::CurrentUser, kLoginKey, QStringLiteral("v")).status,
                 RegistryStatus::AccessDenied);
        // Creating the key is refused as well, so the directory is neither replaced nor moved
        // aside.
        QCOMPARE(store.createKey(RegistryRoot::CurrentUser, kLoginKey),
                 RegistryStatus::AccessDenied);
        QVERIFY(QFileInfo(hkcuFile()).isDir());
        QVERIFY(entriesWithPrefix(hkcuDir(), QStringLiteral("hkcu.reg.")).isEmpty());
        const LoginChoices choices = readLoginChoices(store);
        // Unlike the damaged-file case, the read reports incomplete and gives no default for
        // savePassword.
        QVERIFY(!choices.complete);
        QCOMPARE(choices.savePassword, std::nullopt);
    }

    void rootDirectoriesFollowOverrides() {
        const QByteArray savedUser = qgetenv("KVT_HKCU_DIR");
        const QByteArray savedMachine = qgetenv("KVT_HKLM_DIR");
        const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
        qunsetenv("KVT_HKCU_DIR");
        qunsetenv("KVT_HKLM_DIR");
        // With the overrides removed and XDG_CONFIG_HOME pointed into the temporary directory, the
        // default user directory can be predicted.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("xdg"))));
        const QString defaultUser = registryRootDirectory(RegistryRoot::CurrentUser);
        const QString defaultMachine = registryRootDirectory(RegistryRoot::LocalMachine);

        qputenv("KVT_HKCU_DIR", QFile::encodeName(hkcuDir()));
        qputenv("KVT_HKLM_DIR", QFile::encodeName(hklmDir()));
        const QString envUser = registryRootDirectory(RegistryRoot::CurrentUser);
        // The call without a store uses the process-wide store. The later check that hklm.reg
        // holds the value shows that this store followed KVT_HKLM_DIR.
        const bool wroteThroughDefault = writeLastChoice(1, 2); // the process-wide store
        // Directories set in code override the environment until they are cleared with empty
        // strings.
        setRegistryRootDirectories(QStringLiteral("/set/user"), QStringLiteral("/set/machine"));
        const QString setUser = registryRootDirectory(RegistryRoot::CurrentUser);
        // A default-constructed store resolves its file paths from the directories in force at
        // that moment.
        const QString setMachine = FileRegistryStore().filePath(RegistryRoot::LocalMachine);
        setRegistryRootDirectories(QString(), QString());
        const QString backToEnv = registryRootDirectory(RegistryRoot::LocalMachine);

        // A null saved value means the variable was unset at the start, so it is removed rather
        // than set to empty.
        const auto restore = [](const char* name, const QByteArray& value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        restore("KVT_HKCU_DIR", savedUser);
        restore("KVT_HKLM_DIR", savedMachine);
        restore("XDG_CONFIG_HOME", savedXdg);

        // All checks follow the restore, so a failing check cannot leave the environment changed.
        // The default user directory is kvt-client under XDG_CONFIG_HOME.
        QCOMPARE(defaultUser, m_dir->filePath(QStringLiteral("xdg/kvt-client")));
        QCOMPARE(defaultMachine, QStringLiteral("/var/lib/kvt-client"));
        QCOMPARE(envUser, hkcuDir());
        QVERIFY(wroteThroughDefault);
        QVERIFY(readAll(hklmFile()).contains("\"AREACombobox2\"=\"1\""));
        QCOMPARE(setUser, QStringLiteral("/set/user"));
        QCOMPARE(setMachine, QStringLiteral("/set/machine/hklm.reg"));
        QCOMPARE(backToEnv, hklmDir());
    }

    // --- the remembered choices ---

    void loginChoicesFirstRun() {
        FileRegistryStore store = freshStore();
        const LoginChoices first = readLoginChoices(store);
        // A first run with no file is complete, and savePassword defaults to false.
        QVERIFY(first.complete);
        QCOMPARE(first.savePassword, std::optional<bool>(false));
        QCOMPARE(first.userName, std::nullopt);
        QCOMPARE(first.password, std::nullopt);
        QCOMPARE(first.languageIndex, std::nullopt); // nothing applied, first entry shown

        // savePassword is left at its default here, so the user name is not written. Only the two
        // dword flags and savelang are stored, with the language index as text.
        SavedLoginChoices saved;
        saved.languageIndex = 0;
        saved.userName = QStringLiteral("ignored");
        QVERIFY(writeLoginChoices(saved, store));
        QCOMPARE(sectionLines(readAll(hkcuFile()), kLoginKey),
                 (QStringList{QStringLiteral("\"savepassword\"=dword:00000000"),
                              QStringLiteral("\"saveautodial\"=dword:00000000"),
                              QStringLiteral("\"savelang\"=\"0\"")}));
    }

    void loginChoicesOrderAndTypes() {
        FileRegistryStore files = freshStore();
        RecordingStore store(files);
        SavedLoginChoices saved;
        saved.savePassword = true;
        saved.languageIndex = 1;
        saved.userName = QStringLiteral(" 张三 ");
        saved.password = QStringLiteral("p\"w\\d");
        QVERIFY(writeLoginChoices(saved, store));
        const QString key = QStringLiteral("HKCU\\Software\\vidizirevoror");
        // The write order is createKey, the two dword flags, savelang, then the user name and
        // password as strings.
        QCOMPARE(store.calls,
                 (QStringList{
                     QStringLiteral("createKey ") + key,
                     QStringLiteral("writeDword ") + key + QStringLiteral(" savepassword=1"),
                     QStringLiteral("writeDword ") + key + QStringLiteral(" saveautodial=0"),
                     QStringLiteral("writeString ") + key + QStringLiteral(" savelang=1"),
                     QStringLiteral("writeString ") + key + QStringLiteral(" username= 张三 "),
                     QStringLiteral("writeString ") + key + QStringLiteral(" password=p\"w\\d")}));
        QCOMPARE(sectionLines(readAll(hkcuFile()), kLoginKey),
                 (QStringList{QStringLiteral("\"savepassword\"=dword:00000001"),
                              QStringLiteral("\"saveautodial\"=dword:00000000"),
                              QStringLiteral("\"savelang\"=\"1\""),
                              QStringLiteral("\"username\"=\" 张三 \""),
                              QStringLiteral("\"password\"=\"p\\\"w\\\\d\"")}));

        store.calls.clear();
        FileRegistryStore nextStart = freshStore();
        RecordingStore reader(nextStart);
        const LoginChoices read = readLoginChoices(reader);
        // Reading creates the key first and never reads saveautodial.
        QCOMPARE(reader.calls,
                 (QStringList{QStringLiteral("createKey ") + key,
                              QStringLiteral("readDword ") + key + QStringLiteral(" savepassword"),
                              QStringLiteral("readString ") + key + QStringLiteral(" username"),
                              QStringLiteral("readString ") + key + QStringLiteral(" password"),
                              QStringLiteral("readString ") + key + QStringLiteral(" savelang")}));
        QVERIFY(read.complete);
        QCOMPARE(read.savePassword, std::optional<bool>(true));
        QCOMPARE(read.userName, std::optional<QString>(saved.userName)); // untrimmed
        QCOMPARE(read.password, std::optional<QString>(saved.password));
        QCOMPARE(read.languageIndex, std::optional<int>(1));
    }

    void loginChoicesReadStopsAtFailure_data() {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QVariant>("savePassword");
        QTest::addColumn<QVariant>("userName");
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<QVariant>("languageIndex");
        QTest::addColumn<bool>("complete");
        const QVariant unset;
        // The first read fails with the wrong type, so nothing after it is read: every field stays
        // unset and complete is false.
        QTest::newRow("savepassword stored as a string")
            << QByteArray("\"savepassword\"=\"1\"\n\"username\"=\"u\"\n\"password\"=\"p\"\n"
                          "\"savelang\"=\"1\"\n")
            << unset << unset << unset << unset << false;
        // savelang "en" is not a number. It leaves only languageIndex unset, keeps the earlier
        // fields, and marks the read incomplete.
        QTest::newRow("savelang not a number")
            << QByteArray("\"savepassword\"=dword:00000001\n\"username\"=\"u\"\n"
                          "\"password\"=\"p\"\n\"savelang\"=\"en\"\n")
            << QVariant(true) << QVariant("u") << QVariant("p") << unset << false;
        // A wrong-type username stops the read before password and savelang, keeping only
        // savePassword.
        QTest::newRow("username stored as a dword")
            << QByteArray("\"savepassword\"=dword:00000001\n\"username\"=dword:00000001\n"
                          "\"savelang\"=\"1\"\n")
            << QVariant(true) << unset << unset << unset << false;
        QTest::newRow("savelang stored as a dword")
            << QByteArray("\"savepassword\"=dword:00000000\n\"savelang\"=dword:00000001\n")
            << QVariant(false) << unset << unset << unset << false;
        // An empty savelang means no language and still counts as a complete read.
        QTest::newRow("savelang empty")
            << QByteArray("\"savepassword\"=dword:00000000\n\"savelang\"=\"\"\n") << QVariant(false)
            << unset << unset << unset << true;
        // The value 7 is passed through with no range check at this level. The missing
        // savepassword reads as false.
        QTest::newRow("savelang out of range")
            << QByteArray("\"savelang\"=\"7\"\n") << QVariant(false) << unset << unset
            << QVariant(7) << true;
        // The dword 2 counts as true. With savePassword on, the missing username and password read
        // as empty strings.
        QTest::newRow("any non-zero dword is true")
            << QByteArray("\"savepassword\"=dword:00000002\n\"savelang\"=\"2\"\n") << QVariant(true)
            << QVariant(QString()) << QVariant(QString()) << QVariant(2) << true;
        // With savePassword off, the stored username and password are not reported.
        QTest::newRow("password kept but not read")
            << QByteArray("\"savepassword\"=dword:00000000\n\"username\"=\"u\"\n"
                          "\"password\"=\"p\"\n")
            << QVariant(false) << unset << unset << unset << true;
    }
    void loginChoicesReadStopsAtFailure() {
        QFETCH(QByteArray, values);
        QFETCH(QVariant, savePassword);
        QFETCH(QVariant, userName);
        QFETCH(QVariant, password);
        QFETCH(QVariant, languageIndex);
        QFETCH(bool, complete);
        // Each row supplies only the value lines, placed under the header and the login section.
        QVERIFY(writeFile(hkcuFile(), "REGEDIT4\n\n[Software\\vidizirevoror]\n" + values));
        FileRegistryStore store = freshStore();
        const LoginChoices read = readLoginChoices(store);
        // Turns an empty optional into an invalid QVariant, matching the unset rows of the data
        // table.
        const auto asVariant = [](const auto& optional) {
            return optional ? QVariant::fromValue(*optional) : QVariant();
        };
        QCOMPARE(asVariant(read.savePassword), savePassword);
        QCOMPARE(asVariant(read.userName), userName);
        QCOMPARE(asVariant(read.password), password);
        QCOMPARE(asVariant(read.languageIndex), languageIndex);
        QCOMPARE(read.complete, complete);
    }

    void savePasswordOffKeepsOldCredentials() {
        FileRegistryStore store = freshStore();
        SavedLoginChoices on;
        on.savePassword = true;
        on.userName = QStringLiteral("alice");
        on.password = QStringLiteral("secret");
        QVERIFY(writeLoginChoices(on, store));
        SavedLoginChoices off;
        off.languageIndex = 2;
        off.userName = QStringLiteral("bob");
        off.password = QStringLiteral("other");
        QVERIFY(writeLoginChoices(off, store));

        // Writing with savePassword off updates the flags and language but leaves the earlier
        // username and password in the file, unchanged.
        QCOMPARE(sectionLines(readAll(hkcuFile()), kLoginKey),
                 (QStringList{QStringLiteral("\"savepassword\"=dword:00000000"),
                              QStringLiteral("\"saveautodial\"=dword:00000000"),
                              QStringLiteral("\"savelang\"=\"2\""),
                              QStringLiteral("\"username\"=\"alice\""),
                              QStringLiteral("\"password\"=\"secret\"")}));
        // The read still hides those kept credentials, because savePassword is false.
        const LoginChoices read = readLoginChoices(store);
        QCOMPARE(read.savePassword, std::optional<bool>(false));
        QCOMPARE(read.userName, std::nullopt);
        QCOMPARE(read.password, std::nullopt);
        QCOMPARE(read.languageIndex, std::optional<int>(2));
    }

    void lastChoiceOrderAndTypes() {
        FileRegistryStore files = freshStore();
        RecordingStore store(files);
        // Both indexes are stored as decimal strings, so -1 becomes "-1". Nothing is written under
        // HKCU.
        QVERIFY(writeLastChoice(3, -1, store));
        const QString key = QStringLiteral("HKLM\\SOFTWARE\\vidizirevoror");
        QCOMPARE(store.calls,
                 (QStringList{
                     QStringLiteral("createKey ") + key,
                     QStringLiteral("writeString ") + key + QStringLiteral(" AREACombobox2=3"),
                     QStringLiteral("writeString ") + key + QStringLiteral(" IPCombobox2=-1")}));
        QCOMPARE(sectionLines(readAll(hklmFile()), kLastKey),
                 (QStringList{QStringLiteral("\"AREACombobox2\"=\"3\""),
                              QStringLiteral("\"IPCombobox2\"=\"-1\"")}));
        QVERIFY(!QFileInfo::exists(hkcuFile()));

        store.calls.clear();
        // The read also creates the key before reading the two strings.
        const LastChoiceTexts read = readLastChoice(store);
        QCOMPARE(
            store.calls,
            (QStringList{QStringLiteral("createKey ") + key,
                         QStringLiteral("readString ") + key + QStringLiteral(" AREACombobox2"),
                         QStringLiteral("readString ") + key + QStringLiteral(" IPCombobox2")}));
        QVERIFY(read.complete());
        QCOMPARE(*read.area, QStringLiteral("3"));
        QCOMPARE(*read.line, QStringLiteral("-1"));
    }

    void lastChoiceRead_data() {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QVariant>("area");
        QTest::addColumn<QVariant>("line");
        QTest::newRow("nothing stored")
            << QByteArray() << QVariant(QString()) << QVariant(QString());
        QTest::newRow("raw texts") << QByteArray("\"AREACombobox2\"=\"x\"\n\"IPCombobox2\"=\"\"\n")
                                   << QVariant("x") << QVariant(QString());
        // A wrong-type area stops the read, so the line is not reported either.
        QTest::newRow("area stored as a dword")
            << QByteArray("\"AREACombobox2\"=dword:00000001\n\"IPCombobox2\"=\"2\"\n") << QVariant()
            << QVariant();
        // A wrong-type line keeps the area that was already read.
        QTest::newRow("line stored as a dword")
            << QByteArray("\"AREACombobox2\"=\"1\"\n\"IPCombobox2\"=dword:00000002\n")
            << QVariant("1") << QVariant();
    }
    void lastChoiceRead() {
        QFETCH(QByteArray, values);
        QFETCH(QVariant, area);
        QFETCH(QVariant, line);
        if (!values.isEmpty())
            QVERIFY(writeFile(hklmFile(), "REGEDIT4\n\n[SOFTWARE\\vidizirevoror]\n" + values));
        FileRegistryStore store = freshStore();
        const LastChoiceTexts read = readLastChoice(store);
        QCOMPARE(read.area ? QVariant(*read.area) : QVariant(), area);
        QCOMPARE(read.line ? QVariant(*read.line) : QVariant(), line);
        // The key must exist after the read, even when there was no file before.
        QVERIFY(store.keyExists(RegistryRoot::LocalMachine, kLastKey)); // created if missing
    }

    void lastChoiceIndex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("index");
        // The empty text and "-1" both map to index 0. Other negative numbers pass through
        // unchanged.
        QTest::newRow("empty") << QString() << QVariant(0);
        QTest::newRow("none") << QStringLiteral("-1") << QVariant(0);
        QTest::newRow("zero") << QStringLiteral("0") << QVariant(0);
        QTest::newRow("twelve") << QStringLiteral("12") << QVariant(12);
        QTest::newRow("other negative") << QStringLiteral("-2") << QVariant(-2);
        // Parsing is strict: letters, fractions, leading spaces and a lone sign give no index.
        QTest::newRow("letters") << QStringLiteral("abc") << QVariant();
        QTest::newRow("fraction") << QStringLiteral("1.5") << QVariant();
        QTest::newRow("space") << QStringLiteral(" 3") << QVariant();
        QTest::newRow("sign only") << QStringLiteral("-") << QVariant();
        // 99999999999 is larger than the int maximum of 2147483647, so it gives no index.
        QTest::newRow("too big") << QStringLiteral("99999999999") << QVariant();
    }
    void lastChoiceIndex() {
        QFETCH(QString, text);
        QFETCH(QVariant, index);
        const std::optional<int> parsed = kvt::lastChoiceIndex(text);
        QCOMPARE(parsed ? QVariant(*parsed) : QVariant(), index);
    }
};

// Creates a main function with a QCoreApplication and no GUI. The moc include below is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
