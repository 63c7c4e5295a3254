#pragma once

namespace kvt {

class NetworkTables;
class PrivilegedNetwork;

// The platform's own implementations (defined by the platform layer), created on first use
// from the environment: KVT_RESOLV_CONF names the resolver file (default /etc/resolv.conf).
NetworkTables& platformNetworkTables();
PrivilegedNetwork& platformPrivilegedNetwork();

} // namespace kvt
