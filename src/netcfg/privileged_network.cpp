#include "netcfg/privileged_network.h"

namespace kvt {

PrivilegedNetwork::~PrivilegedNetwork() = default;

QString OwnRouteText(const OwnRoute& route) {
    QString text =
        Ipv4Text(route.destination) + QLatin1Char('/') + QString::number(route.prefixLength);
    if (route.gateway != 0)
        text += QStringLiteral(" via ") + Ipv4Text(route.gateway);
    if (route.interfaceIndex != 0)
        text += QStringLiteral(" dev ") + QString::number(route.interfaceIndex);
    return text + QStringLiteral(" metric ") + QString::number(route.metric);
}

bool IsValidAdapterName(const QString& name) {
    if (name.isEmpty() || name.size() > 15 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'/' || c == u':')
            return false;
    return true;
}

} // namespace kvt
