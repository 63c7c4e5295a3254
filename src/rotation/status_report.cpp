#include "rotation/status_report.h"

namespace kvt {

StatusReport::StatusReport(QObject* parent) : QObject(parent) {
    statuscheck.setObjectName(QStringLiteral("statuscheck"));
    statuscheck.setInterval(218000);
}

void StatusReport::connectionUp(int ownAccountDial) {
    if (ownAccountDial == 1)
        statuscheck.stop();
    else
        statuscheck.start();
}

void StatusReport::connectionDown() {
    statuscheck.stop();
}

} // namespace kvt
