// Account self-service as a new user meets it, offscreen with the real windows, the widget
// prompts and the reference backend in this process: registration from the login window, a
// login with the new account, a top-up with a demo card and a password change from the main
// window's account menu, then a new start that logs in with the new password only. Also the
// engines alone: a registration followed by a login, a top-up and a password change after one.
#include "app/client_engines.h"
#include "app/ui/client_startup.h"
#include "app/ui/main_window.h"
#include "backend/endpoints.h"
#include "backend/failover.h"
#include "backend/http_exchange.h"
#include "backend/login_engine.h"
#include "backend/password_change_engine.h"
#include "backend/registration_engine.h"
#include "backend/session_state.h"
#include "backend/top_up_engine.h"
#include "backend/ui/login_window.h"
#include "backend/ui/notice_board.h"
#include "backend/ui/password_dialog.h"
#include "backend/ui/registration_dialog.h"
#include "backend/ui/top_up_dialog.h"
#include "client_start.h"
#include "common/page_loader.h"
#include "common/ui_language.h"
#include "process_state.h"
#include "recording_http_server.h"
#include "reference_server.h"
#include "temp_settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kvt;
using namespace kvt::test;
using namespace kvt::ui;

namespace {

// Answers every message box that opens inside a modal loop (OK) and records its text; hands
// each account dialog, once, to the step given for its class. A step runs from the dialog's
// own event loop, so the boxes it causes are answered too.
class DialogDriver : public QObject {
public:
    DialogDriver() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &DialogDriver::poll);
        timer_.start();
    }

    QStringList boxes;
    QStringList boxTitles;
    QMap<QString, std::function<void(QDialog*)>> steps; // by object name: "TForm2", ...
    QStringList dialogsSeen;

private:
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes.append(box->text());
                boxTitles.append(box->windowTitle());
                box->button(QMessageBox::Ok)->click();
                return;
            }
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !steps.contains(dialog->objectName()) || handled_.contains(dialog))
                continue;
            handled_.append(dialog);
            dialogsSeen.append(dialog->objectName());
            const std::function<void(QDialog*)> step = steps.value(dialog->objectName());
            QPointer<QDialog> target(dialog);
            QTimer::singleShot(0, dialog, [step, target] {
                if (target)
                    step(target);
            });
            return;
        }
    }

    QTimer timer_;
    QList<QPointer<QDialog>> handled_;
};

} // namespace

class TestAccountSelfService : public QObject {
    Q_OBJECT

    std::unique_ptr<InProcessServer> backend;
    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<DialogDriver> driver;
    std::unique_ptr<ClientStartup> startup;

    void pointEndpointsAtBackend() {
        endpoints() = Endpoints::defaults();
        PointEndpointsAt(*backend);
        endpoints().accountHost = backend->mainHost();
    }

    // One program start; `atLogin` acts on the login window once its modal loop runs.
    bool startClient(const std::function<void(Tfrmlogin*)>& atLogin) {
        startup.reset();
        ResetProcessState();
        pointEndpointsAtBackend();
        startup = std::make_unique<ClientStartup>();
        startup->endProcess = [](int) {
        };
        ActAtLoginWindow(*startup, this, atLogin);
        return startup->start();
    }

    // A login with the engine alone; true when it succeeded.
    static bool engineLogin(ClientEngines& engines, const QString& user, const QString& password) {
        const std::unique_ptr<LoginEngine> engine = engines.makeLoginEngine();
        bool signedIn = false;
        QObject::connect(engine.get(), &LoginEngine::signedIn, [&] { signedIn = true; });
        engine->edt_user = user;
        engine->edt_pass = password;
        engine->btn_loginClick();
        return signedIn;
    }

