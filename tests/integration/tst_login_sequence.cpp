// The client's request layer against the reference backend on loopback: host selection, user
// check and server-list download, parsed into the catalogue and decoded back to the lines the
// backend keeps; then the list refresh of the main window as the backend's lines change.
#include "app/client_engines.h"
#include "backend/endpoints.h"
#include "backend/failover.h"
#include "backend/http_exchange.h"
#include "backend/login_engine.h"
#include "backend/main_node.h"
#include "backend/script_url.h"
#include "backend/session_state.h"
#include "common/ui_language.h"
#include "lines/line_catalogue.h"
#include "lines/line_list_model.h"
#include "lines/line_record.h"
#include "process_state.h"
#include "reference_server.h"

#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;

class TestLoginSequence : public QObject {
    Q_OBJECT

    std::unique_ptr<InProcessServer> backend;
    std::unique_ptr<FreshProcess> fresh;

    // Logs in as demo through the login engine; returns the main window's engines after its
    // show initialisation.
    std::unique_ptr<ClientEngines> loginAndShow() {
        auto engines = std::make_unique<ClientEngines>();
        engines->mainWindow.exitProcess = [](int) {
        };
        const std::unique_ptr<LoginEngine> login = engines->makeLoginEngine();
        login->edt_user = QStringLiteral("demo");
        login->edt_pass = QStringLiteral("demo123");
        login->btn_loginClick();
        engines->mainWindow.FormShow();
        engines->mainWindow.mainshowTimer();
        return engines;
    }

private Q_SLOTS:
    void init() {
        fresh = std::make_unique<FreshProcess>();
        backend = std::make_unique<InProcessServer>();
        endpoints().mainNode = backend->mainHost();
        endpoints().fallbackNode = backend->fallbackHost();
    }
    void cleanup() {
        backend.reset();
        fresh.reset();
    }

    void catalogueDecodesToTheBackendsLines() {
        const std::unique_ptr<ClientEngines> engines = loginAndShow();
        LineChooser& chooser = engines->lines;
        QVERIFY2(fresh->prompts.messages.isEmpty(),
                 qPrintable(fresh->prompts.messages.value(0).text));
        QCOMPARE(Session().LoginSucceeded, 1);
        QCOMPARE(Session().ClientAddress, QStringLiteral("127.0.0.1"));
        QVERIFY(Session().LoginAnswer.startsWith(QStringLiteral("到期时间：")));

        const server::Catalogue expected = backend->store().catalogue();
        QVERIFY(!expected.empty());
        const LineCatalogue& catalogue = CurrentLineCatalogue();
        QCOMPARE(catalogue.areas().size(), qsizetype(expected.size()));
        int lines = 0;
        for (const server::AreaEntry& area : expected) {
            const QString areaName = QString::fromStdString(area.name);
            QCOMPARE(catalogue.lineNames(areaName).size(), qsizetype(area.lines.size()));
            for (const server::LineEntry& line : area.lines) {
                const QString name = QString::fromStdString(line.name);
                const ps record = MakeLineRecord(name, catalogue.value(areaName, name));
                QCOMPARE(record.ip, QString::fromStdString(line.address));
                QCOMPARE(record.onlinerate, QString::fromStdString(line.onlineRate));
                QCOMPARE(record.marknum, QString::fromStdString(line.markNum));
                ++lines;
            }
        }
        QVERIFY(lines > 5);

        // The main window shows the first area's lines after the show initialisation.
        QCOMPARE(chooser.areaBarItems.size(), qsizetype(expected.size()));
        QCOMPARE(chooser.lineList().rowCount(), qsizetype(expected.front().lines.size()));
    }

    void languageVariantsAnswerInTheirLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("simplified") << 1 << "到期时间：";
        QTest::newRow("English") << 2 << "Expiry date: ";
        QTest::newRow("traditional") << 3 << "到期時間：";
    }
    void languageVariantsAnswerInTheirLanguage() {
        QFETCH(int, language);
        QFETCH(QString, prefix);
        UiLanguage = language;
        QVERIFY(QueryMainNode());
        const QString answer =
            PostWithFailover(QStringLiteral("usercheckkvt802"),
                             {QStringLiteral("UserID=demo"), QStringLiteral("Upassword=demo123")},
                             DefaultReadTimeoutMs);
        QVERIFY2(answer.startsWith(prefix), qPrintable(answer));
    }

    void refreshShowsTheBackendsNewLines() {
        const std::unique_ptr<ClientEngines> engines = loginAndShow();
        LineChooser& chooser = engines->lines;
        const int before = int(chooser.areaBarItems.size());

        server::Catalogue changed = backend->store().catalogue();
        server::AreaEntry added;
        added.name = "新区域";
        added.lines = {{"新线路1", "127.0.0.201", "5%", "1"},
                       {"新线路2", "127.0.0.202", "6%", "1"}};
        changed.insert(changed.begin(), added);
        backend->store().replaceCatalogue(changed);

        chooser.N14Click();
        QVERIFY(fresh->prompts.messages.isEmpty());
        QCOMPARE(chooser.areaBarItems.size(), before + 1);
        QCOMPARE(chooser.areaBarItems.first(), QStringLiteral("新区域"));
        // Nothing was remembered (no close yet): the first area, now the new one.
        QCOMPARE(chooser.AreaTxt2Text(), QStringLiteral("新区域"));
        QCOMPARE(chooser.lineList().rowCount(), 2);
        QCOMPARE(chooser.IPAddrTxt, (QStringList{"新线路1", "新线路2"}));

        // The same answer twice leaves the window as after the first.
        chooser.N14Click();
        QCOMPARE(chooser.areaBarItems.size(), before + 1);
        QCOMPARE(chooser.lineList().rowCount(), 2);
    }

    void refreshWithoutAnswerKeepsEverything() {
        const std::unique_ptr<ClientEngines> engines = loginAndShow();
        LineChooser& chooser = engines->lines;
        const QStringList areas = chooser.areaBarItems;
        const int rows = chooser.lineList().rowCount();
        Session().ViewToken = QStringLiteral("00000000"); // the backend now answers empty text
        chooser.N14Click();
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(fresh->prompts.messages[0].text, QStringLiteral("无法更新服务器列表，请稍后再试"));
        QCOMPARE(chooser.areaBarItems, areas);
        QCOMPARE(chooser.lineList().rowCount(), rows);
    }

    void refreshReturnsToTheAreaSavedAtClose() {
        {
            // An earlier run closed on the second area, third line.
            const std::unique_ptr<ClientEngines> first = loginAndShow();
            first->lines.SelectArea(1);
            first->lines.IPAddrTxtIndex = 2;
            first->mainWindow.FormClose();
        }
        Session() = {};
        const std::unique_ptr<ClientEngines> engines = loginAndShow();
        LineChooser& chooser = engines->lines;
        QCOMPARE(chooser.AreaTxt2Index, 1);
        QCOMPARE(chooser.IPAddrTxtIndex, 2);
        chooser.SelectArea(0); // the user moves elsewhere
        chooser.N14Click();
        QCOMPARE(chooser.AreaTxt2Index, 1);
        QCOMPARE(chooser.IPAddrTxtIndex, 0); // the area change selects the first line
    }
};

QTEST_GUILESS_MAIN(TestLoginSequence)
#include "tst_login_sequence.moc"
