// The three account dialogs without their widgets: each dialog's checks in order (message and
// focus, nothing sent), the fields of each post, the address chosen at every submit, and the
// answer tables against the reference backend on loopback.
#include "backend/account_dialog_engine.h"
#include "backend/account_dialog_texts.h"
#include "backend/endpoints.h"
#include "backend/password_change_engine.h"
#include "backend/registration_engine.h"
#include "backend/session_state.h"
#include "backend/top_up_engine.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "process_state.h"
#include "recording_http_server.h"
#include "reference_server.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kvt;
using namespace kvt::test;

namespace {

// One dialog's engine with its boxes set by name, as its window would set them.
struct Dialog {
    std::unique_ptr<AccountDialogEngine> engine;

    explicit Dialog(const QString& kind) {
        if (kind == QLatin1String("registration"))
            engine = std::make_unique<RegistrationEngine>();
        else if (kind == QLatin1String("top-up"))
            engine = std::make_unique<TopUpEngine>();
        else
            engine = std::make_unique<PasswordChangeEngine>();
    }

    QString* box(const QString& name) const {
        if (auto* r = qobject_cast<RegistrationEngine*>(engine.get())) {
            QString* boxes[] = {&r->UserID,    &r->Upassword,   &r->Upassword2,
                                &r->User_True, &r->User_Mobile, &r->Email_Address,
                                &r->User_QQ,   &r->User_Address};
            const char* names[] = {"UserID",      "Upassword",     "Upassword2", "User_True",
                                   "User_Mobile", "Email_Address", "User_QQ",    "User_Address"};
            for (int i = 0; i < 8; ++i)
                if (name == QLatin1String(names[i]))
                    return boxes[i];
        } else if (auto* t = qobject_cast<TopUpEngine*>(engine.get())) {
            QString* boxes[] = {&t->UserID, &t->Upassword, &t->mycardid, &t->mycardpass};
            const char* names[] = {"UserID", "Upassword", "mycardid", "mycardpass"};
            for (int i = 0; i < 4; ++i)
                if (name == QLatin1String(names[i]))
                    return boxes[i];
        } else if (auto* p = qobject_cast<PasswordChangeEngine*>(engine.get())) {
            QString* boxes[] = {&p->UserID, &p->Upassword, &p->Upassword1, &p->Upassword2};
            const char* names[] = {"UserID", "Upassword", "Upassword1", "Upassword2"};
            for (int i = 0; i < 4; ++i)
                if (name == QLatin1String(names[i]))
                    return boxes[i];
        }
        return nullptr;
    }

    // "name=value" texts; the value is everything after the first "=".
    void set(const QStringList& boxes) const {
        for (const QString& entry : boxes) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            QString* target = box(entry.left(equals));
            QVERIFY2(target, qPrintable(entry));
            *target = entry.mid(equals + 1);
        }
    }
};

const QString kCard17 = QStringLiteral("KVT00000000000000");
const QString kCard18 = QStringLiteral("KVT000000000000001");
const QString kCardPass11 = QStringLiteral("cardpass000");
const QString kCardPass12 = QStringLiteral("cardpass0001");

QStringList validRegistration() {
    return {QStringLiteral("UserID=alice"), QStringLiteral("Upassword=secret1"),
            QStringLiteral("Upassword2=secret1"), QStringLiteral("User_Mobile=13800000000")};
}

QStringList validTopUp() {
    return {QStringLiteral("UserID=demo"), QStringLiteral("Upassword=demo123"),
            QStringLiteral("mycardid=") + kCard18, QStringLiteral("mycardpass=") + kCardPass12};
}

QStringList validPasswordChange() {
    return {QStringLiteral("UserID=demo"), QStringLiteral("Upassword=demo123"),
            QStringLiteral("Upassword1=newpass1"), QStringLiteral("Upassword2=newpass1")};
}