    static QString expiryOf(InProcessServer& server, const char* user) {
        return server.store().findAccount(user)->expiresOn.toString(Qt::ISODate);
    }

private Q_SLOTS:
    void init() {
        ResetProcessState();
        backend = std::make_unique<InProcessServer>();
        pointEndpointsAtBackend();
        settings = std::make_unique<TempSettings>();
        driver = std::make_unique<DialogDriver>();
    }
    void cleanup() {
        startup.reset();
        driver.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TForm5*>(w))
                delete w;
        PageLoader::shared().network()->clearConnectionCache();
        backend.reset();
        settings.reset();
        ResetProcessState();
    }

    void newUserThroughTheWindows() {
        // Registration from the login window, before any login: the account host.
        driver->steps.insert(QStringLiteral("TForm2"), [](QDialog* d) {
            auto* dialog = static_cast<TForm2*>(d);
            QVERIFY(dialog->UserID()->text().isEmpty());
            TypeInto(dialog->UserID(), QStringLiteral("newuser1"));
            TypeInto(dialog->Upassword(), QStringLiteral("first123"));
            TypeInto(dialog->Upassword2(), QStringLiteral("first123"));
            TypeInto(dialog->Email_Address(), QStringLiteral("new@example.net"));
            QTest::mouseClick(dialog->sButton1(), Qt::LeftButton);
        });
        const bool started = startClient([this](Tfrmlogin* l) {
            QTest::mouseClick(l->sButton1(), Qt::LeftButton);
            QCOMPARE(driver->dialogsSeen, QStringList{QStringLiteral("TForm2")});
            QCOMPARE(driver->boxes, QStringList{QStringLiteral("注册成功")});
            QVERIFY(l->isVisible());
            LogIn(l, QStringLiteral("newuser1"), QStringLiteral("first123"));
        });
        QVERIFY(started);
        QCOMPARE(Session().LoginSucceeded, 1);
        QCOMPARE(Session().LoginUser, QStringLiteral("newuser1"));
        QCOMPARE(driver->boxTitles.value(0), QStringLiteral("Varnok动态加速器 v8.0.2"));
        // The start-up's own instances exist and are never shown.
        QVERIFY(startup->hiddenRegistrationDialog());
        QVERIFY(startup->hiddenTopUpDialog());
        QVERIFY(startup->hiddenPasswordDialog());
        QVERIFY(!startup->hiddenRegistrationDialog()->isVisible());
        QVERIFY(!startup->hiddenTopUpDialog()->isVisible());
        QVERIFY(!startup->hiddenPasswordDialog()->isVisible());

        Tfrmmain* main = startup->mainWindow();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));

        // Top-up from the account menu: the dialog is held in frmunit3 while it runs.
        const QString before = expiryOf(*backend, "newuser1");
        QPointer<TForm3> topUp;
        driver->steps.insert(QStringLiteral("TForm3"), [&](QDialog* d) {
            topUp = static_cast<TForm3*>(d);
            QCOMPARE(main->frmunit3(), topUp.data());
            QVERIFY(topUp != startup->hiddenTopUpDialog());
            TypeInto(topUp->UserID(), QStringLiteral("newuser1"));
            TypeInto(topUp->Upassword(), QStringLiteral("first123"));
            // A card number one short first: refused before anything is sent.
            TypeInto(topUp->mycardid(), QStringLiteral("KVT00000000000000"));
            TypeInto(topUp->mycardpass(), QStringLiteral("cardpass0004"));
            QTest::mouseClick(topUp->sButton1(), Qt::LeftButton);
            QVERIFY(topUp->isVisible());
            QCOMPARE(topUp->focusWidget(), topUp->mycardid());
            TypeInto(topUp->mycardid(), QStringLiteral("KVT000000000000004"));
            QTest::mouseClick(topUp->sButton1(), Qt::LeftButton);
        });
        driver->boxes.clear();
        main->N3()->trigger();
        QCOMPARE(driver->boxes,
                 (QStringList{QStringLiteral("充值卡号格式不对"), QStringLiteral("充值成功")}));
        QVERIFY(!topUp); // destroyed on close
        QCOMPARE(main->frmunit3(), nullptr);
        QCOMPARE(expiryOf(*backend, "newuser1"),
                 QDate::fromString(before, Qt::ISODate).addDays(90).toString(Qt::ISODate));

        // Password change from the account menu.
        driver->steps.insert(QStringLiteral("TForm4"), [&](QDialog* d) {
            auto* dialog = static_cast<TForm4*>(d);
            QCOMPARE(main->frmunit4(), dialog);
            TypeInto(dialog->UserID(), QStringLiteral("newuser1"));
            TypeInto(dialog->Upassword(), QStringLiteral("first123"));
            TypeInto(dialog->Upassword1(), QStringLiteral("second456"));
            TypeInto(dialog->Upassword2(), QStringLiteral("second456"));
            QTest::mouseClick(dialog->sButton1(), Qt::LeftButton);
        });
        driver->boxes.clear();
        main->N4()->trigger();
        QCOMPARE(driver->boxes, QStringList{QStringLiteral("修改成功")});
        QCOMPARE(main->frmunit4(), nullptr);
        // The running session keeps the password it logged in with.
        QCOMPARE(Session().LoginPassword, QStringLiteral("first123"));

        // The registration dialog of the menu: cancelled, nothing sent.
        driver->steps.insert(QStringLiteral("TForm2"), [&](QDialog* d) {
            QCOMPARE(main->frmunit2(), static_cast<TForm2*>(d));
            static_cast<TForm2*>(d)->sButton2()->click();
        });
        driver->boxes.clear();
        main->N11()->trigger();
        QVERIFY(driver->boxes.isEmpty());
        QCOMPARE(main->frmunit2(), nullptr);

        // A new start: the old password is refused, the new one logs in.
        PageLoader::shared().network()->clearConnectionCache();
        driver->boxes.clear();
        QVERIFY(startClient([](Tfrmlogin* l) {
            LogIn(l, QStringLiteral("newuser1"), QStringLiteral("first123"));
            QVERIFY(l->isVisible());
            LogIn(l, QStringLiteral("newuser1"), QStringLiteral("second456"));
        }));
        QCOMPARE(driver->boxes, QStringList{QStringLiteral("用户名或密码错误")});
        QCOMPARE(Session().LoginUser, QStringLiteral("newuser1"));
        QCOMPARE(Session().LoginPassword, QStringLiteral("second456"));
    }

    // The top-up dialog of the login window, in English.
    void topUpFromTheLoginWindow() {
        driver->steps.insert(QStringLiteral("TForm3"), [](QDialog* d) {
            auto* dialog = static_cast<TForm3*>(d);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Top Up by Pre-paid cards"));
            TypeInto(dialog->UserID(), QStringLiteral("expired"));
            TypeInto(dialog->Upassword(), QStringLiteral("expired123"));
            TypeInto(dialog->mycardid(), QStringLiteral("KVT000000000000005"));
            TypeInto(dialog->mycardpass(), QStringLiteral("cardpass0005"));
            QTest::mouseClick(dialog->sButton1(), Qt::LeftButton);
        });
        QVERIFY(startClient([this](Tfrmlogin* l) {
            // An expired account: refused, then topped up, then it logs in.
            l->lang()->setCurrentIndex(1);
            l->langChange();
            LogIn(l, QStringLiteral("expired"), QStringLiteral("expired123"));
            QTest::mouseClick(l->sButton2(), Qt::LeftButton);
            LogIn(l, QStringLiteral("expired"), QStringLiteral("expired123"));
        }));
        QCOMPARE(
            driver->boxes,
            (QStringList{QStringLiteral("This account has expired, please recharge in time to use"),
                         QStringLiteral("Successfully recharged")}));
        QCOMPARE(driver->boxTitles.value(1), QStringLiteral("KVT Network Client v8.0.2"));
        QCOMPARE(Session().LoginUser, QStringLiteral("expired"));
    }

    // The engines alone, against the backend: registration then login; after a login the
    // dialogs post to the login's backend host, not to the account host.
    void registrationThenLogin() {
        ClientEngines engines;
        engines.mainWindow.exitProcess = [](int) {
        };
        RegistrationEngine registration;
        registration.UserID = QStringLiteral("fresh01");
        registration.Upassword = registration.Upassword2 = QStringLiteral("fresh0123");
        registration.User_Mobile = QStringLiteral("13900000000");
        registration.sButton1Click();
        QCOMPARE(registration.lastAnswer(), QStringLiteral("ok"));
        QVERIFY(engineLogin(engines, QStringLiteral("fresh01"), QStringLiteral("fresh0123")));
        const QString scripts = QStringLiteral("http://") + Session().BackendHost +
                                QStringLiteral("/sysadmin/useradmin/");
        QCOMPARE(Session().RegisterUrl, scripts + QStringLiteral("user_self_new_savekvt802.php"));
        QCOMPARE(Session().TopUpUrl, scripts + QStringLiteral("reckon_new_savekvt802.php"));
        QCOMPARE(Session().PasswordUrl, scripts + QStringLiteral("mypass_savekvt802.php"));

        // From now on the account host is not asked.
        RecordingHttpServer accountHost;
        endpoints().accountHost = accountHost.hostPort();
        const QString before = expiryOf(*backend, "demo");
        TopUpEngine topUp;
        topUp.UserID = QStringLiteral("demo");
        topUp.Upassword = QStringLiteral("demo123");
        topUp.mycardid = QStringLiteral("KVT000000000000001");
        topUp.mycardpass = QStringLiteral("cardpass0001");
        topUp.sButton1Click();
        QCOMPARE(topUp.lastAnswer(), QStringLiteral("ok"));
        QCOMPARE(expiryOf(*backend, "demo"),
                 QDate::fromString(before, Qt::ISODate).addDays(30).toString(Qt::ISODate));
        // The user check tells the new date.
        UiLanguage = 2;
        QCOMPARE(
            PostWithFailover(QStringLiteral("usercheckkvt802"),
                             {QStringLiteral("UserID=demo"), QStringLiteral("Upassword=demo123")},
                             DefaultReadTimeoutMs),
            QStringLiteral("Expiry date: ") + expiryOf(*backend, "demo"));

        PasswordChangeEngine change;
        change.UserID = QStringLiteral("fresh01");
        change.Upassword = QStringLiteral("fresh0123");
        change.Upassword1 = change.Upassword2 = QStringLiteral("fresh4567");
        change.sButton1Click();
        QCOMPARE(change.lastAnswer(), QStringLiteral("ok"));
        QCOMPARE(accountHost.requestCount(), 0);
        QVERIFY(!engineLogin(engines, QStringLiteral("fresh01"), QStringLiteral("fresh0123")));
        QVERIFY(engineLogin(engines, QStringLiteral("fresh01"), QStringLiteral("fresh4567")));
    }
};

QTEST_MAIN(TestAccountSelfService)
#include "tst_account_self_service.moc"
