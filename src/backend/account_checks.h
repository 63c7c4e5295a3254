#pragma once

#include <QObject>
#include <QTimer>

namespace kvt {

// The periodic checks of the account while the client runs: `datecheck` asks the backend
// about the account's expiry while a connection dialled with an account of the service is up;
// `vercheck` announces a newer client version after a login that found one.
class AccountChecks : public QObject {
    Q_OBJECT
public:
    explicit AccountChecks(QObject* parent = nullptr);

    QTimer datecheck; // 900000 ms
    QTimer vercheck;  // 15000 ms

    // The connection is up; `ownAccountDial` 1 when it was dialled with the user's own
    // account, which the backend does not watch.
    void connectionUp(int ownAccountDial);
    // The connection ended or failed.
    void connectionDown();
    // A dial's outcome was decided: the expiry reminders count from zero again.
    void dialDecided();
    // Login found a newer version of the client.
    void newerVersionFound();

    // Expiry reminders shown since the last dial was decided.
    int ExpiryNoticeCount = 0;
};

} // namespace kvt
