#include "common/to_traditional.h"

#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <QTest>

#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdio>
#include <vector>

using namespace kvt;

namespace {

// One OpenCC table read straight through OpenCC, without the client's code: each key with its
// candidates in table order. The expected outputs of the tests are checked against it.
struct ReferenceTable {
    QHash<QString, QStringList> candidates;
    std::vector<std::pair<QString, QStringList>> entries;
};

ReferenceTable ReadReference(const QString& path) {
    ReferenceTable loaded;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return loaded;
    const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(file);
    std::fclose(file);
    for (const auto& entry : *dict->GetLexicon()) {
        QStringList values;
        for (const std::string& value : entry->Values())
            values.append(QString::fromStdString(value));
        const QString key = QString::fromStdString(entry->Key());
        loaded.candidates.insert(key, values);
        loaded.entries.emplace_back(key, values);
    }
    return loaded;
}

const ReferenceTable& Characters() {
    static const ReferenceTable table = ReadReference(TraditionalTablePath());
    return table;
}

const ReferenceTable& Variants() {
    static const ReferenceTable table = ReadReference(TaiwanVariantsTablePath());
    return table;
}

// One character (a code point, possibly a surrogate pair) through one table: its first
// candidate, unless that would change the length.
QString ThroughTable(const ReferenceTable& table, const QString& character) {
    const auto found = table.candidates.constFind(character);
    if (found == table.candidates.constEnd() || found->isEmpty())
        return character;
    const QString first = found->first();
    return first.size() == character.size() && first.toUcs4().size() == 1 ? first : character;
}

// The rule, written out once more: each character through the character table, then, when
// `taiwan`, through the variants table.
QString ReferenceConvert(const QString& text, bool taiwan = true) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString standard = ThroughTable(Characters(), text.mid(i, pair ? 2 : 1));
        out += taiwan ? ThroughTable(Variants(), standard) : standard;
        if (pair)
            ++i;
    }
    return out;
}

QString FromUcs4(char32_t code) {
    return QString::fromUcs4(&code, 1);
}

} // namespace

#define REQUIRE_TABLES()                                                                           \
    do {                                                                                           \
        for (const QString& path : {TraditionalTablePath(), TaiwanVariantsTablePath()})            \
            if (!QFile::exists(path))                                                              \
                QSKIP(qPrintable(QStringLiteral("OpenCC's table %1 is not installed "              \
                                                "(Debian package libopencc-data)")                 \
                                     .arg(path)));                                                 \
        QVERIFY2(TraditionalTableLoaded(), "the character table exists but did not load");         \
    } while (false)

