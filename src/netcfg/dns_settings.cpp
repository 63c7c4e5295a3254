// The DNS servers of the physical and the tunnel adapter, set on the user's request from the
// settings dialog and restored from what the main window's show initialisation recorded.

#include "common/text_choice.h"
#include "common/user_prompts.h"
#include "netcfg/machine_network_configuration.h"
#include "netcfg/network_tables.h"

namespace kvt {

namespace {

const QString ClearList = QStringLiteral("aa");

QString withoutSpaces(QString text) {
    text.remove(QLatin1Char(' '));
    return text;
}

// A list as recorded from the machine: addresses of either family separated by commas.
std::optional<QList<QHostAddress>> recordedServers(const QString& list) {
    QList<QHostAddress> servers;
    for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress address(piece.trimmed());
        if (address.isNull())
            return std::nullopt;
        servers.append(address);
    }
    return servers;
}

} // namespace

QString DnsListRefusedText() {
    return Tr("The DNS servers must be IPv4 addresses separated by commas, for example "
              "8.8.8.8,8.8.4.4",
              "DNS服务器必须是用英文逗号分隔的IPv4地址，例如 8.8.8.8,8.8.4.4");
}

QString MachineNetworkConfiguration::physicalAdapter() {
    const QString gateway = routerlist.value(0).gateway;
    if (gateway.isEmpty())
        return {};
    const TableRead<AdapterInfo> adapters = tables_.adapters();
    for (const AdapterInfo& adapter : adapters.rows)
        if (withoutSpaces(adapter.GatewayList.value(0)) == gateway)
            return adapter.AdapterName;
    return {};
}

QString MachineNetworkConfiguration::tunnelAdapter() {
    const QString client = clientAddress ? clientAddress() : QString();
    if (client.isEmpty())
        return {};
    // The first address of each adapter, compared whole: 10.0.0.5 is not 10.0.0.55.
    const TableRead<AdapterInfo> adapters = tables_.adapters();
    for (const AdapterInfo& adapter : adapters.rows)
        if (adapter.IPAddressList.value(0).compare(client, Qt::CaseInsensitive) == 0)
            return adapter.AdapterName;
    return {};
}

void MachineNetworkConfiguration::getlocaldns() {
    if (routerlist.value(0).destionation.isEmpty())
        return;
    const QString adapter = physicalAdapter();
    if (adapter.isEmpty())
        return;
    const AdapterDns dns = tables_.adapterDns(adapter);
    if (!dns.error.isEmpty())
        return;
    LocalDns = dns.staticServers.join(QLatin1Char(','));
    LocalDnsSource = QStringLiteral("2");
    if (LocalDns.isEmpty()) {
        LocalDns = dns.dhcpServers.join(QLatin1Char(','));
        LocalDnsSource = QStringLiteral("3");
    }
}

bool MachineNetworkConfiguration::writeDns(const QString& adapter, const QString& list,
                                           bool recorded) {
    QList<QHostAddress> servers;
    if (list != ClearList) {
        if (recorded) {
            const std::optional<QList<QHostAddress>> parsed = recordedServers(list);
            if (!parsed)
                return false;
            servers = *parsed;
        } else {
            const std::optional<QList<IpAddr>> parsed = ParseDnsServerList(list);
            if (!parsed)
                return false;
            for (const IpAddr address : *parsed)
                servers.append(QHostAddress(Ipv4Text(address)));
        }
    }
    if (!adapter.isEmpty())
        privileged_.setAdapterDns(adapter, servers);
    return true;
}

bool MachineNetworkConfiguration::setlocaldns(const QString& list) {
    // The text is the user's (or a fixed choice): it is checked before anything else, so that
    // nothing but addresses ever reaches the resolver's configuration.
    if (list != ClearList && !ParseDnsServerList(list)) {
        Prompts().message(DnsListRefusedText(), UserPrompts::Icon::Warning);
        return false;
    }
    if (routerlist.value(0).destionation.isEmpty())
        return true;
    writeDns(physicalAdapter(), list, false);
    DnsChanged = QStringLiteral("2");
    return true;
}

bool MachineNetworkConfiguration::setvpndns(const QString& list) {
    if (list != ClearList && !ParseDnsServerList(list)) {
        Prompts().message(DnsListRefusedText(), UserPrompts::Icon::Warning);
        return false;
    }
    if (routerlist.value(0).destionation.isEmpty())
        return true;
    writeDns(tunnelAdapter(), list, false);
    DnsChanged = QStringLiteral("2");
    return true;
}

void MachineNetworkConfiguration::restorelocaldns() {
    if (DnsChanged != u"2" || routerlist.value(0).destionation.isEmpty())
        return;
    if (LocalDnsSource == u"2")
        writeDns(physicalAdapter(), LocalDns.isEmpty() ? ClearList : LocalDns, true);
    else if (LocalDnsSource == u"3")
        writeDns(physicalAdapter(), ClearList, true);
}

} // namespace kvt
