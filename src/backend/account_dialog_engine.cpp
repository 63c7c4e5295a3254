#include "backend/account_dialog_engine.h"

#include "backend/account_dialog_texts.h"
#include "backend/endpoints.h"
#include "backend/http_exchange.h"
#include "backend/session_keys.h"
#include "common/deployment.h"
#include "common/pump_wait.h"
#include "common/user_prompts.h"

namespace kvt {

namespace {

bool trimmedAway(QChar c) {
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

bool asciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

} // namespace

QString TrimmedField(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmedAway(text.at(begin)))
        ++begin;
    while (end > begin && trimmedAway(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString AccountScriptAddress(const QString& loginTimeAddress, const QString& script) {
    if (!loginTimeAddress.isEmpty())
        return loginTimeAddress;
    return QStringLiteral("http://") + endpoints().accountHost +
           DeploymentText(deployment::ScriptPath) + script;
}

std::optional<AccountDialogEngine::Problem>
AccountDialogEngine::userNameProblem(const QString& userId) {
    const QString name = TrimmedField(userId);
    const UserNameMessages messages = UserNameMessageTexts();
    if (name.isEmpty())
        return Problem{messages.empty, QStringLiteral("UserID")};
    for (const QChar c : name) {
        if (!asciiLetterOrDigit(c))
            return Problem{messages.notLettersDigits, QStringLiteral("UserID")};
    }
    return std::nullopt;
}

void AccountDialogEngine::sButton1Click() {
    if (const std::optional<Problem> problem = firstProblem()) {
        Prompts().message(problem->message, UserPrompts::Icon::Warning);
        Prompts().focus(problem->focus);
        return;
    }
    QString answer;
    try {
        answer = PostForm(address(), postFields(), DefaultReadTimeoutMs);
    } catch (const RequestFailed&) {
        answer.clear();
    }
    lastAnswer_ = answer;
    PumpMessages();
    // The texts are chosen now, in the language of the moment.
    const Outcome result = outcome(answer);
    Prompts().message(result.message, UserPrompts::Icon::Warning);
    if (result.close)
        Q_EMIT closeRequested();
}

} // namespace kvt