class TestToTraditional : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toTraditional_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // A character of the input that must have several candidates in the character table,
        // so that the row really tests that the first one is taken.
        QTest::addColumn<QString>("ambiguous");

        QTest::newRow("language name") << "简体中文"
                                       << "簡體中文"
                                       << "";
        QTest::newRow("connect") << "连接"
                                 << "連接"
                                 << "";
        QTest::newRow("remember password") << "记住密码"
                                           << "記住密碼"
                                           << "";
        QTest::newRow("mixed ASCII and Chinese") << "Varnok动态加速器 v8.0.2"
                                                 << "Varnok動態加速器 v8.0.2"
                                                 << "";
        QTest::newRow("full-width punctuation kept") << "当前节点："
                                                     << "當前節點："
                                                     << "当";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("ASCII only") << "KVT Network Client v8.0.2"
                                    << "KVT Network Client v8.0.2"
                                    << "";
        QTest::newRow("no mapping") << "中文模式"
                                    << "中文模式"
                                    << "";
        QTest::newRow("kana and Latin-1 kept") << "カナ é ß"
                                               << "カナ é ß"
                                               << "";
        QTest::newRow("first of three candidates") << "复制"
                                                   << "復制"
                                                   << "复";
        QTest::newRow("first candidate differs from the key") << "关于"
                                                              << "關於"
                                                              << "于";
        QTest::newRow("first candidate after") << "稍后"
                                               << "稍後"
                                               << "后";
        QTest::newRow("key itself only the second candidate") << "确定"
                                                              << "確定"
                                                              << "确";
        // Taiwan's standard forms after the character table.
        QTest::newRow("启 via 啓 to 啟") << "启动连接"
                                         << "啟動連接"
                                         << "";
        QTest::newRow("为 via 爲 to 為") << "本地IP为"
                                         << "本地IP為"
                                         << "";
        QTest::newRow("账 kept as 賬, 为 to 為") << "账号不能为空"
                                                 << "賬號不能為空"
                                                 << "";
        QTest::newRow("only the variants table maps 着") << "接着"
                                                         << "接著"
                                                         << "";
        QTest::newRow("standard traditional input") << "啓動"
                                                    << "啟動"
                                                    << "";
        // Outside the BMP: a pair that maps to a pair is converted; a mapping that would turn a
        // pair into one code unit or one code unit into a pair is not.
        QTest::newRow("pair to pair") << FromUcs4(0x3129C) << FromUcs4(0x2A23C) << "";
        QTest::newRow("pair to BMP kept") << FromUcs4(0x2B8B8) + "后" << FromUcs4(0x2B8B8) + "後"
                                          << "后";
        QTest::newRow("BMP to pair kept")
            << QString(QChar(0x447D)) + "线" << QString(QChar(0x447D)) + "線"
            << "";
        QTest::newRow("emoji kept") << "连😀接"
                                    << "連😀接"
                                    << "";
        QTest::newRow("lone surrogates kept")
            << QString(QChar(0xD800)) + "线" + QChar(0xDC00) + "路"
            << QString(QChar(0xD800)) + "線" + QChar(0xDC00) + "路"
            << "";
    }
    void toTraditional() {
        REQUIRE_TABLES();
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, ambiguous);
        // The expectation itself comes from the tables, not from memory.
        QCOMPARE(ReferenceConvert(input), expected);
        if (!ambiguous.isEmpty())
            QVERIFY2(Characters().candidates.value(ambiguous).size() > 1,
                     "this character should have several candidates in the table");
        const QString converted = ToTraditional(input);
        QCOMPARE(converted, expected);
        QCOMPARE(converted.size(), input.size());
    }

    // Every Chinese literal of the client whose traditional form the variants table changes,
    // with OpenCC's standard form that language 3 showed before and the Taiwan form it shows
    // now. The dialog texts still to come (settings dialog) are listed where they change.
    void clientTextsInTaiwanForms_data() {
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("taiwan");
        QTest::newRow("btn_conn, N18") << "启动连接"
                                       << "啓動連接"
                                       << "啟動連接";
        QTest::newRow("N18 before a language") << "启用连接"
                                               << "啓用連接"
                                               << "啟用連接";
        QTest::newRow("localiplabel") << "本地IP为："
                                      << "本地IP爲："
                                      << "本地IP為：";
        QTest::newRow("login: empty user name") << "账号不能为空"
                                                << "賬號不能爲空"
                                                << "賬號不能為空";
        QTest::newRow("dial error: system fault") << "系统故障，请重新打开客户端或重新启动电脑"
                                                  << "系統故障，請重新打開客戶端或重新啓動電腦"
                                                  << "系統故障，請重新打開客戶端或重新啟動電腦";
        QTest::newRow("L2TP preparation, first line")
            << "1、您的电脑是第一次使用L2TP协议登录，请您重新启动电脑即可"
            << "1、您的電腦是第一次使用L2TP協議登錄，請您重新啓動電腦即可"
            << "1、您的電腦是第一次使用L2TP協議登錄，請您重新啟動電腦即可";
        QTest::newRow("L2TP preparation, services")
            << "3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动"
            << "3、打開電腦控制面板-->打開管理工具--->打開服務--->把Telephony及server設爲自動並啓動"
            << "3、打開電腦控制面板-->打開管理工具--->打開服務--->"
               "把Telephony及server設為自動並啟動";
        QTest::newRow("settings: Google DNS") << "设置为GoogleDNS(8.8.8.8,8.8.4.4)"
                                              << "設置爲GoogleDNS(8.8.8.8,8.8.4.4)"
                                              << "設置為GoogleDNS(8.8.8.8,8.8.4.4)";
        QTest::newRow("settings: custom DNS") << "手工设置为:"
                                              << "手工設置爲:"
                                              << "手工設置為:";
        QTest::newRow("settings: automatic change") << "启用自动换IP"
                                                    << "啓用自動換IP"
                                                    << "啟用自動換IP";
        QTest::newRow("settings: both automatic") << "自动换IP和自动重拨不能同时启用"
                                                  << "自動換IP和自動重撥不能同時啓用"
                                                  << "自動換IP和自動重撥不能同時啟用";
        QTest::newRow("settings: interval label") << "时间间隔为:"
                                                  << "時間間隔爲:"
                                                  << "時間間隔為:";
    }
    void clientTextsInTaiwanForms() {
        REQUIRE_TABLES();
        QFETCH(QString, simplified);
        QFETCH(QString, standard);
        QFETCH(QString, taiwan);
        QCOMPARE(ReferenceConvert(simplified, false), standard);
        QCOMPARE(ReferenceConvert(simplified), taiwan);
        QCOMPARE(ToTraditional(simplified), taiwan);
    }

    void lengthChangingMappingsExistInTable() {
        REQUIRE_TABLES();
        // The rows above that keep a character only prove something if the table really maps
        // those characters to a different length.
        QCOMPARE(Characters().candidates.value(FromUcs4(0x2B8B8)).value(0), QString(QChar(0x50E4)));
        QCOMPARE(Characters().candidates.value(QString(QChar(0x447D))).value(0), FromUcs4(0x26A99));
    }

    void wholeTables() {
        REQUIRE_TABLES();
        QVERIFY(Characters().entries.size() > 1000);
        QVERIFY(Variants().entries.size() > 30);
        QString allKeys;
        QString allExpected;
        int changed = 0;
        int variantsUsed = 0;
        auto check = [&](const QString& key) {
            const QString expected = ReferenceConvert(key);
            const QString converted = ToTraditional(key);
            if (converted != expected)
                return QStringLiteral("%1 -> %2, the tables give %3").arg(key, converted, expected);
            changed += converted != key;
            variantsUsed += converted != ReferenceConvert(key, false);
            allKeys += key + QLatin1Char(' ');
            allExpected += expected + QLatin1Char(' ');
            return QString();
        };
        for (const auto& entry : Characters().entries) {
            const QString failure = check(entry.first);
            if (!failure.isEmpty())
                QFAIL(qPrintable(failure));
        }
        for (const auto& entry : Variants().entries) {
            const QString failure = check(entry.first);
            if (!failure.isEmpty())
                QFAIL(qPrintable(failure));
        }
        QVERIFY(changed > 1000);
        QVERIFY(variantsUsed > 30);
        // The same characters in one long text: surrogate pairs next to BMP characters.
        const QString converted = ToTraditional(allKeys);
        QCOMPARE(converted.size(), allKeys.size());
        QCOMPARE(converted, allExpected);
    }

    void oneTableMissing() {
        REQUIRE_TABLES();
        const TraditionalCharacterTable characters =
            TraditionalCharacterTable::Load(TraditionalTablePath());
        const TraditionalCharacterTable variants =
            TraditionalCharacterTable::Load(TaiwanVariantsTablePath());
        const TraditionalCharacterTable missing =
            TraditionalCharacterTable::Load(QStringLiteral("/nonexistent/TWVariants.ocd2"));
        const QString text = QStringLiteral("启动连接，接着");
        // Without the variants the standard forms stay.
        QCOMPARE(characters.followedBy(missing).convert(text), QStringLiteral("啓動連接，接着"));
        QCOMPARE(characters.followedBy(missing).size(), characters.size());
        // The variants alone change only their own characters.
        QCOMPARE(missing.followedBy(variants).convert(text), QStringLiteral("启动连接，接著"));
        QCOMPARE(characters.followedBy(variants).convert(text), QStringLiteral("啟動連接，接著"));
    }

    void missingOrBrokenTableLeavesTextUnchanged() {
        const QString text = QStringLiteral("线路 Line");
        const TraditionalCharacterTable missing =
            TraditionalCharacterTable::Load(QStringLiteral("/nonexistent/STCharacters.ocd2"));
        QVERIFY(missing.isEmpty());
        QCOMPARE(missing.convert(text), text);

        QTemporaryFile broken;
        QVERIFY(broken.open());
        broken.write("OPENCC_MARISA_0.2.5 but not a dictionary");
        broken.close();
        const TraditionalCharacterTable garbage =
            TraditionalCharacterTable::Load(broken.fileName());
        QVERIFY(garbage.isEmpty());
        QCOMPARE(garbage.convert(text), text);

        // A table cut short (an interrupted package install) is refused as a whole.
        QFile real(TraditionalTablePath());
        if (real.open(QIODevice::ReadOnly)) {
            QTemporaryFile truncated;
            QVERIFY(truncated.open());
            truncated.write(real.read(real.size() * 3 / 4));
            truncated.close();
            const TraditionalCharacterTable cut =
                TraditionalCharacterTable::Load(truncated.fileName());
            QVERIFY(cut.isEmpty());
            QCOMPARE(cut.convert(text), text);
        }
    }
};

QTEST_GUILESS_MAIN(TestToTraditional)
#include "tst_to_traditional.moc"
