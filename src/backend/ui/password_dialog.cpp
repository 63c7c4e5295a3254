#include "backend/ui/password_dialog.h"

#include "backend/account_dialog_texts.h"
#include "backend/password_change_engine.h"

#include <QLineEdit>
#include <QPushButton>

namespace kvt::ui {

namespace {
constexpr int LabelLeft = 6;
constexpr int LabelWidth = 114;
constexpr int EditLeft = 124;
constexpr int EditWidth = 154;
constexpr int RowHeight = 24;
} // namespace

TForm4::TForm4(QWidget* parent)
    : AccountDialog("TForm4", QStringLiteral("修改密码"), ClientWidth, ClientHeight,
                    new PasswordChangeEngine, parent) {
    const PasswordWindowTexts texts = PasswordTexts(1);
    const auto row = [&](const char* label, const QString& text, const char* edit, int top,
                         bool masked) {
        addLabel(label, text, QRect(LabelLeft, top, LabelWidth, RowHeight));
        return addEdit(edit, QRect(EditLeft, top, EditWidth, RowHeight), masked);
    };
    UserID_ = row("sLabel1", texts.sLabel1, "UserID", 14, false);
    Upassword_ = row("sLabel2", texts.sLabel2, "Upassword", 44, true);
    Upassword1_ = row("sLabel3", texts.sLabel3, "Upassword1", 74, true);
    Upassword2_ = row("sLabel4", texts.sLabel4, "Upassword2", 104, true);
    addButtons(texts.sButton1, texts.sButton2, 142);

    setTabOrder(UserID_, Upassword_);
    setTabOrder(Upassword_, Upassword1_);
    setTabOrder(Upassword1_, Upassword2_);
    setTabOrder(Upassword2_, sButton1());
    setTabOrder(sButton1(), sButton2());
    UserID_->setFocus();
}

PasswordChangeEngine& TForm4::passwordChange() const {
    return static_cast<PasswordChangeEngine&>(engine());
}

void TForm4::applyLanguageTexts() {
    for (const NamedText& entry : Entries(PasswordTexts())) {
        const QString name = QLatin1String(entry.control);
        setControlText(name == QLatin1String("caption") ? objectName() : name, entry.text);
    }
}

void TForm4::copyBoxesToEngine() {
    PasswordChangeEngine& e = passwordChange();
    e.UserID = UserID_->text();
    e.Upassword = Upassword_->text();
    e.Upassword1 = Upassword1_->text();
    e.Upassword2 = Upassword2_->text();
}

} // namespace kvt::ui
