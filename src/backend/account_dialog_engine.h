#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvt {

// Every field of the account dialogs is examined and sent without leading and trailing spaces
// and control characters (other white space, such as the full-width space, stays).
QString TrimmedField(const QString& text);

// The address an account dialog posts to, chosen at every submit: the address the login built
// on its backend host when there is one, else `script` on the account host of the endpoints.
QString AccountScriptAddress(const QString& loginTimeAddress, const QString& script);

// What the three account dialogs (registration, top-up, password change) have in common,
// without their widgets: the window copies its boxes into the engine's fields (raw, as typed)
// and calls sButton1Click. A failed check shows its message and asks for the focus (through
// Prompts()) and sends nothing; otherwise the fields go to the backend in one form post (read
// timeout 2000 ms, no failover, any failure leaves the answer empty) and the answer, compared
// exactly, chooses the message and whether the dialog closes.
class AccountDialogEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The submit button.
    void sButton1Click();

    // What the last submit got back: empty before any post and after a failed one.
    QString lastAnswer() const { return lastAnswer_; }

Q_SIGNALS:
    // The answer was the dialog's success token: it closes.
    void closeRequested();

protected:
    // A check that failed: its message and the control to focus.
    struct Problem {
        QString message;
        QString focus;
    };
    // What an answer brings: its message and whether the dialog closes.
    struct Outcome {
        QString message;
        bool close = false;
    };

    // The user name rule of all three dialogs, on the raw text of `UserID`.
    static std::optional<Problem> userNameProblem(const QString& userId);

    // The dialog's checks in order; the first that fails, or none.
    virtual std::optional<Problem> firstProblem() const = 0;
    // Where the post goes (AccountScriptAddress of the dialog's script).
    virtual QString address() const = 0;
    // The fields of the post in order, each "name=" followed by its trimmed value.
    virtual QStringList postFields() const = 0;
    // The answer table: the row of `answer`, or the last row.
    virtual Outcome outcome(const QString& answer) const = 0;

private:
    QString lastAnswer_;
};

} // namespace kvt
