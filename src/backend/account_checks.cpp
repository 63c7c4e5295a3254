#include "backend/account_checks.h"

namespace kvt {

AccountChecks::AccountChecks(QObject* parent) : QObject(parent) {
    datecheck.setObjectName(QStringLiteral("datecheck"));
    datecheck.setInterval(900000);
    vercheck.setObjectName(QStringLiteral("vercheck"));
    vercheck.setInterval(15000);
}

void AccountChecks::connectionUp(int ownAccountDial) {
    if (ownAccountDial != 1)
        datecheck.start();
}

void AccountChecks::connectionDown() {
    datecheck.stop();
}

void AccountChecks::dialDecided() {
    ExpiryNoticeCount = 0;
}

void AccountChecks::newerVersionFound() {
    vercheck.start();
}

} // namespace kvt
