#pragma once

#include "netcfg/dns_actions.h"
#include "netcfg/network_configuration.h"
#include "netcfg/privileged_network.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kvt {

class NetworkTables;

// A route of the program's list: three dotted texts. An entry with an empty destination is
// free.
struct Tmyrouter {
    QString destionation;
    QString mask;
    QString gateway;
};

// The machine's routes and DNS servers as the client changes them: the direct route that keeps
// the service's backend outside the tunnel while connected, the DNS servers of the physical and
// the tunnel adapter that the settings dialog sets and restores, and the preparation of mode
// two. All on the user-interface thread. Reads go to `tables`, changes to `privileged`.
class MachineNetworkConfiguration final : public NetworkConfiguration, public DnsActions {
public:
    MachineNetworkConfiguration(NetworkTables& tables, PrivilegedNetwork& privileged);

    // --- Where the values of other subsystems come from; each is empty until set ---
    // The direct-route address of the session (the login's answer).
    std::function<QString()> directRouteAddress;
    // The client address of the current remote-access connection; empty when not connected.
    std::function<QString()> clientAddress;

    // --- Routes ---
    // 2000 entries; only entry 0 is ever filled.
    QList<Tmyrouter> routerlist;
    // The route type selector changed (and once at the main window's show initialisation):
    // the global type, item index 0, fills the list with the direct route.
    void routetypeChange(int itemIndex) override;
    // Entry 0 := the direct-route address, mask 255.255.255.255, and the next hop of the first
    // row of the sorted route table (the gateway in use).
    void setdirectroute();
    // Adds each used entry as a host route of this program through its gateway. Nothing is
    // added for a destination that is not an IPv4 address, nor for a loopback, link-local,
    // own or directly connected one (it needs no gateway), nor without a gateway.
    void addrouterlist() override;
    // Removes exactly the routes addrouterlist added; a route the user made stays.
    void delrouterlist() override;
    // The routes addrouterlist added and delrouterlist has not removed.
    const QList<OwnRoute>& addedRoutes() const { return added_; }

    // --- DNS ---
    QString LocalDns;       // servers of the physical adapter at the last getlocaldns, by ","
    QString LocalDnsSource; // "2" its own list, "3" its DHCP list; empty until captured
    QString DnsChanged;     // "2" once setlocaldns or setvpndns has run past its first check
    // Records the DNS servers of the physical adapter (the adapter whose first gateway is the
    // gateway of routerlist entry 0). Failures leave the values as they were.
    void getlocaldns() override;
    // Writes `list` as the DNS servers of the physical adapter; "aa" clears them. A list that is
    // not IPv4 addresses separated by commas is refused with a message and nothing is written
    // (false). Nothing happens without a direct route (entry 0 free).
    bool setlocaldns(const QString& list) override;
    // The same for the tunnel adapter: the adapter whose first address is the client address.
    bool setvpndns(const QString& list) override;
    // The settings dialog's "restore": only when DnsChanged is "2", writes back what
    // getlocaldns recorded (LocalDnsSource "2"), or clears the list so that the DHCP servers
    // apply (LocalDnsSource "3").
    void restorelocaldns() override;

    // --- Mode two ---
    bool prepareModeTwo(const std::function<void(const QString&)>& setStatusRed) override;
    // The preparation of the machine for L2TP without IPsec: the machine value
    // "ProhibitIpSec" = 1 under the RasMan parameters key, then the kernel's L2TP modules.
    // Keeps the window responsive while it waits; failures are ignored.
    void forcel2tp();

private:
    bool writeDns(const QString& adapter, const QString& list, bool recorded);
    QString physicalAdapter();
    QString tunnelAdapter();

    NetworkTables& tables_;
    PrivilegedNetwork& privileged_;
    QList<OwnRoute> added_;
};

// The configuration of this machine over the process-wide tables and privileged operations;
// first removes what a killed run of the program left behind (its routes, and DNS servers it
// set on adapters that are gone).
std::unique_ptr<MachineNetworkConfiguration> CreateNetworkConfiguration();

// The refusal of a DNS server list that is not IPv4 addresses separated by commas, in the
// current language.
QString DnsListRefusedText();

// The registry key and value of the mode-two preparation (machine root).
inline constexpr char RasManParametersKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
inline constexpr char ProhibitIpSecValue[] = "ProhibitIpSec";

} // namespace kvt
