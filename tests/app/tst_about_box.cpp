// The tray menu's About box: the program's name and version, the backend endpoints, and the
// libraries kvt-client is really linked with (asked of ldd) with their licences.

#include "app/about_text.h"
#include "app/ui/main_window.h"
#include "backend/endpoints.h"
#include "common/ui_language.h"
#include "process_state.h"
#include "test_paths.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace kvt;
using namespace kvt::test;

class TestAboutBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ResetProcessState(); }
    void cleanup() { ResetProcessState(); }

    void boxShowsNameBackendAndLicences_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("backend");
        QTest::newRow("English") << 2 << "About"
                                 << "KVT Network Client v8.0.2"
                                 << "main node: vpn.example.net:8006";
        QTest::newRow("simplified") << 1 << "关于"
                                    << "Varnok动态加速器 v8.0.2"
                                    << "主节点: vpn.example.net:8006";
    }
    void boxShowsNameBackendAndLicences() {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, backend);
        UiLanguage = language;
        endpoints().mainNode = QStringLiteral("vpn.example.net:8006");
        endpoints().noticeHost = QStringLiteral("www.example.net:8006");
        ui::Tfrmmain main;
        QString shownCaption;
        QString shownText;
        QTimer::singleShot(0, &main, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->objectName(), QStringLiteral("aboutBox"));
            shownCaption = box->windowTitle();
            shownText = box->text();
            box->accept();
        });
        main.N8()->trigger();
        QCOMPARE(shownCaption, caption);
        QVERIFY(shownText.startsWith(title + QLatin1Char('\n')));
        QVERIFY2(shownText.contains(backend), qPrintable(shownText));
        QVERIFY(shownText.contains(QStringLiteral("www.example.net:8006")));
        for (const ShippedLibrary& library : ShippedLibraries())
            QVERIFY(shownText.contains(library.name + QStringLiteral(": ") + library.licence));
        QVERIFY(shownText.contains(QStringLiteral("Qt %1: LGPL-3.0").arg(qVersion())));
    }

    void librariesAreWhatTheClientLinks() {
        if (QStandardPaths::findExecutable(QStringLiteral("ldd")).isEmpty())
            QSKIP("ldd is not installed (Debian package libc-bin)");
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {clientBinary()});
        QVERIFY(ldd.waitForFinished(60000));
        QCOMPARE(ldd.exitCode(), 0);
        const QString linked = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        const QList<ShippedLibrary> listed = ShippedLibraries();
        const auto isListed = [&listed](const QString& soname) {
            for (const ShippedLibrary& library : listed)
                if (soname.startsWith(library.soname))
                    return true;
            return false;
        };
        // Every library of note the client links is named with its licence; the backend's
        // own libraries are not the client's.
        const QStringList ofNote{"libQt6",         "libopencc", "libmarisa",  "libxcb.so",
                                 "libxcb-keysyms", "libnl-",    "libsqlite3", "libcpp-httplib"};
        for (const QString& line : linked.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString soname = line.trimmed().section(QLatin1Char(' '), 0, 0);
            for (const QString& prefix : ofNote)
                if (soname.startsWith(prefix))
                    QVERIFY2(isListed(soname), qPrintable(soname));
        }
        for (const char* backendOnly : {"libsqlite3", "libcpp-httplib"})
            QVERIFY(!isListed(QLatin1String(backendOnly)));
        for (const char* must : {"libQt6", "libopencc", "libxcb.so", "libxcb-keysyms"})
            QVERIFY2(linked.contains(QLatin1String(must)), must);
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_about_box.moc"
