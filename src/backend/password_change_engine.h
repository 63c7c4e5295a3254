#pragma once

#include "backend/account_dialog_engine.h"

namespace kvt {

// The password dialog `TForm4` without its widgets: an account, its old password and the new
// one twice, posted to "mypass_savekvt802.php" (PasswordUrl after login, the account host
// before). A change changes nothing in the client: the session keeps the password it logged in
// with.
class PasswordChangeEngine : public AccountDialogEngine {
    Q_OBJECT
public:
    using AccountDialogEngine::AccountDialogEngine;

    // Box contents, raw as typed.
    QString UserID;
    QString Upassword;  // old password
    QString Upassword1; // new password
    QString Upassword2; // new password again

protected:
    std::optional<Problem> firstProblem() const override;
    QString address() const override;
    QStringList postFields() const override;
    Outcome outcome(const QString& answer) const override;
};

} // namespace kvt
