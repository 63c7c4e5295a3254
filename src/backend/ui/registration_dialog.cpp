#include "backend/ui/registration_dialog.h"

#include "backend/account_dialog_texts.h"
#include "backend/registration_engine.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvt::ui {

namespace {
constexpr int LabelLeft = 6;
constexpr int LabelWidth = 114;
constexpr int EditLeft = 124;
constexpr int EditWidth = 150;
constexpr int RowHeight = 24;
} // namespace

TForm2::TForm2(QWidget* parent)
    : AccountDialog("TForm2", QStringLiteral("帐户注册"), ClientWidth, ClientHeight,
                    new RegistrationEngine, parent) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    const RegistrationWindowTexts texts = RegistrationTexts(1);
    const auto row = [&](const char* label, const QString& text, const char* edit, int top,
                         bool masked) {
        addLabel(label, text, QRect(LabelLeft, top, LabelWidth, RowHeight));
        return addEdit(edit, QRect(EditLeft, top, EditWidth, RowHeight), masked);
    };
    UserID_ = row("sLabel1", texts.sLabel1, "UserID", 16, false);
    Upassword_ = row("sLabel2", texts.sLabel2, "Upassword", 48, true);
    Upassword2_ = row("sLabel3", texts.sLabel3, "Upassword2", 80, true);
    User_Mobile_ = row("sLabel5", texts.sLabel5, "User_Mobile", 124, false);
    Email_Address_ = row("sLabel6", texts.sLabel6, "Email_Address", 156, false);
    User_QQ_ = row("sLabel8", texts.sLabel8, "User_QQ", 188, false);
    User_Address_ = row("sLabel7", texts.sLabel7, "User_Address", 220, false);

    sLabel9_ = addLabel("sLabel9", texts.sLabel9, QRect(EditLeft - 40, 250, EditWidth + 40, 40));
    sLabel9_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sLabel9_->setWordWrap(true);

    // Beyond the right edge of the client area: nobody sees it or types into it.
    User_True_ = addEdit("User_True", QRect(ClientWidth + 40, 16, EditWidth, RowHeight));
    User_True_->setFocusPolicy(Qt::NoFocus);

    addButtons(texts.sButton1, texts.sButton2, 302);

    setTabOrder(UserID_, Upassword_);
    setTabOrder(Upassword_, Upassword2_);
    setTabOrder(Upassword2_, User_Mobile_);
    setTabOrder(User_Mobile_, Email_Address_);
    setTabOrder(Email_Address_, User_QQ_);
    setTabOrder(User_QQ_, User_Address_);
    setTabOrder(User_Address_, sButton1());
    setTabOrder(sButton1(), sButton2());
    UserID_->setFocus();
}

RegistrationEngine& TForm2::registration() const {
    return static_cast<RegistrationEngine&>(engine());
}

void TForm2::applyLanguageTexts() {
    for (const NamedText& entry : Entries(RegistrationTexts())) {
        const QString name = QLatin1String(entry.control);
        setControlText(name == QLatin1String("caption") ? objectName() : name, entry.text);
    }
}

void TForm2::copyBoxesToEngine() {
    RegistrationEngine& e = registration();
    e.UserID = UserID_->text();
    e.Upassword = Upassword_->text();
    e.Upassword2 = Upassword2_->text();
    e.User_True = User_True_->text();
    e.User_Mobile = User_Mobile_->text();
    e.Email_Address = Email_Address_->text();
    e.User_QQ = User_QQ_->text();
    e.User_Address = User_Address_->text();
}

} // namespace kvt::ui
