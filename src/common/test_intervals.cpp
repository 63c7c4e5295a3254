#include "common/test_intervals.h"

#include <QByteArray>
#include <QtGlobal>

namespace kvt {

int CheckIntervalMs(const char* timerName, int productMs) {
    const QByteArray variable = "KVT_TEST_" + QByteArray(timerName).toUpper() + "_MS";
    if (!qEnvironmentVariableIsSet(variable.constData()))
        return productMs;
    const QByteArray text = qgetenv(variable.constData());
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > productMs) {
        qWarning("%s=%s ignored: not a whole number of milliseconds from 1 to %d",
                 variable.constData(), text.constData(), productMs);
        return productMs;
    }
    return value;
}

} // namespace kvt
