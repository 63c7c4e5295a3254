#include "netcfg/linux/linux_network.h"

#include "common/pump_wait.h"
#include "netcfg/linux/resolved_dns.h"
#include "netcfg/linux/resolver_file.h"
#include "netcfg/linux/rtnetlink.h"
#include "netcfg/network_platform.h"
#include "netcfg/processes.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <net/if.h>
#include <net/if_arp.h>

namespace kvt {

namespace {

constexpr int ModprobeTimeoutMs = 15000;

QDBusConnection resolvedBus(const QString& address) {
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("kvt-resolved"));
}

quint32 adapterType(quint32 arpType) {
    switch (arpType) {
    case ARPHRD_ETHER:
        return AdapterTypeEthernet;
    case ARPHRD_PPP:
        return AdapterTypePpp;
    case ARPHRD_LOOPBACK:
        return AdapterTypeLoopback;
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
        return AdapterTypeTunnel;
    default:
        return AdapterTypeOther;
    }
}

QString macText(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QStringLiteral("00-00-00-00-00-00");
    QStringList parts;
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

QString modprobeProgram(const QString& configured) {
    if (!configured.isEmpty())
        return configured;
    for (const char* path : {"/usr/sbin/modprobe", "/sbin/modprobe"})
        if (QFileInfo(QLatin1String(path)).isExecutable())
            return QLatin1String(path);
    return QStandardPaths::findExecutable(QStringLiteral("modprobe"));
}

} // namespace

LinuxNetworkConfig LinuxNetworkConfig::fromEnvironment() {
    LinuxNetworkConfig config;
    const QString file = qEnvironmentVariable("KVT_RESOLV_CONF");
    if (!file.isEmpty()) {
        config.resolverFile = file;
        config.dns = Dns::ResolverFile;
    }
    config.modprobe = qEnvironmentVariable("KVT_MODPROBE");
    return config;
}

LinuxNetwork::LinuxNetwork(LinuxNetworkConfig config)
    : config_(std::move(config)), file_(std::make_unique<ResolverFile>(config_.resolverFile)) {
    if (config_.dns != LinuxNetworkConfig::Dns::ResolverFile) {
        const QDBusConnection bus = resolvedBus(config_.resolvedBusAddress);
        if (config_.dns == LinuxNetworkConfig::Dns::Resolved || ResolvedDns::runsOn(bus))
            resolved_ = std::make_unique<ResolvedDns>(bus);
    }
}

LinuxNetwork::~LinuxNetwork() = default;

TableRead<AdapterInfo> LinuxNetwork::adapters() {
    TableRead<AdapterInfo> read;
    const TableRead<rtnetlink::Link> links = rtnetlink::links();
    if (!links.ok()) {
        read.error = links.error;
        return read;
    }
    const TableRead<rtnetlink::Address> addresses = rtnetlink::ipv4Addresses();
    TableRead<RouteRow> routeRows = rtnetlink::routes();
    SortRouteRows(routeRows.rows);
    QList<rtnetlink::Link> sorted = links.rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const rtnetlink::Link& a, const rtnetlink::Link& b) { return a.index < b.index; });
    for (const rtnetlink::Link& link : std::as_const(sorted)) {
        if (link.arpType == ARPHRD_LOOPBACK)
            continue;
        AdapterInfo adapter;
        adapter.AdapterName = link.name;
        adapter.Description =
            link.kind.isEmpty() ? AdapterTypeName(adapterType(link.arpType)) : link.kind;
        adapter.MacAddress = macText(link.hardwareAddress);
        adapter.Index = link.index;
        adapter.aType = adapterType(link.arpType);
        adapter.OperStatus = link.operState;
        bool firstAddress = true;
        for (const rtnetlink::Address& address : addresses.rows) {
            if (address.index != link.index)
                continue;
            const QString text = Ipv4Text(address.local);
            const QString mask = Ipv4Text(MaskOfPrefixLength(address.prefixLength));
            adapter.IPAddressList << text;
            adapter.IPMaskList << mask;
            if (firstAddress) {
                adapter.CurrIPAddress = text;
                adapter.CurrIPMask = mask;
                // An address with a finite lifetime came with a lease.
                adapter.DHCPEnabled = address.validLifetime != 0xFFFFFFFFu ? 1 : 0;
                firstAddress = false;
            }
        }
        adapter.IPAddressTot = int(adapter.IPAddressList.size());
        for (const RouteRow& row : routeRows.rows)
            if (row.table == 254 && row.destination == 0 && row.mask == 0 &&
                row.interfaceIndex == link.index && row.nextHop != 0)
                adapter.GatewayList << Ipv4Text(row.nextHop);
        adapter.DNSServerList = adapterDns(link.name).staticServers;
        read.rows.append(adapter);
    }
    return read;
}

TableRead<ArpEntry> LinuxNetwork::neighbours() {
    return rtnetlink::neighbours();
}

TableRead<RouteRow> LinuxNetwork::routes() {
    return rtnetlink::routes();
}

RouteChoice LinuxNetwork::routeTo(IpAddr address) {
    return rtnetlink::lookup(address);
}

