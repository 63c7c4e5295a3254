#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace kvt {

class StatusPanel;
class VpnEngine;

// The acknowledgement of a status report: the backend lets the account stay online. Compared
// exactly; anything else, the empty answer included, is a refusal.
inline constexpr char16_t StatusAcknowledgement[] = u"9f1e7c04ab36d25e8c17f0b94e6a3d21";

// The report of the connection to the backend every 218 seconds (`statuscheck`), by which the
// backend limits how many computers are online on one account. Only a connection dialled with
// an account of the service reports. A refusal ends the connection with the user's disconnect
// procedure and tells the user why.
//
// The report reads the connection's own state (its handle, server address, unique id and
// start time, and the remote-access service that dialled it) and ends it through the same
// procedure as the disconnect button, so it works on the connection engine itself rather than
// on copies passed through signals: a copy would be stale by the time a tick needs it. The one
// value a tick refreshes, the server address, is refreshed by the connection engine.
class StatusReport : public QObject {
    Q_OBJECT
public:
    StatusReport(VpnEngine& vpn, StatusPanel& panel, QObject* parent = nullptr);

    QTimer statuscheck; // 218000 ms

    // Tick of `statuscheck`: one report of the connection that is up.
    void statuscheckTimer();

    // The connection is up; `ownAccountDial` 1 when it was dialled with the user's own
    // account.
    void connectionUp(int ownAccountDial);
    // The connection ended or failed.
    void connectionDown();

private:
    VpnEngine& vpn_;
    StatusPanel& panel_;
};

} // namespace kvt
