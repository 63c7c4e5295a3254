#pragma once

#include <QString>

namespace kvt {

struct InterfaceCounters {
    quint64 sent = 0;
    quint64 received = 0;
};

// The byte counters of a network interface from <sysfsNetRoot>/<name>/statistics; false when
// the name is not a plain interface name or the counters cannot be read.
bool ReadInterfaceCounters(const QString& sysfsNetRoot, const QString& name,
                           InterfaceCounters& counters);

} // namespace kvt
