#include "backend/ui/top_up_dialog.h"

#include "backend/account_dialog_texts.h"
#include "backend/top_up_engine.h"

#include <QLineEdit>
#include <QPushButton>

namespace kvt::ui {

namespace {
// The card number (18 characters) fits its box whole.
constexpr int LabelLeft = 4;
constexpr int LabelWidth = 92;
constexpr int EditLeft = 100;
constexpr int EditWidth = 148;
constexpr int RowHeight = 24;
} // namespace

TForm3::TForm3(QWidget* parent)
    : AccountDialog("TForm3", QStringLiteral("帐户充值"), ClientWidth, ClientHeight,
                    new TopUpEngine, parent) {
    const TopUpWindowTexts texts = TopUpTexts(1);
    const auto row = [&](const char* label, const QString& text, const char* edit, int top,
                         bool masked) {
        addLabel(label, text, QRect(LabelLeft, top, LabelWidth, RowHeight));
        return addEdit(edit, QRect(EditLeft, top, EditWidth, RowHeight), masked);
    };
    UserID_ = row("sLabel1", texts.sLabel1, "UserID", 18, false);
    Upassword_ = row("sLabel2", texts.sLabel2, "Upassword", 52, true);
    mycardid_ = row("sLabel3", texts.sLabel3, "mycardid", 96, false);
    mycardpass_ = row("sLabel4", texts.sLabel4, "mycardpass", 130, false);
    addButtons(texts.sButton1, texts.sButton2, 174);

    setTabOrder(UserID_, Upassword_);
    setTabOrder(Upassword_, mycardid_);
    setTabOrder(mycardid_, mycardpass_);
    setTabOrder(mycardpass_, sButton1());
    setTabOrder(sButton1(), sButton2());
    UserID_->setFocus();
}

TopUpEngine& TForm3::topUp() const {
    return static_cast<TopUpEngine&>(engine());
}

void TForm3::applyLanguageTexts() {
    for (const NamedText& entry : Entries(TopUpTexts())) {
        const QString name = QLatin1String(entry.control);
        setControlText(name == QLatin1String("caption") ? objectName() : name, entry.text);
    }
}

void TForm3::copyBoxesToEngine() {
    TopUpEngine& e = topUp();
    e.UserID = UserID_->text();
    e.Upassword = Upassword_->text();
    e.mycardid = mycardid_->text();
    e.mycardpass = mycardpass_->text();
}

} // namespace kvt::ui
