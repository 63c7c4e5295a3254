#pragma once

#include "backend/ui/account_dialog.h"

namespace kvt {
class RegistrationEngine;
}

namespace kvt::ui {

// The registration dialog: user name, password twice (masked), four contact fields and the
// note under them; always on top. `User_True` lies outside the visible area and takes no focus,
// so it is always sent empty.
class TForm2 : public AccountDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 286;
    static constexpr int ClientHeight = 346;

    explicit TForm2(QWidget* parent = nullptr);

    RegistrationEngine& registration() const;

    QLineEdit* UserID() const { return UserID_; }
    QLineEdit* Upassword() const { return Upassword_; }
    QLineEdit* Upassword2() const { return Upassword2_; }
    QLineEdit* User_True() const { return User_True_; }
    QLineEdit* User_Mobile() const { return User_Mobile_; }
    QLineEdit* Email_Address() const { return Email_Address_; }
    QLineEdit* User_QQ() const { return User_QQ_; }
    QLineEdit* User_Address() const { return User_Address_; }
    QLabel* sLabel9() const { return sLabel9_; }

public slots:
    void applyLanguageTexts() override;

protected:
    void copyBoxesToEngine() override;

private:
    QLineEdit* UserID_;
    QLineEdit* Upassword_;
    QLineEdit* Upassword2_;
    QLineEdit* User_True_;
    QLineEdit* User_Mobile_;
    QLineEdit* Email_Address_;
    QLineEdit* User_QQ_;
    QLineEdit* User_Address_;
    QLabel* sLabel9_;
};

} // namespace kvt::ui