QStringList with(QStringList boxes, const QStringList& changes) {
    for (const QString& change : changes) {
        const QString name = change.left(change.indexOf(QLatin1Char('=')) + 1);
        bool replaced = false;
        for (QString& box : boxes) {
            if (box.startsWith(name)) {
                box = change;
                replaced = true;
            }
        }
        if (!replaced)
            boxes.append(change);
    }
    return boxes;
}

} // namespace

class TestAccountDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshProcess> fresh;

    RecordingPrompts& prompts() { return fresh->prompts; }

private Q_SLOTS:
    void init() { fresh = std::make_unique<FreshProcess>(); }
    void cleanup() { fresh.reset(); }

    void trimming_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces") << " a b  "
                                << "a b";
        QTest::newRow("tabs and line ends") << "\t\r\na\r\n"
                                            << "a";
        QTest::newRow("other control characters") << QStringLiteral("\x01\x1f"
                                                                    "a\x7f")
                                                  << "a";
        QTest::newRow("full-width space stays")
            << QStringLiteral("\u3000a\u3000") << QStringLiteral("\u3000a\u3000");
        QTest::newRow("only spaces") << "   "
                                     << "";
    }
    void trimming() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimmedField(text), trimmed);
    }

    // Each row: the dialog, its boxes, and either the message and focus of the check that
    // fails (nothing is sent) or, with an empty message, the body of the post it sends.
    void checks_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QByteArray>("body");

        const QString nameEmpty = QStringLiteral("用户名不能为空");
        const QString nameChars = QStringLiteral("用户名只能为字母和数字或两者的组合");
        for (const QString& dialog : {QStringLiteral("registration"), QStringLiteral("top-up"),
                                      QStringLiteral("password")}) {
            const QStringList valid = dialog == QLatin1String("registration") ? validRegistration()
                                      : dialog == QLatin1String("top-up")     ? validTopUp()
                                                                          : validPasswordChange();
            const auto row = [&](const char* name) {
                return &QTest::addRow("%s: %s", qPrintable(dialog), name);
            };
            *row("empty user name") << dialog << with(valid, {QStringLiteral("UserID=")})
                                    << nameEmpty << "UserID" << QByteArray();
            *row("user name of spaces") << dialog << with(valid, {QStringLiteral("UserID=   ")})
                                        << nameEmpty << "UserID" << QByteArray();
            *row("hyphen") << dialog << with(valid, {QStringLiteral("UserID=ab-c")}) << nameChars
                           << "UserID" << QByteArray();
            *row("underscore") << dialog << with(valid, {QStringLiteral("UserID=ab_c")})
                               << nameChars << "UserID" << QByteArray();
            *row("space inside") << dialog << with(valid, {QStringLiteral("UserID=ab c")})
                                 << nameChars << "UserID" << QByteArray();
            *row("Chinese character") << dialog << with(valid, {QStringLiteral("UserID=用户1")})
                                      << nameChars << "UserID" << QByteArray();
            *row("full-width letter") << dialog << with(valid, {QStringLiteral("UserID=ａbc")})
                                      << nameChars << "UserID" << QByteArray();
        }

        // Registration.
        const QByteArray noContacts = "&User_True=&User_Mobile=&Email_Address=&User_QQ=";
        QTest::newRow("registration: surrounding spaces trimmed away")
            << "registration" << with(validRegistration(), {QStringLiteral("UserID=  alice01 ")})
            << ""
            << ""
            << QByteArray("UserID=alice01&Upassword=secret1&Upassword2=secret1&User_True="
                          "&User_Mobile=13800000000&Email_Address=&User_QQ=&User_Address=");
        QTest::newRow("registration: empty password is too short")
            << "registration"
            << with(validRegistration(),
                    {QStringLiteral("Upassword="), QStringLiteral("Upassword2=")})
            << "密码至少6位"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: 5 characters")
            << "registration" << with(validRegistration(), {QStringLiteral("Upassword=12345")})
            << "密码至少6位"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: 5 characters within spaces")
            << "registration"
            << with(validRegistration(),
                    {QStringLiteral("Upassword=  12345  "), QStringLiteral("Upassword2=  12345  ")})
            << "密码至少6位"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: repetition empty")
            << "registration" << with(validRegistration(), {QStringLiteral("Upassword2=")})
            << "确认密码不能为空"
            << "Upassword2" << QByteArray();
        QTest::newRow("registration: repetition of spaces")
            << "registration" << with(validRegistration(), {QStringLiteral("Upassword2=   ")})
            << "确认密码不能为空"
            << "Upassword2" << QByteArray();
        QTest::newRow("registration: leading space in one password only")
            << "registration" << with(validRegistration(), {QStringLiteral("Upassword= secret1")})
            << "输入的二次密码不一致"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: passwords differ")
            << "registration" << with(validRegistration(), {QStringLiteral("Upassword2=secret2")})
            << "输入的二次密码不一致"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: no contact")
            << "registration" << with(validRegistration(), {QStringLiteral("User_Mobile=")})
            << "联系信息至少要填写一项"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: contacts of spaces only")
            << "registration"
            << with(validRegistration(),
                    {QStringLiteral("User_Mobile= "), QStringLiteral("Email_Address=\t"),
                     QStringLiteral("User_QQ=  "), QStringLiteral("User_Address= ")})
            << "联系信息至少要填写一项"
            << "Upassword" << QByteArray();
        QTest::newRow("registration: only the address, passwords within the same spaces")
            << "registration"
            << with(validRegistration(),
                    {QStringLiteral("Upassword= p@ss word "),
                     QStringLiteral("Upassword2= p@ss word "), QStringLiteral("User_Mobile="),
                     QStringLiteral("User_Address= 北京路 1号 ")})
            << ""
            << ""
            << QByteArray("UserID=alice&Upassword=p%40ss+word&Upassword2=p%40ss+word") +
                   noContacts + "&User_Address=%E5%8C%97%E4%BA%AC%E8%B7%AF+1%E5%8F%B7";

        // Top-up.
        QTest::newRow("top-up: password empty")
            << "top-up" << with(validTopUp(), {QStringLiteral("Upassword=")}) << "密码不能为空"
            << "Upassword" << QByteArray();
        QTest::newRow("top-up: password of spaces")
            << "top-up" << with(validTopUp(), {QStringLiteral("Upassword=  ")}) << "密码不能为空"
            << "Upassword" << QByteArray();
        QTest::newRow("top-up: card number empty")
            << "top-up" << with(validTopUp(), {QStringLiteral("mycardid=")}) << "充值卡号不能为空"
            << "mycardid" << QByteArray();
        QTest::newRow("top-up: card number of 17")
            << "top-up" << with(validTopUp(), {QStringLiteral("mycardid=") + kCard17})
            << "充值卡号格式不对"
            << "mycardid" << QByteArray();
        QTest::newRow("top-up: card number of 17 within spaces")
            << "top-up"
            << with(validTopUp(), {QStringLiteral("mycardid=  ") + kCard17 + QStringLiteral(" ")})
            << "充值卡号格式不对"
            << "mycardid" << QByteArray();
        QTest::newRow("top-up: card password empty")
            << "top-up" << with(validTopUp(), {QStringLiteral("mycardpass=")})
            << "充值卡密码不能为空"
            << "mycardpass" << QByteArray();
        QTest::newRow("top-up: card password of 11")
            << "top-up" << with(validTopUp(), {QStringLiteral("mycardpass=") + kCardPass11})
            << "充值卡密码格式不对"
            << "mycardpass" << QByteArray();
        QTest::newRow("top-up: card of 18, card password of 12, trimmed")
            << "top-up"
            << with(validTopUp(),
                    {QStringLiteral("mycardid= ") + kCard18,
                     QStringLiteral("mycardpass=") + kCardPass12 + QStringLiteral("\t")})
            << ""
            << ""
            << QByteArray("UserID=demo&Upassword=demo123&mycardid=KVT000000000000001"
                          "&mycardpass=cardpass0001");
        QTest::newRow("top-up: any characters of the right length")
            << "top-up"
            << with(validTopUp(), {QStringLiteral("mycardid=卡号卡号卡号卡号卡号卡号卡号卡号卡号"),
                                   QStringLiteral("mycardpass=&&&&&&&&&&&&")})
            << ""
            << ""
            << QByteArray("UserID=demo&Upassword=demo123&mycardid=") +
                   QByteArray("%E5%8D%A1%E5%8F%B7").repeated(9) +
                   "&mycardpass=" + QByteArray("%26").repeated(12);

        // Password change.
        QTest::newRow("password: old password empty")
            << "password" << with(validPasswordChange(), {QStringLiteral("Upassword=")})
            << "旧密码不能为空"
            << "Upassword" << QByteArray();
        QTest::newRow("password: new password empty")
            << "password"
            << with(validPasswordChange(),
                    {QStringLiteral("Upassword1="), QStringLiteral("Upassword2=")})
            << "新密码至少6位"
            << "Upassword1" << QByteArray();
        QTest::newRow("password: new password of 5")
            << "password"
            << with(validPasswordChange(),
                    {QStringLiteral("Upassword1=12345"), QStringLiteral("Upassword2=12345")})
            << "新密码至少6位"
            << "Upassword1" << QByteArray();
        QTest::newRow("password: repetition empty")
            << "password" << with(validPasswordChange(), {QStringLiteral("Upassword2=")})
            << "确认密码不能为空"
            << "Upassword2" << QByteArray();
        QTest::newRow("password: leading space in one new password only")
            << "password" << with(validPasswordChange(), {QStringLiteral("Upassword2= newpass1")})
            << "输入的二次密码不一致"
            << "Upassword1" << QByteArray();
        QTest::newRow("password: all trimmed when sent")
            << "password"
            << with(validPasswordChange(),
                    {QStringLiteral("UserID= demo "), QStringLiteral("Upassword= demo123"),
                     QStringLiteral("Upassword1= newpass1 "),
                     QStringLiteral("Upassword2= newpass1 ")})
            << ""
            << ""
            << QByteArray("UserID=demo&Upassword=demo123&Upassword1=newpass1&Upassword2=newpass1");
    }
    void checks() {
        QFETCH(QString, dialog);
        QFETCH(QStringList, boxes);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QByteArray, body);
        RecordingHttpServer accountHost;
        accountHost.setDefaultAnswer(CannedAnswer::text("ok"));
        endpoints().accountHost = accountHost.hostPort();
        UiLanguage = 1;

        Dialog d(dialog);
        d.set(boxes);
        QSignalSpy closed(d.engine.get(), &AccountDialogEngine::closeRequested);
        d.engine->sButton1Click();

        if (!message.isEmpty()) {
            QCOMPARE(prompts().messages.size(), 1);
            QCOMPARE(prompts().messages.first().text, message);
            QCOMPARE(prompts().messages.first().icon, UserPrompts::Icon::Warning);
            QCOMPARE(prompts().focused, QStringList{focus});
            QCOMPARE(accountHost.requestCount(), 0);
            QCOMPARE(closed.count(), 0);
            return;
        }
        QCOMPARE(accountHost.requestCount(), 1);
        const RecordedRequest request = accountHost.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, body);
        QVERIFY(prompts().focused.isEmpty());
        QCOMPARE(closed.count(), 1);
    }

    // The address is chosen at every submit: the account host while the login has built no
    // address, the login's address once it has.
    void addressBeforeAndAfterLogin_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("registration")
            << "registration" << QByteArray("/sysadmin/useradmin/user_self_new_savekvt802.php");
        QTest::newRow("top-up") << "top-up"
                                << QByteArray("/sysadmin/useradmin/reckon_new_savekvt802.php");
        QTest::newRow("password") << "password"
                                  << QByteArray("/sysadmin/useradmin/mypass_savekvt802.php");
    }
    void addressBeforeAndAfterLogin() {
        QFETCH(QString, dialog);
        QFETCH(QByteArray, path);
        RecordingHttpServer accountHost;
        RecordingHttpServer backend;
        accountHost.setDefaultAnswer(CannedAnswer::text("1"));
        backend.setDefaultAnswer(CannedAnswer::text("1"));
        endpoints().accountHost = accountHost.hostPort();
        UiLanguage = 2; // no language variants: the same script in every language

        Dialog d(dialog);
        d.set(dialog == QLatin1String("registration") ? validRegistration()
              : dialog == QLatin1String("top-up")     ? validTopUp()
                                                      : validPasswordChange());
        d.engine->sButton1Click();
        QCOMPARE(accountHost.requestCount(), 1);
        QCOMPARE(accountHost.lastRequest().path, path);

        // As the login builds them from its backend host.
        const QString scripts =
            QStringLiteral("http://") + backend.hostPort() + QStringLiteral("/sysadmin/useradmin/");
        Session().RegisterUrl = scripts + QStringLiteral("user_self_new_savekvt802.php");
        Session().TopUpUrl = scripts + QStringLiteral("reckon_new_savekvt802.php");
        Session().PasswordUrl = scripts + QStringLiteral("mypass_savekvt802.php");
        d.engine->sButton1Click();
        QCOMPARE(accountHost.requestCount(), 1);
        QCOMPARE(backend.requestCount(), 1);
        QCOMPARE(backend.lastRequest().path, path);
        QCOMPARE(prompts().messages.size(), 2);
    }

    // Only the exact token is success: any other answer, also "OK", takes the last row and the
    // dialog stays open.
    void onlyTheExactTokenIsSuccess_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        for (const QString& dialog : {QStringLiteral("registration"), QStringLiteral("top-up"),
                                      QStringLiteral("password")}) {
            const QString failed = dialog == QLatin1String("registration")
                                       ? QStringLiteral("Registration failed, please try again")
                                   : dialog == QLatin1String("top-up")
                                       ? QStringLiteral("Recharge failed, please try again later")
                                       : QStringLiteral("update failed, please try again later");
            const QString success =
                dialog == QLatin1String("registration") ? QStringLiteral("Successfully registered")
                : dialog == QLatin1String("top-up")     ? QStringLiteral("Successfully recharged")
                                                        : QStringLiteral("Successfully updated");
            const QByteArrayList others = {"OK", "Ok", " ok", "ok\r\n", "ok ", "error", "4", ""};
            QTest::addRow("%s: ok", qPrintable(dialog))
                << dialog << QByteArray("ok") << success << true;
            for (const QByteArray& answer : others)
                QTest::addRow("%s: \"%s\"", qPrintable(dialog), answer.constData())
                    << dialog << answer << failed << false;
        }
    }
    void onlyTheExactTokenIsSuccess() {
        QFETCH(QString, dialog);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        RecordingHttpServer accountHost;
        accountHost.setDefaultAnswer(CannedAnswer::text(answer));
        endpoints().accountHost = accountHost.hostPort();
        UiLanguage = 2;
        Dialog d(dialog);
        d.set(dialog == QLatin1String("registration") ? validRegistration()
              : dialog == QLatin1String("top-up")     ? validTopUp()
                                                      : validPasswordChange());
        QSignalSpy closed(d.engine.get(), &AccountDialogEngine::closeRequested);
        d.engine->sButton1Click();
        QCOMPARE(d.engine->lastAnswer(), QString::fromUtf8(answer));
        QCOMPARE(prompts().messages.size(), 1);
        QCOMPARE(prompts().messages.first().text, message);
        QCOMPARE(prompts().messages.first().icon, UserPrompts::Icon::Warning);
        QCOMPARE(closed.count(), closes ? 1 : 0);
    }

    // A post that fails (refused, HTTP error, no answer within 2000 ms) gives the last row.
    void failedPostGivesTheLastRow_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("refused") << "refused";
        QTest::newRow("HTTP 500") << "500";
        QTest::newRow("no answer within the read timeout") << "slow";
    }
    void failedPostGivesTheLastRow() {
        QFETCH(QString, failure);
        RefusingPort refusing;
        RecordingHttpServer server;
        if (failure == QLatin1String("refused")) {
            endpoints().accountHost = refusing.hostPort();
        } else {
            server.setDefaultAnswer(failure == QLatin1String("500")
                                        ? CannedAnswer::error(500)
                                        : CannedAnswer::delayed(4000, "ok"));
            endpoints().accountHost = server.hostPort();
        }
        UiLanguage = 1;
        Dialog d(QStringLiteral("top-up"));
        d.set(validTopUp());
        QSignalSpy closed(d.engine.get(), &AccountDialogEngine::closeRequested);
        d.engine->sButton1Click();
        QCOMPARE(d.engine->lastAnswer(), QString());
        QCOMPARE(prompts().messages.size(), 1);
        QCOMPARE(prompts().messages.first().text, QStringLiteral("充值失败，请稍后再试"));
        QCOMPARE(closed.count(), 0);
    }

    // The answer tables of the reference backend: every token each dialog knows.
    void registrationAnswers() {
        InProcessServer backend;
        endpoints().accountHost = backend.mainHost();
        UiLanguage = 1;
        RegistrationEngine engine;
        QSignalSpy closed(&engine, &AccountDialogEngine::closeRequested);
        engine.UserID = QStringLiteral("newuser7");
        engine.Upassword = engine.Upassword2 = QStringLiteral("newpass7");
        engine.Email_Address = QStringLiteral("new@example.net");
        engine.sButton1Click();
        QCOMPARE(engine.lastAnswer(), QStringLiteral("ok"));
        QCOMPARE(prompts().messages.last().text, QStringLiteral("注册成功"));
        QCOMPARE(closed.count(), 1);
        QVERIFY(backend.store().findAccount("newuser7").has_value());

        // Taken, also in another letter case.
        for (const QString& name : {QStringLiteral("newuser7"), QStringLiteral("DEMO")}) {
            engine.UserID = name;
            engine.sButton1Click();
            QCOMPARE(engine.lastAnswer(), QStringLiteral("2"));
            QCOMPARE(prompts().messages.last().text,
                     QStringLiteral("用户名已经存在，请重新输入用户名"));
        }
        QCOMPARE(closed.count(), 1);
    }

    void registrationSwitchedOff() {
        server::ServerConfig config;
        config.registrationOpen = false;
        InProcessServer backend(config);
        endpoints().accountHost = backend.mainHost();
        UiLanguage = 3;
        RegistrationEngine engine;
        QSignalSpy closed(&engine, &AccountDialogEngine::closeRequested);
        engine.UserID = QStringLiteral("newuser8");
        engine.Upassword = engine.Upassword2 = QStringLiteral("newpass8");
        engine.User_QQ = QStringLiteral("12345");
        engine.sButton1Click();
        QCOMPARE(engine.lastAnswer(), QStringLiteral("1"));
        QCOMPARE(prompts().messages.last().text,
                 ToTraditional(QStringLiteral("已经停止注册功能，请联系客服")));
        QCOMPARE(closed.count(), 0);
        QVERIFY(!backend.store().findAccount("newuser8").has_value());
    }

    void topUpAnswers_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cardPassword");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong account password")
            << "wrong123"
            << "KVT000000000000003"
            << "cardpass0003"
            << "1"
            << "The user name or password is incorrect, please check and try again";
        QTest::newRow("unknown card")
            << "demo123"
            << "KVT000000000000099"
            << "cardpass0003"
            << "2"
            << "The card number or password is incorrect, please check and try again";
        QTest::newRow("wrong card password")
            << "demo123"
            << "KVT000000000000003"
            << "cardpass9999"
            << "2"
            << "The card number or password is incorrect, please check and try again";
        QTest::newRow("card past its last day")
            << "demo123"
            << "KVT000000000000002"
            << "cardpass0002"
            << "3"
            << "This card has expired, please check and try again";
        QTest::newRow("demo card") << "demo123"
                                   << "KVT000000000000003"
                                   << "cardpass0003"
                                   << "ok"
                                   << "Successfully recharged";
    }
    void topUpAnswers() {
        QFETCH(QString, password);
        QFETCH(QString, card);
        QFETCH(QString, cardPassword);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        InProcessServer backend;
        endpoints().accountHost = backend.mainHost();
        UiLanguage = 2;
        const QDate before = backend.store().findAccount("demo")->expiresOn;
        TopUpEngine engine;
        QSignalSpy closed(&engine, &AccountDialogEngine::closeRequested);
        engine.UserID = QStringLiteral("demo");
        engine.Upassword = password;
        engine.mycardid = card;
        engine.mycardpass = cardPassword;
        engine.sButton1Click();
        QCOMPARE(engine.lastAnswer(), answer);
        QCOMPARE(prompts().messages.last().text, message);
        const bool success = answer == QLatin1String("ok");
        QCOMPARE(closed.count(), success ? 1 : 0);
        QCOMPARE(backend.store().findAccount("demo")->expiresOn,
                 success ? before.addDays(30) : before);
        if (!success)
            return;
        // A card is used once.
        engine.sButton1Click();
        QCOMPARE(engine.lastAnswer(), QStringLiteral("2"));
        QCOMPARE(closed.count(), 1);
    }

    void passwordChangeAnswers() {
        InProcessServer backend;
        endpoints().accountHost = backend.mainHost();
        UiLanguage = 1;
        PasswordChangeEngine engine;
        QSignalSpy closed(&engine, &AccountDialogEngine::closeRequested);
        engine.UserID = QStringLiteral("shared");
        engine.Upassword = QStringLiteral("wrong123");
        engine.Upassword1 = engine.Upassword2 = QStringLiteral("changed1");
        engine.sButton1Click();
        QCOMPARE(engine.lastAnswer(), QStringLiteral("1"));
        QCOMPARE(prompts().messages.last().text, QStringLiteral("用户名或密码不对，请核对后再试"));
        QCOMPARE(closed.count(), 0);

        engine.Upassword = QStringLiteral("shared123");
        engine.sButton1Click();
        QCOMPARE(engine.lastAnswer(), QStringLiteral("ok"));
        QCOMPARE(prompts().messages.last().text, QStringLiteral("修改成功"));
        QCOMPARE(closed.count(), 1);
        // The session is not touched by a change.
        QVERIFY(Session().LoginPassword.isEmpty());
    }

    // Messages follow the language of the moment; traditional is the simplified text converted.
    void messagesFollowTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("simplified") << 1 << QStringLiteral("用户名只能为字母和数字或两者的组合");
        QTest::newRow("English")
            << 2
            << QStringLiteral(
                   "User name can only be letters and numbers or a combination of the two");
        QTest::newRow("traditional")
            << 3 << ToTraditional(QStringLiteral("用户名只能为字母和数字或两者的组合"));
        QTest::newRow("none applied yet")
            << 0 << QStringLiteral("用户名只能为字母和数字或两者的组合");
    }
    void messagesFollowTheLanguage() {
        QFETCH(int, language);
        QFETCH(QString, message);
        UiLanguage = language;
        RegistrationEngine engine;
        engine.UserID = QStringLiteral("a-b");
        engine.sButton1Click();
        QCOMPARE(prompts().messages.size(), 1);
        QCOMPARE(prompts().messages.first().text, message);
        if (language == 3)
            QVERIFY(message != QStringLiteral("用户名只能为字母和数字或两者的组合"));
    }
};

QTEST_GUILESS_MAIN(TestAccountDialogs)
#include "tst_account_dialogs.moc"