AdapterDns LinuxNetwork::adapterDns(const QString& adapter) {
    // Neither resolved nor the resolver file tells the servers a lease supplied from those set
    // by hand: what the adapter uses is its own list, and its DHCP list stays empty.
    AdapterDns dns;
    if (!IsValidAdapterName(adapter)) {
        dns.error = QStringLiteral("not an adapter name: ") + adapter;
        return dns;
    }
    if (resolved_) {
        const int index = int(::if_nametoindex(adapter.toLocal8Bit().constData()));
        if (index == 0) {
            dns.error = QStringLiteral("no adapter ") + adapter;
            return dns;
        }
        dns.staticServers = resolved_->servers(index, &dns.error);
        return dns;
    }
    dns.staticServers = file_->servers(adapter, &dns.error);
    return dns;
}

bool LinuxNetwork::carriesDefaultRoute(quint32 index) {
    for (const RouteRow& row : rtnetlink::routes().rows)
        if (row.table == 254 && row.destination == 0 && row.mask == 0 &&
            row.interfaceIndex == index)
            return true;
    return false;
}

QList<OwnRoute> LinuxNetwork::ownRoutes() {
    return rtnetlink::ownRoutes().rows;
}

NetworkChange LinuxNetwork::addOwnRoute(const OwnRoute& route) {
    return rtnetlink::addOwnRoute(route);
}

NetworkChange LinuxNetwork::deleteOwnRoute(const OwnRoute& route) {
    return rtnetlink::deleteOwnRoute(route);
}

NetworkChange LinuxNetwork::setAdapterDns(const QString& adapter,
                                          const QList<QHostAddress>& servers) {
    if (!IsValidAdapterName(adapter))
        return {EINVAL, QStringLiteral("not an adapter name: ") + adapter};
    for (const QHostAddress& server : servers)
        if (server.isNull() || (server.protocol() != QAbstractSocket::IPv4Protocol &&
                                server.protocol() != QAbstractSocket::IPv6Protocol))
            return {EINVAL, QStringLiteral("not a server address: ") + server.toString()};
    const quint32 index = ::if_nametoindex(adapter.toLocal8Bit().constData());
    if (index == 0)
        return {ENODEV, QStringLiteral("no adapter ") + adapter};
    if (resolved_)
        return resolved_->setServers(int(index), servers);
    return file_->setServers(adapter, carriesDefaultRoute(index), servers);
}

NetworkChange LinuxNetwork::revertAdapterDns(const QString& adapter) {
    if (!IsValidAdapterName(adapter))
        return {EINVAL, QStringLiteral("not an adapter name: ") + adapter};
    if (resolved_) {
        // A link that is gone took its settings with it.
        const quint32 index = ::if_nametoindex(adapter.toLocal8Bit().constData());
        return index == 0 ? NetworkChange{} : resolved_->revert(int(index));
    }
    return file_->revert(adapter);
}

NetworkChange LinuxNetwork::removeLeftovers() {
    NetworkChange result;
    const TableRead<OwnRoute> routes = rtnetlink::ownRoutes();
    if (!routes.ok())
        result = {EIO, routes.error};
    for (const OwnRoute& route : routes.rows) {
        const NetworkChange removed = rtnetlink::deleteOwnRoute(route);
        if (!removed.ok() && result.ok())
            result = removed;
    }
    if (!resolved_) {
        const TableRead<rtnetlink::Link> links = rtnetlink::links();
        if (links.ok()) {
            QStringList names;
            for (const rtnetlink::Link& link : links.rows)
                names << link.name;
            const NetworkChange dns = file_->removeBlocksExcept(names);
            if (!dns.ok() && result.ok())
                result = dns;
        }
    }
    return result;
}

L2tpPrepared LinuxNetwork::prepareL2tp() {
    L2tpPrepared prepared;
    const QString modprobe = modprobeProgram(config_.modprobe);
    if (modprobe.isEmpty()) {
        prepared.text = QStringLiteral("modprobe was not found (install kmod)");
    } else {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(modprobe, {QStringLiteral("l2tp_ppp")});
        // The window keeps working while the module loads.
        QElapsedTimer waited;
        waited.start();
        if (process.waitForStarted()) {
            while (process.state() != QProcess::NotRunning &&
                   waited.elapsed() < ModprobeTimeoutMs && !QCoreApplication::closingDown())
                PumpWait(50);
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        }
        prepared.modulesLoaded = process.exitStatus() == QProcess::NormalExit &&
                                 process.exitCode() == 0 &&
                                 process.error() == QProcess::UnknownError;
        if (!prepared.modulesLoaded)
            prepared.text = QStringLiteral("modprobe l2tp_ppp: ") +
                            (process.error() != QProcess::UnknownError
                                 ? process.errorString()
                                 : QString::fromLocal8Bit(process.readAll()).trimmed());
    }
    // An xl2tpd of the system holds its own port, configuration and control file; each dial
    // has its own, so it can stay.
    for (const ProcessEntry& process : ListProcesses())
        if (process.exeName == u"xl2tpd" &&
            !GetProcessCommandLine(process.pid).contains(QStringLiteral("/dial-")))
            prepared.systemXl2tpd = true;
    return prepared;
}

// --- the platform's own ---

namespace {
// Made on first use and kept until the process ends: it holds a bus connection, which must
// not be torn down after the application object.
LinuxNetwork& platformNetwork() {
    static LinuxNetwork* const network = new LinuxNetwork(LinuxNetworkConfig::fromEnvironment());
    return *network;
}
} // namespace

NetworkTables& platformNetworkTables() {
    return platformNetwork();
}

PrivilegedNetwork& platformPrivilegedNetwork() {
    return platformNetwork();
}

} // namespace kvt
