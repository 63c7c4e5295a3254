// The choice of area and line: the area lists and the area bar rebuilt from the catalogue and
// the remembered choice, area clicks, the line search and the click on a row.

#include "app/client_engines.h"
#include "area_choice.h"
#include "common/remembered_choices.h"
#include "common/shared_flags.h"
#include "common/ui_language.h"
#include "lines/line_catalogue.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "process_state.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;

class TestLineChooser : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshProcess> fresh;
    std::unique_ptr<ClientEngines> engines;
    std::unique_ptr<QAbstractItemModelTester> listCheck;

    LineChooser& lines() { return engines->lines; }

private Q_SLOTS:
    void init() {
        fresh = std::make_unique<FreshProcess>();
        ReplaceLineCatalogue(QString::fromUtf8(kAreasDocument));
        engines = std::make_unique<ClientEngines>();
        // Every area change clears and refills the list: the model keeps Qt's rules throughout.
        listCheck = std::make_unique<QAbstractItemModelTester>(
            &engines->lines.lineList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup() {
        listCheck.reset();
        engines.reset();
        fresh.reset();
    }

    void restoreChoices_data() {
        QTest::addColumn<QByteArray>("area"); // "<none>": value missing
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("areaIndex");
        QTest::addColumn<int>("lineIndex");
        QTest::addColumn<int>("zz");
        QTest::newRow("nothing stored")
            << QByteArray("<none>") << QByteArray("<none>") << true << 0 << 0 << 0;
        QTest::newRow("empty texts") << QByteArray("") << QByteArray("") << true << 0 << 0 << 0;
        QTest::newRow("-1 selects the first")
            << QByteArray("-1") << QByteArray("-1") << true << 0 << 0 << 0;
        QTest::newRow("stored area and line")
            << QByteArray("1") << QByteArray("2") << true << 1 << 2 << 1;
        QTest::newRow("line beyond the end")
            << QByteArray("1") << QByteArray("9") << true << 1 << -1 << 1;
        QTest::newRow("area beyond the end")
            << QByteArray("7") << QByteArray("0") << true << -1 << -1 << -1;
        QTest::newRow("area not a number")
            << QByteArray("x") << QByteArray("0") << false << -1 << -1 << -1;
        QTest::newRow("line not a number")
            << QByteArray("1") << QByteArray("二") << false << 1 << -1 << -1;
    }
    void restoreChoices() {
        QFETCH(QByteArray, area);
        QFETCH(QByteArray, line);
        QFETCH(bool, succeeds);
        QFETCH(int, areaIndex);
        QFETCH(int, lineIndex);
        QFETCH(int, zz);
        if (area != "<none>")
            storeLastChoice(area.constData(), line.constData());
        QCOMPARE(lines().RestoreChoices(), succeeds);
        QCOMPARE(lines().AreaTxt2, (QStringList{"广东电信", "浙江联通", "空区域"}));
        QCOMPARE(lines().AreaTxt, lines().AreaTxt2);
        QCOMPARE(lines().AreaTxt2Index, areaIndex);
        QCOMPARE(lines().IPAddrTxtIndex, lineIndex);
        QCOMPARE(lines().zz, zz);
        QCOMPARE(lines().XZ, zz);
        // A failure ends it before the area bar is rebuilt.
        QCOMPARE(lines().areaBarItems.size(), succeeds ? 3 : 0);
        if (areaIndex == 1)
            QCOMPARE(lines().IPAddrTxt, (QStringList{"zj1", "zjempty", "zj2"}));
    }

    void selectAreaRestoresRememberedLineOnlyInItsArea() {
        storeLastChoice("1", "-1");
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(0);
        QCOMPARE(lines().IPAddrTxtText(), QStringLiteral("gd1"));
        QCOMPARE(lines().XZ, 0);
        QCOMPARE(lines().areaBarStyles[0], LineChooser::AreaItemStyle::Bold);
        lines().SelectArea(1);
        QCOMPARE(lines().IPAddrTxtIndex, 0); // "-1" stored: the first line
        QCOMPARE(lines().areaBarStyles[0], LineChooser::AreaItemStyle::Normal);
        QCOMPARE(lines().lineList().rowCount(), 2); // the entry without value has no row
        QCOMPARE(lines().IPAddrTxt.size(), 3);      // but is in the chooser
    }

    void areaWithoutEntriesEmptiesTheChooser() {
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(0);
        QCOMPARE(lines().IPAddrTxt.size(), 2);
        lines().SelectArea(2);
        QVERIFY(lines().IPAddrTxt.isEmpty());
        QCOMPARE(lines().IPAddrTxtText(), QString());
        QCOMPARE(lines().lineList().rowCount(), 0);
        QCOMPARE(lines().areaBarStyles[2], LineChooser::AreaItemStyle::GreenBold);
    }

    void areaChangesRefusedWhileSpeedTestRuns() {
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(0);
        SpeedTestRunning = 1;
        lines().SelectArea(1);
        lines().AreaTxt2Change();
        QCOMPARE(fresh->prompts.messages.size(), 2);
        QCOMPARE(fresh->prompts.messages[0].text, QStringLiteral("请先关闭测速"));
        QCOMPARE(fresh->prompts.messages[0].icon, UserPrompts::Icon::Information);
        QCOMPARE(lines().AreaTxt2Index, 0);
        QCOMPARE(lines().XZ, 0);
        QCOMPARE(lines().lineList().rowCount(), 2);
        UiLanguage = 2;
        lines().SelectArea(1);
        QCOMPARE(fresh->prompts.messages.last().text, QStringLiteral("please close bat speed"));
    }

    // Every way the list is refilled lists the lines in document order, also after the user
    // sorted by a column: the line change walks the list as it is shown.
    void refillsKeepDocumentOrderAfterAHeaderClick_data() {
        QTest::addColumn<QString>("refill");
        QTest::newRow("area change") << "AreaTxt2Change";
        QTest::newRow("filtered area change") << "AreaTxt2Change2";
        QTest::newRow("area click") << "SelectArea";
        QTest::newRow("search") << "linenamesearchClick";
    }
    void refillsKeepDocumentOrderAfterAHeaderClick() {
        QFETCH(QString, refill);
        ReplaceLineCatalogue(QStringLiteral("[A]\na=QUJD,1,,1,\nb=QUJD,1,,1,\nc=QUJD,1,,1,\n"
                                            "d=QUJD,1,,1,\n[B]\nx=QUJD,1,,1,\n"));
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(0);
        const auto names = [this] {
            QStringList shown;
            for (int row = 0; row < lines().lineList().rowCount(); ++row)
                shown << lines().lineList().record(row).name;
            return shown;
        };
        QCOMPARE(names(), (QStringList{"a", "b", "c", "d"}));
        lines().lineList().headerClick(LineListModel::DelayColumn);
        QCOMPARE(names(), (QStringList{"d", "c", "b", "a"}));

        if (refill == u"AreaTxt2Change") {
            lines().AreaTxt2Change();
        } else if (refill == u"AreaTxt2Change2") {
            lines().AreaTxt2Change2();
        } else if (refill == u"SelectArea") {
            lines().SelectArea(1);
            lines().SelectArea(0);
        } else {
            lines().linenamesearchClick();
        }
        QCOMPARE(names(), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(lines().lineList().sortDirection(), Qt::DescendingOrder);
    }

    void searchNarrowsListCaseSensitively() {
        ReplaceLineCatalogue(
            QStringLiteral("[A]\nAlpha=QUJD,1,,1,\nalpine=QUJD,1,,1,\nBeta=QUJD,1,,1,\n"));
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(0);
        lines().linenametxt = QStringLiteral("lp");
        lines().AreaTxt2Change2();
        QCOMPARE(lines().lineList().rowCount(), 2);
        lines().linenametxt = QStringLiteral("Al");
        lines().AreaTxt2Change2();
        QCOMPARE(lines().lineList().rowCount(), 1);
        QCOMPARE(lines().IPAddrTxt.size(), 3); // the chooser keeps every line
        QCOMPARE(lines().linenametxt, QStringLiteral("Al"));
        lines().linenametxt = QStringLiteral("zzz");
        lines().AreaTxt2Change2();
        QCOMPARE(lines().lineList().rowCount(), 0);
        QCOMPARE(lines().IPAddrTxtIndex, 0);
        lines().AreaTxt2Change(); // the plain area change clears the search text
        QVERIFY(lines().linenametxt.isEmpty());
        QCOMPARE(lines().lineList().rowCount(), 3);
    }

    void searchFocusesFirstRowAndSelectsItIgnoringCase() {
        ReplaceLineCatalogue(QStringLiteral(
            "[A]\nzeta=QUJD,1,,1,\nNODE-b=QUJD,1,,1,\nnode-b=QUJD,1,,1,\n[B]\nx=QUJD,1,,1,\n"));
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(0);
        lines().linenametxt = QStringLiteral("-b");
        lines().linenamesearchClick();
        QCOMPARE(lines().AreaTxt2Index, 0); // the area is kept
        QCOMPARE(lines().KeptAreaIndex, 0);
        QCOMPARE(lines().areaBarItems.size(), 2);
        QCOMPARE(lines().lineList().rowCount(), 2);
        QCOMPARE(lines().lineList().focusedRow(), 0);
        // The first chooser item equal to the row's name, letter case ignored.
        QCOMPARE(lines().IPAddrTxtIndex, 1);
        QCOMPARE(engines->panel.linelabel(), QString()); // the search leaves the line label alone

        lines().linenametxt = QStringLiteral("nothing");
        lines().linenamesearchClick();
        QCOMPARE(lines().lineList().rowCount(), 0);
        QCOMPARE(lines().IPAddrTxtIndex, 0);
    }

    void rowClickSelectsTheLine() {
        QVERIFY(lines().RestoreChoices());
        lines().SelectArea(1);
        lines().vt1Click(); // no focused row: the first line
        QCOMPARE(lines().IPAddrTxtIndex, 0);
        const int row = lines().lineList().rowCount() - 1;
        lines().lineList().setFocusedRow(row);
        lines().vt1Click();
        QCOMPARE(lines().IPAddrTxtText(), lines().lineList().record(row).name);
        QCOMPARE(engines->panel.linelabel(),
                 QStringLiteral("当前节点：") + lines().IPAddrTxtText());
        UiLanguage = 2;
        lines().vt1Click();
        QCOMPARE(engines->panel.linelabel(), QStringLiteral("Line:") + lines().IPAddrTxtText());
    }
};

QTEST_GUILESS_MAIN(TestLineChooser)
#include "tst_line_chooser.moc"
