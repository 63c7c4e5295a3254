#pragma once

#include <QObject>
#include <QTimer>

namespace kvt {

// The report of the connection to the backend every 218 seconds (`statuscheck`), by which the
// backend limits how many computers are online on one account. Only a connection dialled with
// an account of the service reports.
class StatusReport : public QObject {
    Q_OBJECT
public:
    explicit StatusReport(QObject* parent = nullptr);

    QTimer statuscheck; // 218000 ms

    // The connection is up; `ownAccountDial` 1 when it was dialled with the user's own
    // account.
    void connectionUp(int ownAccountDial);
    // The connection ended or failed.
    void connectionDown();
};

} // namespace kvt
