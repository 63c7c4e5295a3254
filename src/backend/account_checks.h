#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace kvt {

// The periodic checks of the account while the client runs: `datecheck` asks the backend
// about the account's expiry while a connection dialled with an account of the service is up;
// `vercheck` announces a newer client version after a login that found one.
//
// An account that can no longer be used ends the connection. The connection lives on a floor
// above this one, so the checks ask for it through signals, which are delivered at once and in
// order: connectionEndRequested() (the user's disconnect procedure), then statusTextRequested()
// (the status label), then the message to the user.
class AccountChecks : public QObject {
    Q_OBJECT
public:
    explicit AccountChecks(QObject* parent = nullptr);

    QTimer datecheck; // 900000 ms
    QTimer vercheck;  // 15000 ms

    // Tick of `datecheck`: the expiry check.
    void datecheckTimer();
    // Tick of `vercheck`: the update balloons.
    void vercheckTimer();

    // The connection is up; `ownAccountDial` 1 when it was dialled with the user's own
    // account, which the backend does not watch.
    void connectionUp(int ownAccountDial);
    // The connection ended or failed.
    void connectionDown();
    // A dial's outcome was decided: the expiry reminders count from zero again.
    void dialDecided();
    // Login found a newer version of the client.
    void newerVersionFound();

    // Expiry reminders shown since the last dial was decided (at most two are shown).
    int ExpiryNoticeCount = 0;

Q_SIGNALS:
    // The account cannot be used any more: the connection is to end now, as by the user's
    // disconnect button.
    void connectionEndRequested();
    // The status label is to show this text.
    void statusTextRequested(const QString& text);

private:
    void endConnection(const QString& message);
};

} // namespace kvt
