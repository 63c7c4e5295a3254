#include "backend/registration_engine.h"

#include "backend/account_dialog_texts.h"
#include "backend/session_state.h"

namespace kvt {

std::optional<AccountDialogEngine::Problem> RegistrationEngine::firstProblem() const {
    if (std::optional<Problem> problem = userNameProblem(UserID))
        return problem;
    const RegistrationMessages messages = RegistrationMessageTexts();
    // An empty password is too short, not missing.
    if (TrimmedField(Upassword).size() < 6)
        return Problem{messages.passwordTooShort, QStringLiteral("Upassword")};
    if (TrimmedField(Upassword2).isEmpty())
        return Problem{messages.confirmEmpty, QStringLiteral("Upassword2")};
    // As typed: a space before one of them is a difference.
    if (Upassword != Upassword2)
        return Problem{messages.passwordsDiffer, QStringLiteral("Upassword")};
    if (TrimmedField(User_Mobile).isEmpty() && TrimmedField(Email_Address).isEmpty() &&
        TrimmedField(User_QQ).isEmpty() && TrimmedField(User_Address).isEmpty())
        return Problem{messages.noContact, QStringLiteral("Upassword")};
    return std::nullopt;
}

QString RegistrationEngine::address() const {
    return AccountScriptAddress(Session().RegisterUrl,
                                QStringLiteral("user_self_new_savekvt802.php"));
}

QStringList RegistrationEngine::postFields() const {
    return {QStringLiteral("UserID=") + TrimmedField(UserID),
            QStringLiteral("Upassword=") + TrimmedField(Upassword),
            QStringLiteral("Upassword2=") + TrimmedField(Upassword2),
            QStringLiteral("User_True=") + TrimmedField(User_True),
            QStringLiteral("User_Mobile=") + TrimmedField(User_Mobile),
            QStringLiteral("Email_Address=") + TrimmedField(Email_Address),
            QStringLiteral("User_QQ=") + TrimmedField(User_QQ),
            QStringLiteral("User_Address=") + TrimmedField(User_Address)};
}

AccountDialogEngine::Outcome RegistrationEngine::outcome(const QString& answer) const {
    const RegistrationMessages messages = RegistrationMessageTexts();
    if (answer == QLatin1String("1"))
        return {messages.stopped, false};
    if (answer == QLatin1String("2"))
        return {messages.nameTaken, false};
    if (answer == QLatin1String("ok"))
        return {messages.registered, true};
    return {messages.failed, false};
}

} // namespace kvt
