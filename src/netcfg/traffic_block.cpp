#include "netcfg/traffic_block.h"

#include <algorithm>
#include <array>

namespace kvt {

TrafficBlocker::~TrafficBlocker() = default;

namespace {

using Ipv6Bytes = std::array<quint8, 16>;

bool isInterfaceName(const QString& name) {
    if (name.isEmpty() || name.size() > 15 || !IsValidAdapterName(name))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

Ipv6Bytes bytesOf(const QHostAddress& address) {
    const Q_IPV6ADDR raw = address.toIPv6Address();
    Ipv6Bytes bytes{};
    for (int i = 0; i < 16; ++i)
        bytes[std::size_t(i)] = raw[i];
    return bytes;
}

Ipv6Bytes masked(Ipv6Bytes bytes, int prefixLength) {
    for (int i = 0; i < 16; ++i) {
        const int bits = qBound(0, prefixLength - 8 * i, 8);
        bytes[std::size_t(i)] &= quint8(0xFF00u >> bits);
    }
    return bytes;
}

QString ipv6Text(const Ipv6Bytes& bytes) {
    return QHostAddress(bytes.data()).toString();
}

QString ipv6Problem(const Ipv6Network& network) {
    const QString text = network.address.toString();
    if (network.address.protocol() != QAbstractSocket::IPv6Protocol)
        return QStringLiteral("not an IPv6 network: ") + text;
    if (network.prefixLength < 16 || network.prefixLength > 128)
        return QStringLiteral("an IPv6 prefix of %1 bits: %2").arg(network.prefixLength).arg(text);
    const Ipv6Bytes bytes = bytesOf(network.address);
    if (network.address.isLoopback() || network.address.isMulticast() ||
        masked(bytes, network.prefixLength) == Ipv6Bytes{})
        return QStringLiteral("not a local IPv6 network: ") + text;
    // An address with a scope (fe80::1%eth0) has no place in a rule.
    if (!network.address.scopeId().isEmpty())
        return QStringLiteral("an IPv6 network with a scope: ") + text;
    return {};
}

QString ipv4Problem(const Ipv4Network& network) {
    const QString text = Ipv4Text(network.address);
    if (network.prefixLength < 8 || network.prefixLength > 32)
        return QStringLiteral("an IPv4 prefix of %1 bits: %2").arg(network.prefixLength).arg(text);
    const int first = FirstOctet(network.address);
    if (first == 0 || IsLoopbackAddress(network.address) || first >= 224)
        return QStringLiteral("not a local IPv4 network: ") + text;
    return {};
}

// The networks as set elements: host bits cleared, those inside another left out (nftables
// refuses overlapping intervals in one set), widest first.
QStringList ipv4Elements(QList<Ipv4Network> networks) {
    for (Ipv4Network& n : networks)
        n.address &= MaskOfPrefixLength(n.prefixLength);
    std::stable_sort(
        networks.begin(), networks.end(),
        [](const Ipv4Network& a, const Ipv4Network& b) { return a.prefixLength < b.prefixLength; });
    QList<Ipv4Network> kept;
    for (const Ipv4Network& n : std::as_const(networks)) {
        const bool inside = std::any_of(kept.cbegin(), kept.cend(), [&n](const Ipv4Network& k) {
            return InNetwork(n.address, k.address, k.prefixLength);
        });
        if (!inside)
            kept.append(n);
    }
    QStringList elements;
    for (const Ipv4Network& n : std::as_const(kept))
        elements << (n.prefixLength == 32 ? Ipv4Text(n.address)
                                          : Ipv4Text(n.address) + QLatin1Char('/') +
                                                QString::number(n.prefixLength));
    return elements;
}

QStringList ipv6Elements(const QList<Ipv6Network>& networks) {
    QList<QPair<Ipv6Bytes, int>> sorted;
    for (const Ipv6Network& n : networks)
        sorted.append({masked(bytesOf(n.address), n.prefixLength), n.prefixLength});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    QList<QPair<Ipv6Bytes, int>> kept;
    for (const auto& n : std::as_const(sorted)) {
        const bool inside = std::any_of(kept.cbegin(), kept.cend(), [&n](const auto& k) {
            return masked(n.first, k.second) == k.first;
        });
        if (!inside)
            kept.append(n);
    }
    QStringList elements;
    for (const auto& n : std::as_const(kept))
        elements << ipv6Text(n.first) + QLatin1Char('/') + QString::number(n.second);
    return elements;
}

QString setOf(const QStringList& elements) {
    return QStringLiteral("{ ") + elements.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

Ipv6Network ipv6Network(const char* text, int prefixLength) {
    return {QHostAddress(QLatin1String(text)), prefixLength};
}

} // namespace

QString ValidateTrafficBlock(const TrafficBlock& block) {
    if (block.tunnels.size() > MaxBlockTunnels)
        return QStringLiteral("%1 tunnels").arg(block.tunnels.size());
    if (block.servers.size() > MaxBlockServers)
        return QStringLiteral("%1 servers").arg(block.servers.size());
    if (block.ipv4Local.size() > MaxBlockNetworks || block.ipv6Local.size() > MaxBlockNetworks)
        return QStringLiteral("%1 local networks")
            .arg(block.ipv4Local.size() + block.ipv6Local.size());
    for (const QString& tunnel : block.tunnels)
        if (!isInterfaceName(tunnel))
            return QStringLiteral("not a tunnel's interface name: ") + tunnel.left(40);
    for (const IpAddr server : block.servers)
        if (!IsRoutableHost(server))
            return QStringLiteral("not a server address: ") + Ipv4Text(server);
    for (const Ipv4Network& network : block.ipv4Local)
        if (const QString problem = ipv4Problem(network); !problem.isEmpty())
            return problem;
    for (const Ipv6Network& network : block.ipv6Local)
        if (const QString problem = ipv6Problem(network); !problem.isEmpty())
            return problem;
    return {};
}

QByteArray LiftTrafficBlockScript() {
    // Adding an existing table changes nothing, so the delete always finds one.
    return QStringLiteral("add table %1 %2\ndelete table %1 %2\n")
        .arg(QLatin1String(TrafficBlockFamily), QLatin1String(TrafficBlockTable))
        .toUtf8();
}

std::optional<QByteArray> TrafficBlockScript(const TrafficBlock& block, QString* error) {
    QString problem = ValidateTrafficBlock(block);
    if (problem.isEmpty() && !block.blocksAnything())
        problem = QStringLiteral("the block blocks nothing");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }

    QStringList jumps;
    if (block.ipv6)
        jumps
            << QStringLiteral("\t\tmeta nfproto ipv6 jump %1\n").arg(QLatin1String(Ipv6BlockChain));
    if (block.ipv4)
        jumps << QStringLiteral("\t\tmeta nfproto ipv4 jump %1\n")
                     .arg(QLatin1String(KillSwitchChain));

    // The script replaces the whole table in one transaction: the old rules hold until the new
    // ones do.
    QString text = QString::fromUtf8(LiftTrafficBlockScript());
    text += QStringLiteral("table %1 %2 {\n")
                .arg(QLatin1String(TrafficBlockFamily), QLatin1String(TrafficBlockTable));
    // What this machine sends, and what it forwards for others (virtual machines, containers):
    // both leave with its address.
    text += QStringLiteral("\tchain output {\n"
                           "\t\ttype filter hook output priority filter; policy accept;\n"
                           "\t\toifname \"lo\" accept\n") +
            jumps.join(QString()) + QStringLiteral("\t}\n");
    text += QStringLiteral("\tchain forward {\n"
                           "\t\ttype filter hook forward priority filter; policy accept;\n") +
            jumps.join(QString()) + QStringLiteral("\t}\n");
    // The block refuses with an error the sender sees at once, so programs fail fast instead
    // of waiting for a timeout: a TCP reset for TCP (an ICMP error reaching a socket that is
    // still busy sending its first SYN only counts at the next retransmission, a second
    // later), ICMP "administratively prohibited" for the rest. "return" hands a packet back to
    // the base chain, whose policy accepts it: other tables of the machine still decide.
    const QString refuse = QStringLiteral("\t\tmeta l4proto tcp reject with tcp reset\n"
                                          "\t\treject with icmpx type admin-prohibited\n");
    if (block.ipv6) {
        QList<Ipv6Network> passing = {ipv6Network("fe80::", 10), ipv6Network("ff02::", 16)};
        passing += block.ipv6Local;
        text += QStringLiteral("\tchain %1 {\n").arg(QLatin1String(Ipv6BlockChain));
        text += QStringLiteral("\t\tip6 daddr %1 return\n").arg(setOf(ipv6Elements(passing)));
        text += refuse + QStringLiteral("\t}\n");
    }
    if (block.ipv4) {
        text += QStringLiteral("\tchain %1 {\n").arg(QLatin1String(KillSwitchChain));
        if (!block.tunnels.isEmpty()) {
            QStringList names;
            for (const QString& tunnel : block.tunnels)
                names << QLatin1Char('"') + tunnel + QLatin1Char('"');
            text += QStringLiteral("\t\toifname %1 return\n").arg(setOf(names));
        }
        QList<Ipv4Network> passing;
        for (const IpAddr server : block.servers)
            passing.append({server, 32});
        if (block.localNetwork) {
            passing += block.ipv4Local;
            passing.append({*ParseIpv4(QStringLiteral("224.0.0.0")), 24});
            passing.append({0xFFFFFFFFu, 32});
        }
        if (!passing.isEmpty())
            text += QStringLiteral("\t\tip daddr %1 return\n").arg(setOf(ipv4Elements(passing)));
        // The lease of the machine's own address must not run out while the block holds.
        text += QStringLiteral("\t\tudp sport 68 udp dport 67 return\n");
        text += refuse + QStringLiteral("\t}\n");
    }
    text += QStringLiteral("}\n");
    return text.toUtf8();
}

} // namespace kvt
