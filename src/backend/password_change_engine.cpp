#include "backend/password_change_engine.h"

#include "backend/account_dialog_texts.h"
#include "backend/session_state.h"

namespace kvt {

std::optional<AccountDialogEngine::Problem> PasswordChangeEngine::firstProblem() const {
    if (std::optional<Problem> problem = userNameProblem(UserID))
        return problem;
    const PasswordChangeMessages messages = PasswordChangeMessageTexts();
    if (TrimmedField(Upassword).isEmpty())
        return Problem{messages.oldPasswordEmpty, QStringLiteral("Upassword")};
    if (TrimmedField(Upassword1).size() < 6)
        return Problem{messages.newPasswordTooShort, QStringLiteral("Upassword1")};
    if (TrimmedField(Upassword2).isEmpty())
        return Problem{messages.confirmEmpty, QStringLiteral("Upassword2")};
    // As typed: a space before one of them is a difference.
    if (Upassword1 != Upassword2)
        return Problem{messages.passwordsDiffer, QStringLiteral("Upassword1")};
    return std::nullopt;
}

QString PasswordChangeEngine::address() const {
    return AccountScriptAddress(Session().PasswordUrl, QStringLiteral("mypass_savekvt802.php"));
}

QStringList PasswordChangeEngine::postFields() const {
    return {QStringLiteral("UserID=") + TrimmedField(UserID),
            QStringLiteral("Upassword=") + TrimmedField(Upassword),
            QStringLiteral("Upassword1=") + TrimmedField(Upassword1),
            QStringLiteral("Upassword2=") + TrimmedField(Upassword2)};
}

AccountDialogEngine::Outcome PasswordChangeEngine::outcome(const QString& answer) const {
    const PasswordChangeMessages messages = PasswordChangeMessageTexts();
    if (answer == QLatin1String("1"))
        return {messages.wrongAccount, false};
    if (answer == QLatin1String("ok"))
        return {messages.changed, true};
    return {messages.failed, false};
}

} // namespace kvt
