#include "backend/top_up_engine.h"

#include "backend/account_dialog_texts.h"
#include "backend/session_state.h"

namespace kvt {

std::optional<AccountDialogEngine::Problem> TopUpEngine::firstProblem() const {
    if (std::optional<Problem> problem = userNameProblem(UserID))
        return problem;
    const TopUpMessages messages = TopUpMessageTexts();
    if (TrimmedField(Upassword).isEmpty())
        return Problem{messages.passwordEmpty, QStringLiteral("Upassword")};
    const QString card = TrimmedField(mycardid);
    if (card.isEmpty())
        return Problem{messages.cardEmpty, QStringLiteral("mycardid")};
    if (card.size() < CardNumberLength)
        return Problem{messages.cardFormat, QStringLiteral("mycardid")};
    const QString cardPassword = TrimmedField(mycardpass);
    if (cardPassword.isEmpty())
        return Problem{messages.cardPasswordEmpty, QStringLiteral("mycardpass")};
    if (cardPassword.size() < CardPasswordLength)
        return Problem{messages.cardPasswordFormat, QStringLiteral("mycardpass")};
    return std::nullopt;
}

QString TopUpEngine::address() const {
    return AccountScriptAddress(Session().TopUpUrl, QStringLiteral("reckon_new_savekvt802.php"));
}

QStringList TopUpEngine::postFields() const {
    return {QStringLiteral("UserID=") + TrimmedField(UserID),
            QStringLiteral("Upassword=") + TrimmedField(Upassword),
            QStringLiteral("mycardid=") + TrimmedField(mycardid),
            QStringLiteral("mycardpass=") + TrimmedField(mycardpass)};
}

AccountDialogEngine::Outcome TopUpEngine::outcome(const QString& answer) const {
    const TopUpMessages messages = TopUpMessageTexts();
    if (answer == QLatin1String("1"))
        return {messages.wrongAccount, false};
    if (answer == QLatin1String("2"))
        return {messages.wrongCard, false};
    if (answer == QLatin1String("3"))
        return {messages.cardExpired, false};
    if (answer == QLatin1String("ok"))
        return {messages.toppedUp, true};
    return {messages.failed, false};
}

} // namespace kvt
