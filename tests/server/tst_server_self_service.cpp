// The account scripts over real HTTP on loopback: the expiry check and its reminder answer,
// registration, top-up by prepaid card and password change, with their answer tokens, their
// races, and what they leave in the store for the other scripts.

#include "common/deployment.h"
#include "common/split.h"
#include "common/to_traditional.h"
#include "digests.h"
#include "reference_server.h"
#include "service_store.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace kvt::server;
using kvt::test::formBody;
using kvt::test::httpGet;
using kvt::test::httpPost;
using kvt::test::InProcessServer;
using kvt::test::postAtOnce;
using kvt::test::RawAnswer;

namespace {

const QByteArray Scripts = "/sysadmin/useradmin/";
const QByteArray Register = Scripts + "user_self_new_savekvt802.php";
const QByteArray TopUp = Scripts + "reckon_new_savekvt802.php";
const QByteArray ChangePassword = Scripts + "mypass_savekvt802.php";
using Fields = QList<QPair<QByteArray, QByteArray>>;

Fields registrationForm(const QByteArray& user, const QByteArray& password = "secret1",
                        const QByteArray& repeated = "secret1") {
    return {{"UserID", user},         {"Upassword", password},
            {"Upassword2", repeated}, {"User_True", "Zhang San"},
            {"User_Mobile", ""},      {"Email_Address", "z@x.cn"},
            {"User_QQ", ""},          {"User_Address", ""}};
}

Fields topUpForm(const QByteArray& user, const QByteArray& password, const QByteArray& card,
                 const QByteArray& cardPassword) {
    return {{"UserID", user},
            {"Upassword", password},
            {"mycardid", card},
            {"mycardpass", cardPassword}};
}

Fields passwordChangeForm(const QByteArray& user, const QByteArray& old, const QByteArray& fresh,
                          const QByteArray& repeated) {
    return {{"UserID", user}, {"Upassword", old}, {"Upassword1", fresh}, {"Upassword2", repeated}};
}

Fields with(Fields fields, const QByteArray& name, const QByteArray& value) {
    for (auto& field : fields) {
        if (field.first == name)
            field.second = value;
    }
    return fields;
}

Fields without(Fields fields, const QByteArray& name) {
    fields.removeIf([&](const auto& field) { return field.first == name; });
    return fields;
}

QByteArray usercheck(int port, const QByteArray& user, const QByteArray& password) {
    return httpPost(port, Scripts + "usercheckkvt802_en.php",
                    formBody({{"UserID", user}, {"Upassword", password}}))
        .body;
}

QByteArray expiryAnswer(QDate date) {
    return "Expiry date: " + date.toString(Qt::ISODate).toUtf8();
}

// The pre-dial checkcode the client derives at login from the user name and password.
QByteArray checkcodeOf(const std::string& user, const std::string& password) {
    namespace d = kvt::deployment;
    const std::string userDigest = md5Hex(md5Hex(user) + std::string(d::W4));
    const std::string passwordDigest = md5Hex(md5Hex(password) + std::string(d::W5));
    const std::string key1 = md5Hex(userDigest + passwordDigest + std::string(d::K1));
    const std::string key2 = md5Hex(key1 + std::string(d::K2));
    return QByteArray::fromStdString(md5Hex(key1 + std::string(d::CheckcodeWord) + key2));
}

QByteArray listTarget(const QByteArray& user, const QByteArray& password) {
    const std::string token =
        viewToken(credentialDigest(user.toStdString(), password.toStdString()));
    return Scripts + "vpnlistkvt802.php?viewstr=" + QByteArray::fromStdString(token) +
           "&&viewuser=" + user;
}

} // namespace

class TestServerSelfService : public QObject {
    Q_OBJECT
private:
    const QDate today = QDate::currentDate();

