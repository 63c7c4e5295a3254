#pragma once

#include "backend/ui/account_dialog.h"

namespace kvt {
class TopUpEngine;
}

namespace kvt::ui {

// The top-up dialog: user name, password (masked), card number and card password (shown as
// typed, so a card can be checked against its print).
class TForm3 : public AccountDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 254;
    static constexpr int ClientHeight = 219;

    explicit TForm3(QWidget* parent = nullptr);

    TopUpEngine& topUp() const;

    QLineEdit* UserID() const { return UserID_; }
    QLineEdit* Upassword() const { return Upassword_; }
    QLineEdit* mycardid() const { return mycardid_; }
    QLineEdit* mycardpass() const { return mycardpass_; }

public slots:
    void applyLanguageTexts() override;

protected:
    void copyBoxesToEngine() override;

private:
    QLineEdit* UserID_;
    QLineEdit* Upassword_;
    QLineEdit* mycardid_;
    QLineEdit* mycardpass_;
};

} // namespace kvt::ui
