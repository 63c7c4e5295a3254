#pragma once

#include "backend/account_dialog_engine.h"

namespace kvt {

// The registration dialog `TForm2` without its widgets: a new account's name, password (twice)
// and contact details, posted to "user_self_new_savekvt802.php" (RegisterUrl after login, the
// account host before).
class RegistrationEngine : public AccountDialogEngine {
    Q_OBJECT
public:
    using AccountDialogEngine::AccountDialogEngine;

    // Box contents, raw as typed.
    QString UserID;
    QString Upassword;
    QString Upassword2;
    QString User_True; // an edit outside the visible area: always empty in the dialog
    QString User_Mobile;
    QString Email_Address;
    QString User_QQ;
    QString User_Address;

protected:
    std::optional<Problem> firstProblem() const override;
    QString address() const override;
    QStringList postFields() const override;
    Outcome outcome(const QString& answer) const override;
};

} // namespace kvt
