#pragma once

namespace kvt {

class NetworkTables;
class PrivilegedNetwork;

// The platform's own implementations (defined by the platform layer), created on first use
// from the environment: KVT_RESOLV_CONF names the resolver file (default /etc/resolv.conf).
NetworkTables& platformNetworkTables();
PrivilegedNetwork& platformPrivilegedNetwork();

// Puts other implementations in place of the platform's for networkTables() and
// privilegedNetwork() (not owned); nullptr puts the platform's back.
void setNetworkPlatform(NetworkTables* tables, PrivilegedNetwork* privileged);

} // namespace kvt