    // The last valid day of a demo account on the day its database was made.
    std::optional<QDate> demoExpiry(const QByteArray& user) const {
        if (user == "demo" || user == "shared")
            return today.addYears(1);
        if (user == "soon")
            return today.addDays(2);
        if (user == "expired")
            return today.addMonths(-1);
        return std::nullopt;
    }

private Q_SLOTS:
    void datecheck_data() {
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray year = QByteArray::number(today.daysTo(today.addYears(1)));
        QTest::newRow("demo") << QByteArray() << QByteArray("demo") << QByteArray("demo123")
                              << "剩余天数:" + year;
        QTest::newRow("demo en") << QByteArray("_en") << QByteArray("demo") << QByteArray("demo123")
                                 << "remaind day:" + year;
        QTest::newRow("demo tw") << QByteArray("_tw") << QByteArray("demo") << QByteArray("demo123")
                                 << "剩餘天數:" + year;
        QTest::newRow("soon") << QByteArray() << QByteArray("soon") << QByteArray("soon123")
                              << QByteArray("剩余天数:2");
        QTest::newRow("soon en") << QByteArray("_en") << QByteArray("soon") << QByteArray("soon123")
                                 << QByteArray("remaind day:2");
        QTest::newRow("soon tw") << QByteArray("_tw") << QByteArray("soon") << QByteArray("soon123")
                                 << QByteArray("剩餘天數:2");
        QTest::newRow("last day") << QByteArray("_en") << QByteArray("lastday")
                                  << QByteArray("lastday1") << QByteArray("remaind day:0");
        QTest::newRow("expired") << QByteArray("_tw") << QByteArray("expired")
                                 << QByteArray("expired123") << QByteArray("expire");
        QTest::newRow("used up") << QByteArray("_en") << QByteArray("useup")
                                 << QByteArray("useup123") << QByteArray("useup");
        QTest::newRow("trial past its days") << QByteArray() << QByteArray("oldtrial")
                                             << QByteArray("oldtrial1") << QByteArray("useup");
        QTest::newRow("wrong password")
            << QByteArray() << QByteArray("soon") << QByteArray("soon124") << QByteArray("error");
        QTest::newRow("unknown user") << QByteArray("_en") << QByteArray("nobody")
                                      << QByteArray("soon123") << QByteArray("error");
        QTest::newRow("no password")
            << QByteArray() << QByteArray("soon") << QByteArray("-") << QByteArray("error");
    }
    void datecheck() {
        QFETCH(QByteArray, suffix);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, expected);
        InProcessServer server;
        server.store().addAccount(
            {"lastday", "lastday1", today, AccountState::Normal, 1, std::nullopt});
        QCOMPARE(server.store().registerAccount(
                     {"oldtrial", "oldtrial1", "", "", "", "", "Somewhere"}, today, 1),
                 RegistrationResult::Created);
        QVERIFY(server.store().setExpiresOn("oldtrial", today.addDays(-1)));
        const Fields fields = password == "-" ? Fields{{"UserID", user}}
                                              : Fields{{"UserID", user}, {"Upassword", password}};
        const RawAnswer answer = httpPost(
            server.mainPort(), Scripts + "datecheckkvt802" + suffix + ".php", formBody(fields));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(answer.body, expected);
    }

    // The reminder answer as the client takes it apart: the label it looks for in the
    // language of the variant before ":", the days after it. In traditional Chinese the
    // client looks for its own conversion of the simplified label.
    void reminderAnswerReadsAsTheClientReadsIt() {
        InProcessServer server;
        const QString traditional = kvt::ToTraditional(QStringLiteral("剩余天数"));
        if (!kvt::TraditionalTableLoaded())
            QSKIP("OpenCC's character table is not installed (libopencc-data)");
        const QList<QPair<QByteArray, QString>> variants = {{"", QStringLiteral("剩余天数")},
                                                            {"_en", QStringLiteral("remaind day")},
                                                            {"_tw", traditional}};
        for (const auto& [suffix, label] : variants) {
            const QString answer = QString::fromUtf8(
                httpPost(server.mainPort(), Scripts + "datecheckkvt802" + suffix + ".php",
                         formBody({{"UserID", "soon"}, {"Upassword", "soon123"}}))
                    .body);
            const QStringList pieces = kvt::Split(answer, QStringLiteral(":"));
            QVERIFY2(kvt::SplitPiece(pieces, 0).contains(label, Qt::CaseInsensitive),
                     qPrintable(answer));
            bool number = false;
            QCOMPARE(kvt::SplitPiece(pieces, 1).toInt(&number), 2);
            QVERIFY(number);
        }
    }

    void datecheckAcceptsGet() {
        InProcessServer server;
        QCOMPARE(httpGet(server.mainPort(),
                         Scripts + "datecheckkvt802_en.php?UserID=soon&Upassword=soon123")
                     .body,
                 "remaind day:2");
    }

    void registration_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("new name") << formBody(registrationForm("newbie")) << QByteArray("ok");
        QTest::newRow("letters and digits, 32")
            << formBody(registrationForm(QByteArray(31, 'a') + "9")) << QByteArray("ok");
        QTest::newRow("only the address")
            << formBody(with(with(registrationForm("addr"), "Email_Address", ""), "User_Address",
                             "北京市海淀区"))
            << QByteArray("ok");
        QTest::newRow("chinese password")
            << formBody(registrationForm("cn", "密码六个字符", "密码六个字符")) << QByteArray("ok");
        QTest::newRow("taken") << formBody(registrationForm("demo")) << QByteArray("2");
        QTest::newRow("taken in other case")
            << formBody(registrationForm("DEMO")) << QByteArray("2");
        QTest::newRow("33 characters")
            << formBody(registrationForm(QByteArray(33, 'a'))) << QByteArray("error");
        QTest::newRow("hyphen") << formBody(registrationForm("new-bie")) << QByteArray("error");
        QTest::newRow("underscore") << formBody(registrationForm("new_bie")) << QByteArray("error");
        QTest::newRow("space inside")
            << formBody(registrationForm("new bie")) << QByteArray("error");
        QTest::newRow("leading space")
            << formBody(registrationForm(" newbie")) << QByteArray("error");
        QTest::newRow("chinese name") << formBody(registrationForm("张三")) << QByteArray("error");
        QTest::newRow("empty name") << formBody(registrationForm("")) << QByteArray("error");
        QTest::newRow("five characters")
            << formBody(registrationForm("newbie", "12345", "12345")) << QByteArray("error");
        QTest::newRow("65 characters")
            << formBody(registrationForm("newbie", QByteArray(65, 'p'), QByteArray(65, 'p')))
            << QByteArray("error");
        QTest::newRow("passwords differ")
            << formBody(registrationForm("newbie", "secret1", "secret2")) << QByteArray("error");
        QTest::newRow("no contact")
            << formBody(with(registrationForm("newbie"), "Email_Address", ""))
            << QByteArray("error");
        QTest::newRow("true name is no contact")
            << formBody(
                   with(with(registrationForm("newbie"), "Email_Address", ""), "User_True", "Z"))
            << QByteArray("error");
        QTest::newRow("over-long contact")
            << formBody(with(registrationForm("newbie"), "User_Address", QByteArray(300, 'a')))
            << QByteArray("error");
        QTest::newRow("control character in contact")
            << formBody(with(registrationForm("newbie"), "User_QQ", "12\r\n34"))
            << QByteArray("error");
        QTest::newRow("password not UTF-8")
            << formBody(registrationForm("newbie", "secret\xff", "secret\xff"))
            << QByteArray("error");
        for (const char* field : {"UserID", "Upassword", "Upassword2", "User_True", "User_Mobile",
                                  "Email_Address", "User_QQ", "User_Address"})
            QTest::newRow(QByteArray("without ") + field)
                << formBody(without(registrationForm("newbie"), field)) << QByteArray("error");
    }
    void registration() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        InProcessServer server;
        const RawAnswer reply = httpPost(server.mainPort(), Register, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(reply.body, answer);
        if (answer != "ok")
            QCOMPARE(server.store().findAccount("newbie"), std::nullopt);
    }

    // A registered account logs in at once (also on the other node), as a trial account
    // with the days and limit the server was given; its password is kept only as digests.
    void registrationThenLogin() {
        ServerConfig config;
        config.trialDays = 5;
        config.trialOnlineLimit = 2;
        InProcessServer server(config);
        Fields fields = registrationForm("newbie", "Pass word9", "Pass word9");
        fields = with(fields, "User_Mobile", "13800138000");
        QCOMPARE(httpPost(server.mainPort(), Register, formBody(fields)).body, "ok");
        QCOMPARE(usercheck(server.fallbackPort(), "newbie", "Pass word9"),
                 expiryAnswer(today.addDays(5)));
        QCOMPARE(usercheck(server.mainPort(), "newbie", "Pass word"), "error");
        const std::optional<Account> account = server.store().findAccount("newbie");
        QVERIFY(account);
        QVERIFY(account->trial);
        QCOMPARE(account->onlineLimit, 2);
        QCOMPARE(account->state, AccountState::Normal);
        QCOMPARE(account->passwordMd5, md5Hex("Pass word9"));
        // The same name again, in any case, is taken.
        QCOMPARE(httpPost(server.mainPort(), Register, formBody(registrationForm("NewBie"))).body,
                 "2");
        QFile file(server.databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("13800138000"));
        QVERIFY(!bytes.contains("Pass word9"));
        // The list and the pre-dial query follow the new account too.
        QVERIFY(!httpGet(server.mainPort(), listTarget("newbie", "Pass word9")).body.isEmpty());
    }

    void registrationSwitchedOff() {
        ServerConfig config;
        config.registrationOpen = false;
        InProcessServer server(config);
        QCOMPARE(httpPost(server.mainPort(), Register, formBody(registrationForm("newbie"))).body,
                 "1");
        QCOMPARE(httpPost(server.mainPort(), Register, QByteArray()).body, "1");
        QCOMPARE(server.store().findAccount("newbie"), std::nullopt);
    }

    void racingRegistrations() {
        InProcessServer server;
        QList<QByteArray> bodies;
        for (int i = 0; i < 8; ++i)
            bodies << formBody(registrationForm(i % 2 ? "Twin" : "twin",
                                                "pw" + QByteArray(5, 'a' + i),
                                                "pw" + QByteArray(5, 'a' + i)));
        const QList<RawAnswer> answers =
            postAtOnce({server.mainPort(), server.fallbackPort()}, Register, bodies);
        int created = 0;
        for (const RawAnswer& answer : answers) {
            QVERIFY2(answer.body == "ok" || answer.body == "2", answer.body.constData());
            created += answer.body == "ok" ? 1 : 0;
        }
        QCOMPARE(created, 1);
    }

    void topUpAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray card = "KVT000000000000001";
        const QByteArray pass = "cardpass0001";
        QTest::newRow("wrong password")
            << formBody(topUpForm("demo", "demo124", card, pass)) << QByteArray("1");
        QTest::newRow("unknown user")
            << formBody(topUpForm("nobody", "demo123", card, pass)) << QByteArray("1");
        QTest::newRow("name in other case")
            << formBody(topUpForm("Demo", "demo123", card, pass)) << QByteArray("1");
        QTest::newRow("blocked account")
            << formBody(topUpForm("blocked", "blocked1", card, pass)) << QByteArray("1");
        QTest::newRow("unknown card")
            << formBody(topUpForm("demo", "demo123", "KVT000000000000009", pass))
            << QByteArray("2");
        QTest::newRow("card in other case")
            << formBody(topUpForm("demo", "demo123", "kvt000000000000001", pass))
            << QByteArray("2");
        QTest::newRow("wrong card password")
            << formBody(topUpForm("demo", "demo123", card, "cardpass0003")) << QByteArray("2");
        QTest::newRow("used card")
            << formBody(topUpForm("demo", "demo123", "KVTUSED00000000001", "usedpass0001"))
            << QByteArray("2");
        QTest::newRow("expired card, wrong password")
            << formBody(topUpForm("demo", "demo123", "KVT000000000000002", "cardpass0001"))
            << QByteArray("2");
        QTest::newRow("expired card")
            << formBody(topUpForm("demo", "demo123", "KVT000000000000002", "cardpass0002"))
            << QByteArray("3");
        QTest::newRow("card valid today")
            << formBody(topUpForm("demo", "demo123", "KVTTODAY0000000001", "todaypass001"))
            << QByteArray("ok");
        QTest::newRow("ok") << formBody(topUpForm("demo", "demo123", card, pass))
                            << QByteArray("ok");
        for (const char* field : {"UserID", "Upassword", "mycardid", "mycardpass"}) {
            QTest::newRow(QByteArray("without ") + field)
                << formBody(without(topUpForm("demo", "demo123", card, pass), field))
                << QByteArray("error");
            QTest::newRow(QByteArray("empty ") + field)
                << formBody(with(topUpForm("demo", "demo123", card, pass), field, ""))
                << QByteArray("error");
            QTest::newRow(QByteArray("over-long ") + field)
                << formBody(
                       with(topUpForm("demo", "demo123", card, pass), field, QByteArray(257, '7')))
                << QByteArray("error");
        }
    }
    void topUpAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        InProcessServer server;
        ServiceStore& store = server.store();
        store.addAccount(
            {"blocked", "blocked1", today.addDays(9), AccountState::Disabled, 1, std::nullopt});
        store.addPrepaidCard({"KVTUSED00000000001", "usedpass0001", 30, today.addYears(1)});
        store.addPrepaidCard({"KVTTODAY0000000001", "todaypass001", 30, today});
        QCOMPARE(
            httpPost(server.mainPort(), TopUp,
                     formBody(topUpForm("useup", "useup123", "KVTUSED00000000001", "usedpass0001")))
                .body,
            "ok");
        const RawAnswer reply = httpPost(server.mainPort(), TopUp, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(reply.body, answer);
        const QDate expected = answer == "ok" ? today.addYears(1).addDays(30) : today.addYears(1);
        QCOMPARE(store.findAccount("demo")->expiresOn, expected);
    }

    // The card's days count from the account's last valid day, or from today when that has
    // passed; a paid account is no longer a trial account, and a used-up one is usable again.
    void topUpExtendsTheAccount_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QDate>("before");
        QTest::addColumn<QDate>("after");
        QTest::newRow("valid") << QByteArray("demo") << QByteArray("demo123") << today.addYears(1)
                               << today.addYears(1).addDays(90);
        QTest::newRow("last day today")
            << QByteArray("lastday") << QByteArray("lastday1") << today << today.addDays(90);
        QTest::newRow("expired") << QByteArray("expired") << QByteArray("expired123")
                                 << today.addMonths(-1) << today.addDays(90);
        QTest::newRow("used up") << QByteArray("useup") << QByteArray("useup123")
                                 << today.addDays(7) << today.addDays(97);
        QTest::newRow("trial past its days") << QByteArray("trial") << QByteArray("trial123")
                                             << today.addDays(-3) << today.addDays(90);
    }
    void topUpExtendsTheAccount() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QDate, before);
        QFETCH(QDate, after);
        InProcessServer server;
        ServiceStore& store = server.store();
        store.addAccount({"lastday", "lastday1", today, AccountState::Normal, 1, std::nullopt});
        store.registerAccount({"trial", "trial123", "", "", "", "", "Somewhere"}, today, 1);
        store.setExpiresOn("trial", today.addDays(-3));
        const std::string name = user.toStdString();
        QCOMPARE(store.findAccount(name)->expiresOn, before);
        QCOMPARE(usercheck(server.mainPort(), user, password) == expiryAnswer(before),
                 before >= today && user != "useup");

        QCOMPARE(httpPost(server.mainPort(), TopUp,
                          formBody(topUpForm(user, password, "KVT000000000000004", "cardpass0004")))
                     .body,
                 "ok");
        const std::optional<Account> account = store.findAccount(name);
        QCOMPARE(account->expiresOn, after);
        QVERIFY(!account->trial);
        QCOMPARE(account->state, AccountState::Normal);
        QCOMPARE(usercheck(server.mainPort(), user, password), expiryAnswer(after));

        const std::optional<CardRecord> card = store.findCard("KVT000000000000004");
        QCOMPARE(card->usedBy, std::optional<std::string>(name));
        QVERIFY(card->usedAt);
        QDateTime usedAt = QDateTime::fromString(QString::fromStdString(*card->usedAt),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        usedAt.setTimeZone(QTimeZone::utc());
        QVERIFY(qAbs(usedAt.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
        // A card is used once, also by the same account.
        QCOMPARE(httpPost(server.mainPort(), TopUp,
                          formBody(topUpForm(user, password, "KVT000000000000004", "cardpass0004")))
                     .body,
                 "2");
        QCOMPARE(store.findAccount(name)->expiresOn, after);
    }

    // A card stays used when the account that used it is gone.
    void usedCardOfADeletedAccountStaysUsed() {
        InProcessServer server;
        QCOMPARE(
            httpPost(server.mainPort(), TopUp,
                     formBody(topUpForm("useup", "useup123", "KVT000000000000001", "cardpass0001")))
                .body,
            "ok");
        {
            kvt::server::SqliteDb db(server.databasePath().toStdString());
            db.execute("PRAGMA foreign_keys = ON; DELETE FROM accounts WHERE user_name = 'useup'");
        }
        QCOMPARE(server.store().findCard("KVT000000000000001")->usedBy, std::nullopt);
        QCOMPARE(
            httpPost(server.mainPort(), TopUp,
                     formBody(topUpForm("demo", "demo123", "KVT000000000000001", "cardpass0001")))
                .body,
            "2");
    }

    // Top-ups with one card posted at the same moment, by different accounts, to two servers
    // that share the database file: exactly one is credited.
    void racingTopUpsWithOneCard() {
        InProcessServer server;
        ServerConfig sameFile;
        sameFile.databasePath = server.databasePath().toStdString();
        InProcessServer other(sameFile);
        QList<QPair<QByteArray, QByteArray>> accounts = {{"demo", "demo123"},
                                                         {"shared", "shared123"},
                                                         {"soon", "soon123"},
                                                         {"expired", "expired123"}};
        QList<QByteArray> bodies;
        for (int i = 0; i < 8; ++i) {
            const auto& [user, password] = accounts.at(i % accounts.size());
            bodies << formBody(topUpForm(user, password, "KVT000000000000005", "cardpass0005"));
        }
        const QList<RawAnswer> answers =
            postAtOnce({server.mainPort(), other.mainPort()}, TopUp, bodies);
        int credited = 0;
        for (const RawAnswer& answer : answers) {
            QVERIFY2(answer.body == "ok" || answer.body == "2", answer.body.constData());
            credited += answer.body == "ok" ? 1 : 0;
        }
        QCOMPARE(credited, 1);
        // The card names the account it went to, and only that account got its days.
        const std::optional<CardRecord> card = server.store().findCard("KVT000000000000005");
        QVERIFY(card->usedBy);
        for (const auto& [user, password] : accounts) {
            const std::optional<Account> account = server.store().findAccount(user.toStdString());
            const bool credited = user.toStdString() == *card->usedBy;
            const QDate before = *demoExpiry(user);
            const QDate from = before >= today ? before : today;
            QCOMPARE(account->expiresOn, credited ? from.addDays(365) : before);
        }
    }

    void passwordChangeAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("oldStillWorks"); // demo / demo123 afterwards
        const auto row = [](const char* name, const Fields& fields, const char* answer,
                            bool oldStillWorks) {
            QTest::newRow(name) << formBody(fields) << QByteArray(answer) << oldStillWorks;
        };
        row("ok", passwordChangeForm("demo", "demo123", "n3wpass", "n3wpass"), "ok", false);
        row("same password", passwordChangeForm("demo", "demo123", "demo123", "demo123"), "ok",
            true);
        row("wrong old password", passwordChangeForm("demo", "demo124", "n3wpass", "n3wpass"), "1",
            true);
        row("unknown user", passwordChangeForm("nobody", "demo123", "n3wpass", "n3wpass"), "1",
            true);
        row("blocked account", passwordChangeForm("blocked", "blocked1", "n3wpass", "n3wpass"), "1",
            true);
        row("new too short", passwordChangeForm("demo", "demo123", "12345", "12345"), "error",
            true);
        row("repeat differs", passwordChangeForm("demo", "demo123", "n3wpass", "n3wpasS"), "error",
            true);
        row("new with control character",
            passwordChangeForm("demo", "demo123", "n3w\tpass", "n3w\tpass"), "error", true);
        for (const char* field : {"UserID", "Upassword", "Upassword1", "Upassword2"}) {
            const QByteArray name = QByteArray("without ") + field;
            row(name.constData(),
                without(passwordChangeForm("demo", "demo123", "n3wpass", "n3wpass"), field),
                "error", true);
        }
    }
    void passwordChangeAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        QFETCH(bool, oldStillWorks);
        InProcessServer server;
        server.store().addAccount(
            {"blocked", "blocked1", today.addDays(9), AccountState::Disabled, 1, std::nullopt});
        const RawAnswer reply = httpPost(server.mainPort(), ChangePassword, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(reply.body, answer);
        QCOMPARE(usercheck(server.mainPort(), "demo", "demo123") != "error", oldStillWorks);
    }

    // After a change the old password fails everywhere at once and the new one works: the
    // user check, the expiry check, the server-list token and the pre-dial checkcode.
    void oldPasswordStopsNewOneWorks() {
        InProcessServer server;
        const int port = server.mainPort();
        QCOMPARE(
            httpPost(port, ChangePassword,
                     formBody(passwordChangeForm("demo", "demo123", "新的密码abc", "新的密码abc")))
                .body,
            "ok");
        QCOMPARE(usercheck(port, "demo", "demo123"), "error");
        QCOMPARE(usercheck(server.fallbackPort(), "demo", "新的密码abc"),
                 expiryAnswer(today.addYears(1)));
        QCOMPARE(httpPost(port, Scripts + "datecheckkvt802_en.php",
                          formBody({{"UserID", "demo"}, {"Upassword", "demo123"}}))
                     .body,
                 "error");
        QVERIFY(httpGet(port, listTarget("demo", "demo123")).body.isEmpty());
        QVERIFY(!httpGet(port, listTarget("demo", "新的密码abc")).body.isEmpty());
        const auto ipcheck = [&](const QByteArray& password) {
            return httpPost(port, Scripts + "ipcheckkvt802.php",
                            formBody({{"serverip", "127.0.0.33"},
                                      {"username", "demo"},
                                      {"Upassword", password},
                                      {"checkcode", checkcodeOf("demo", password.toStdString())}}))
                .body;
        };
        QCOMPARE(ipcheck("demo123"), "error");
        QCOMPARE(ipcheck("新的密码abc"), "e7a2d91b0k6p3f4a95d0c81b2ef6a90d");
        // The old password cannot change it back.
        QCOMPARE(httpPost(port, ChangePassword,
                          formBody(passwordChangeForm("demo", "demo123", "demo123", "demo123")))
                     .body,
                 "1");
    }

    void racingPasswordChanges() {
        InProcessServer server;
        QList<QByteArray> bodies;
        for (int i = 0; i < 8; ++i) {
            const QByteArray fresh = "fresh" + QByteArray::number(i) + "x";
            bodies << formBody(passwordChangeForm("demo", "demo123", fresh, fresh));
        }
        const QList<RawAnswer> answers =
            postAtOnce({server.mainPort(), server.fallbackPort()}, ChangePassword, bodies);
        int changed = 0;
        QByteArray winner;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QVERIFY2(answers[i].body == "ok" || answers[i].body == "1",
                     answers[i].body.constData());
            if (answers[i].body == "ok") {
                ++changed;
                winner = "fresh" + QByteArray::number(i) + "x";
            }
        }
        QCOMPARE(changed, 1);
        QCOMPARE(usercheck(server.mainPort(), "demo", winner), expiryAnswer(today.addYears(1)));
    }

    // What every account script answers to a request it cannot read: its failure token with
    // status 200, or 405 with the token for a GET; never a server error, never a crash.
    void malformedRequests_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("request"); // "%1" stands for the target
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray post = "POST %1 HTTP/1.1\r\nConnection: close\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: ";
        QByteArray binary;
        for (int i = 0; i < 2048; ++i)
            binary += char((i * 7919 + 13) & 0xff);
        const QByteArray huge = "UserID=" + QByteArray(20000, 'a') + "&Upassword=x";
        const QByteArray multipart =
            "--b\r\nContent-Disposition: form-data; name=\"UserID\"\r\n\r\ndemo\r\n--b--\r\n";
        for (const char* name :
             {"user_self_new_savekvt802.php", "reckon_new_savekvt802.php", "mypass_savekvt802.php",
              "datecheckkvt802.php", "datecheckkvt802_tw.php", "statuscheckkvt802.php"}) {
            const QByteArray script = Scripts + name;
            const QByteArray tag = QByteArray(name).split('.').first() + ": ";
            QTest::newRow(tag + "empty body") << script << post + "0\r\n\r\n"
                                              << 200 << QByteArray("error");
            QTest::newRow(tag + "binary")
                << script << post + QByteArray::number(binary.size()) + "\r\n\r\n" + binary << 200
                << QByteArray("error");
            QTest::newRow(tag + "over-long form past 8 KiB")
                << script << post + QByteArray::number(huge.size()) + "\r\n\r\n" + huge << 200
                << QByteArray("error");
            QTest::newRow(tag + "multipart")
                << script
                << "POST %1 HTTP/1.1\r\nConnection: close\r\nContent-Type: multipart/form-data; "
                   "boundary=b\r\nContent-Length: " +
                       QByteArray::number(multipart.size()) + "\r\n\r\n" + multipart
                << 200 << QByteArray("error");
            QTest::newRow(tag + "PUT")
                << script
                << QByteArray("PUT %1 HTTP/1.1\r\nConnection: close\r\nContent-Length: 11\r\n\r\n"
                              "UserID=demo")
                << 405 << QByteArray("error");
            QTest::newRow(tag + "DELETE")
                << script << QByteArray("DELETE %1 HTTP/1.1\r\nConnection: close\r\n\r\n") << 405
                << QByteArray("error");
            const bool readOnly = QByteArray(name).startsWith("datecheck");
            QTest::newRow(tag + "GET")
                << script << QByteArray("GET %1?UserID=demo HTTP/1.1\r\nConnection: close\r\n\r\n")
                << (readOnly ? 200 : 405) << QByteArray("error");
        }
    }
    void malformedRequests() {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        InProcessServer server;
        const RawAnswer reply =
            kvt::test::rawHttp(server.mainPort(), QByteArray(request).replace("%1", script));
        QVERIFY(reply.ok);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Content-Type"), "text/plain; charset=utf-8");
        QCOMPARE(reply.body, answer);
        QCOMPARE(usercheck(server.mainPort(), "demo", "demo123"), expiryAnswer(today.addYears(1)));
    }
};

QTEST_GUILESS_MAIN(TestServerSelfService)
#include "tst_server_self_service.moc"
