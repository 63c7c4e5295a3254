#pragma once

#include "backend/ui/account_dialog.h"

namespace kvt {
class PasswordChangeEngine;
}

namespace kvt::ui {

// The password dialog: user name, old password, new password twice (all three masked).
class TForm4 : public AccountDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 290;
    static constexpr int ClientHeight = 181;

    explicit TForm4(QWidget* parent = nullptr);

    PasswordChangeEngine& passwordChange() const;

    QLineEdit* UserID() const { return UserID_; }
    QLineEdit* Upassword() const { return Upassword_; }
    QLineEdit* Upassword1() const { return Upassword1_; }
    QLineEdit* Upassword2() const { return Upassword2_; }

public slots:
    void applyLanguageTexts() override;

protected:
    void copyBoxesToEngine() override;

private:
    QLineEdit* UserID_;
    QLineEdit* Upassword_;
    QLineEdit* Upassword1_;
    QLineEdit* Upassword2_;
};

} // namespace kvt::ui
