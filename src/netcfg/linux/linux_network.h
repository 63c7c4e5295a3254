#pragma once

#include "netcfg/network_tables.h"
#include "netcfg/privileged_network.h"

#include <QString>

#include <memory>

namespace kvt {

class ResolverFile;
class ResolvedDns;

// How the Linux network layer is set up; fixed when it is made, never by its callers.
struct LinuxNetworkConfig {
    enum class Dns {
        Automatic,    // systemd-resolved when it runs on the bus, else the resolver file
        ResolverFile, // the resolver file only
        Resolved,     // systemd-resolved only
    };
    Dns dns = Dns::Automatic;
    QString resolverFile = QStringLiteral("/etc/resolv.conf");
    // The bus resolved is reached on; empty for the system bus.
    QString resolvedBusAddress;
    // The modprobe that loads the L2TP modules; empty finds it in /usr/sbin, /sbin, PATH.
    QString modprobe;

    // KVT_RESOLV_CONF names the resolver file; with it set, the file is used even where
    // resolved runs, so that a demo or test never touches the machine's own DNS setting.
    // KVT_MODPROBE names the modprobe.
    static LinuxNetworkConfig fromEnvironment();
};

// The network of this machine over rtnetlink (adapters, neighbours, routes), the DNS setting
// of systemd-resolved or the resolver file, and modprobe for the L2TP modules: the reads and,
// run as root, the privileged changes in this process.
class LinuxNetwork final : public NetworkTables, public PrivilegedNetwork {
public:
    explicit LinuxNetwork(LinuxNetworkConfig config = {});
    ~LinuxNetwork() override;

    bool usesResolved() const { return resolved_ != nullptr; }
    const LinuxNetworkConfig& config() const { return config_; }

    // NetworkTables
    TableRead<AdapterInfo> adapters() override;
    TableRead<ArpEntry> neighbours() override;
    TableRead<RouteRow> routes() override;
    RouteChoice routeTo(IpAddr address) override;
    AdapterDns adapterDns(const QString& adapter) override;

    // PrivilegedNetwork
    QList<OwnRoute> ownRoutes() override;
    NetworkChange addOwnRoute(const OwnRoute& route) override;
    NetworkChange deleteOwnRoute(const OwnRoute& route) override;
    NetworkChange setAdapterDns(const QString& adapter,
                                const QList<QHostAddress>& servers) override;
    NetworkChange revertAdapterDns(const QString& adapter) override;
    NetworkChange removeLeftovers() override;
    L2tpPrepared prepareL2tp() override;

private:
    bool carriesDefaultRoute(quint32 index);

    LinuxNetworkConfig config_;
    std::unique_ptr<ResolverFile> file_;
    std::unique_ptr<ResolvedDns> resolved_;
};

} // namespace kvt
