#include "vpn/linux/interface_counters.h"

#include "vpn/linux/pppd_messages.h"

#include <QFile>

namespace kvt {

bool ReadInterfaceCounters(const QString& sysfsNetRoot, const QString& name,
                           InterfaceCounters& counters) {
    if (!IsPlainInterfaceName(name))
        return false;
    const QString base = sysfsNetRoot + QLatin1Char('/') + name + QStringLiteral("/statistics/");
    const auto number = [&](const char* file, quint64& value) {
        QFile f(base + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        bool ok = false;
        value = f.readAll().trimmed().toULongLong(&ok);
        return ok;
    };
    return number("tx_bytes", counters.sent) && number("rx_bytes", counters.received);
}

} // namespace kvt
