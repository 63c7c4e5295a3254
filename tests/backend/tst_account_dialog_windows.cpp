// The account dialogs offscreen: sizes and border, the masked boxes and the hidden one, the
// texts of each language set when shown, the boxes reaching the engine, the close on success
// only, cancel, and the message boxes and focus requests while a dialog runs modally.
#include "backend/account_dialog_texts.h"
#include "backend/endpoints.h"
#include "backend/password_change_engine.h"
#include "backend/registration_engine.h"
#include "backend/session_state.h"
#include "backend/top_up_engine.h"
#include "backend/ui/password_dialog.h"
#include "backend/ui/registration_dialog.h"
#include "backend/ui/top_up_dialog.h"
#include "common/application_title.h"
#include "common/ui/qt_prompts.h"
#include "common/ui_language.h"
#include "process_state.h"
#include "recording_http_server.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kvt;
using namespace kvt::test;
using namespace kvt::ui;

namespace {

std::unique_ptr<AccountDialog> makeDialog(const QString& kind) {
    if (kind == QLatin1String("TForm2"))
        return std::make_unique<TForm2>();
    if (kind == QLatin1String("TForm3"))
        return std::make_unique<TForm3>();
    return std::make_unique<TForm4>();
}

QList<NamedText> textsOf(const QString& kind, int language) {
    if (kind == QLatin1String("TForm2"))
        return Entries(RegistrationTexts(language));
    if (kind == QLatin1String("TForm3"))
        return Entries(TopUpTexts(language));
    return Entries(PasswordTexts(language));
}

QLineEdit* edit(const QWidget& dialog, const char* name) {
    return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

// Runs `step` once the next modal widget is up (polling the event loop it runs in).
void whenModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(10, [step] {
        if (QWidget* modal = QApplication::activeModalWidget())
            step(modal);
        else
            whenModal(step);
    });
}

} // namespace

class TestAccountDialogWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshProcess> fresh;

