#pragma once

#include "backend/account_dialog_engine.h"

namespace kvt {

// The top-up dialog `TForm3` without its widgets: an account and a prepaid card, posted to
// "reckon_new_savekvt802.php" (TopUpUrl after login, the account host before).
class TopUpEngine : public AccountDialogEngine {
    Q_OBJECT
public:
    using AccountDialogEngine::AccountDialogEngine;

    // Card numbers and card passwords shorter than these are refused before anything is sent;
    // their characters are not examined.
    static constexpr int CardNumberLength = 18;
    static constexpr int CardPasswordLength = 12;

    // Box contents, raw as typed.
    QString UserID;
    QString Upassword;
    QString mycardid;
    QString mycardpass;

protected:
    std::optional<Problem> firstProblem() const override;
    QString address() const override;
    QStringList postFields() const override;
    Outcome outcome(const QString& answer) const override;
};

} // namespace kvt