private Q_SLOTS:
    void init() { fresh = std::make_unique<FreshProcess>(); }
    void cleanup() { fresh.reset(); }

    void sizesAndBorder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("registration") << "TForm2" << QSize(286, 346) << true;
        QTest::newRow("top-up") << "TForm3" << QSize(254, 219) << false;
        QTest::newRow("password") << "TForm4" << QSize(290, 181) << false;
    }
    void sizesAndBorder() {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(bool, onTop);
        const std::unique_ptr<AccountDialog> dialog = makeDialog(kind);
        QCOMPARE(dialog->objectName(), kind);
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->minimumSize(), size);
        QCOMPARE(dialog->maximumSize(), size);
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowStaysOnTopHint), onTop);
        // Every visible control lies inside the client area.
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (child->objectName() == QLatin1String("User_True") ||
                !child->isVisibleTo(dialog.get()))
                continue;
            QVERIFY2(dialog->rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
    }

    // Masked boxes show "*" for every character; the others show what was typed. The user
    // name is never filled in.
    void masks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("masked");
        QTest::addColumn<QStringList>("plain");
        QTest::newRow("registration")
            << "TForm2" << QStringList{"Upassword", "Upassword2"}
            << QStringList{"UserID", "User_Mobile", "Email_Address", "User_QQ", "User_Address"};
        QTest::newRow("top-up") << "TForm3" << QStringList{"Upassword"}
                                << QStringList{"UserID", "mycardid", "mycardpass"};
        QTest::newRow("password") << "TForm4"
                                  << QStringList{"Upassword", "Upassword1", "Upassword2"}
                                  << QStringList{"UserID"};
    }
    void masks() {
        QFETCH(QString, kind);
        QFETCH(QStringList, masked);
        QFETCH(QStringList, plain);
        Session().LoginUser = QStringLiteral("demo"); // never copied into the dialog
        const std::unique_ptr<AccountDialog> dialog = makeDialog(kind);
        dialog->show();
        for (const QString& name : masked + plain) {
            QLineEdit* box = dialog->findChild<QLineEdit*>(name);
            QVERIFY2(box, qPrintable(name));
            QVERIFY2(box->text().isEmpty(), qPrintable(name));
            box->setText(QStringLiteral("abc"));
            QCOMPARE(box->displayText(),
                     masked.contains(name) ? QStringLiteral("***") : QStringLiteral("abc"));
        }
        QCOMPARE(dialog->focusWidget(), edit(*dialog, "UserID"));
        dialog->close();
    }

    void registrationHasAnEmptyHiddenBox() {
        TForm2 dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* hidden = dialog.User_True();
        QCOMPARE(hidden->objectName(), QStringLiteral("User_True"));
        QVERIFY(!dialog.rect().intersects(hidden->geometry()));
        QCOMPARE(hidden->focusPolicy(), Qt::NoFocus);
        // Tabbing through every box never reaches it.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            QVERIFY(dialog.focusWidget() != hidden);
        }
        QVERIFY(hidden->text().isEmpty());
    }

    void textsOfEachLanguage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("language");
        for (const char* kind : {"TForm2", "TForm3", "TForm4"})
            for (int language : {1, 2, 3})
                QTest::addRow("%s language %d", kind, language) << kind << language;
    }
    void textsOfEachLanguage() {
        QFETCH(QString, kind);
        QFETCH(int, language);
        const std::unique_ptr<AccountDialog> dialog = makeDialog(kind);
        // Before it is shown: the simplified texts.
        for (const NamedText& entry : textsOf(kind, 1)) {
            const QString name = QLatin1String(entry.control);
            QCOMPARE(dialog->controlText(name == QLatin1String("caption") ? kind : name),
                     entry.text);
        }
        UiLanguage = language;
        dialog->show();
        const QList<NamedText> expected = textsOf(kind, language);
        QVERIFY(!expected.isEmpty());
        for (const NamedText& entry : expected) {
            const QString name = QLatin1String(entry.control);
            QCOMPARE(dialog->controlText(name == QLatin1String("caption") ? kind : name),
                     entry.text);
        }
        if (language == 2)
            QCOMPARE(dialog->sButton2()->text(), QStringLiteral("Cancel"));
        if (language == 3)
            QCOMPARE(dialog->sButton2()->text(), QStringLiteral("取消"));
        dialog->close();
    }

    // The boxes reach the engine as typed; the dialog closes on the success token only.
    void closesOnSuccessOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closes");
        for (const char* kind : {"TForm2", "TForm3", "TForm4"}) {
            QTest::addRow("%s ok", kind) << kind << QByteArray("ok") << true;
            QTest::addRow("%s OK", kind) << kind << QByteArray("OK") << false;
            QTest::addRow("%s 1", kind) << kind << QByteArray("1") << false;
        }
    }
    void closesOnSuccessOnly() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, answer);
        QFETCH(bool, closes);
        RecordingHttpServer accountHost;
        accountHost.setDefaultAnswer(CannedAnswer::text(answer));
        endpoints().accountHost = accountHost.hostPort();
        const std::unique_ptr<AccountDialog> dialog = makeDialog(kind);
        dialog->show();
        QByteArray body;
        if (kind == QLatin1String("TForm2")) {
            edit(*dialog, "UserID")->setText(QStringLiteral(" alice "));
            edit(*dialog, "Upassword")->setText(QStringLiteral("secret1"));
            edit(*dialog, "Upassword2")->setText(QStringLiteral("secret1"));
            edit(*dialog, "User_QQ")->setText(QStringLiteral("10001"));
            body = "UserID=alice&Upassword=secret1&Upassword2=secret1&User_True=&User_Mobile="
                   "&Email_Address=&User_QQ=10001&User_Address=";
        } else if (kind == QLatin1String("TForm3")) {
            edit(*dialog, "UserID")->setText(QStringLiteral("demo"));
            edit(*dialog, "Upassword")->setText(QStringLiteral("demo123"));
            edit(*dialog, "mycardid")->setText(QStringLiteral("KVT000000000000001"));
            edit(*dialog, "mycardpass")->setText(QStringLiteral("cardpass0001"));
            body = "UserID=demo&Upassword=demo123&mycardid=KVT000000000000001&mycardpass="
                   "cardpass0001";
        } else {
            edit(*dialog, "UserID")->setText(QStringLiteral("demo"));
            edit(*dialog, "Upassword")->setText(QStringLiteral("demo123"));
            edit(*dialog, "Upassword1")->setText(QStringLiteral("newpass1"));
            edit(*dialog, "Upassword2")->setText(QStringLiteral("newpass1"));
            body = "UserID=demo&Upassword=demo123&Upassword1=newpass1&Upassword2=newpass1";
        }
        QTest::mouseClick(dialog->sButton1(), Qt::LeftButton);
        QCOMPARE(accountHost.requestCount(), 1);
        QCOMPARE(accountHost.lastRequest().body, body);
        QCOMPARE(fresh->prompts.messages.size(), 1);
        QCOMPARE(dialog->isVisible(), !closes);
        if (closes)
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // A failed submit keeps every box as it was.
        if (!closes)
            QCOMPARE(edit(*dialog, "UserID")->text().isEmpty(), false);
        dialog->close();
    }

    void cancelSendsNothing() {
        RecordingHttpServer accountHost;
        endpoints().accountHost = accountHost.hostPort();
        for (const char* kind : {"TForm2", "TForm3", "TForm4"}) {
            const std::unique_ptr<AccountDialog> dialog = makeDialog(QLatin1String(kind));
            dialog->show();
            edit(*dialog, "UserID")->setText(QStringLiteral("demo"));
            QTest::mouseClick(dialog->sButton2(), Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            dialog->show();
            QTest::keyClick(edit(*dialog, "UserID"), Qt::Key_Escape);
            QVERIFY(!dialog->isVisible());
        }
        QCOMPARE(accountHost.requestCount(), 0);
        QVERIFY(fresh->prompts.messages.isEmpty());
    }

    // Every control an engine asks to focus exists in its window under that name.
    void focusRequestsNameTheBoxes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("registration")
            << "TForm2" << QStringList{"UserID", "Upassword", "Upassword2"};
        QTest::newRow("top-up") << "TForm3"
                                << QStringList{"UserID", "Upassword", "mycardid", "mycardpass"};
        QTest::newRow("password") << "TForm4"
                                  << QStringList{"UserID", "Upassword", "Upassword1", "Upassword2"};
    }
    void focusRequestsNameTheBoxes() {
        QFETCH(QString, kind);
        QFETCH(QStringList, names);
        const std::unique_ptr<AccountDialog> dialog = makeDialog(kind);
        for (const QString& name : names)
            QVERIFY2(dialog->findChild<QLineEdit*>(name), qPrintable(name));
    }

    // Run modally with the widget prompts: the message is a warning box captioned with the
    // application title over the dialog, the focus then goes to the named box of the dialog,
    // and the prompts belong to the opener again once the dialog has closed.
    void modalDialogOwnsThePrompts() {
        QtPrompts prompts;
        InstallPrompts(&prompts);
        UiLanguage = 2;
        prompts.setTitle(ApplicationTitle());
        QWidget opener;
        prompts.setWindow(&opener);
        TForm4 dialog;
        QString boxTitle, boxText;
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        QWidget* boxParent = nullptr;
        QWidget* focused = nullptr;
        whenModal([&](QWidget* modal) {
            QCOMPARE(modal, &dialog);
            QCOMPARE(prompts.window(), &dialog);
            dialog.UserID()->setText(QStringLiteral("demo"));
            dialog.Upassword()->setText(QStringLiteral("demo123"));
            dialog.Upassword1()->setText(QStringLiteral("abc"));
            whenModal([&](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                QVERIFY(message);
                boxTitle = message->windowTitle();
                boxText = message->text();
                boxIcon = message->icon();
                boxParent = message->parentWidget();
                message->button(QMessageBox::Ok)->click();
            });
            dialog.sButton1()->click();
            focused = dialog.focusWidget();
            dialog.reject();
        });
        QCOMPARE(dialog.showModal(&prompts), int(QDialog::Rejected));
        InstallPrompts(nullptr);
        QCOMPARE(boxTitle, ApplicationTitle(2));
        QCOMPARE(boxText, QStringLiteral("Need at least 6"));
        QCOMPARE(boxIcon, QMessageBox::Warning);
        QCOMPARE(boxParent, &dialog);
        QCOMPARE(focused, dialog.Upassword1());
        QCOMPARE(prompts.window(), &opener);
    }
};

QTEST_MAIN(TestAccountDialogWindows)
#include "tst_account_dialog_windows.moc"
