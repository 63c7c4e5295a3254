#include "netcfg/network_platform.h"

#include "netcfg/network_tables.h"
#include "netcfg/privileged_network.h"

namespace kvt {

namespace {
NetworkTables* tablesInUse = nullptr;
PrivilegedNetwork* privilegedInUse = nullptr;
} // namespace

NetworkTables& networkTables() {
    return tablesInUse ? *tablesInUse : platformNetworkTables();
}

PrivilegedNetwork& privilegedNetwork() {
    return privilegedInUse ? *privilegedInUse : platformPrivilegedNetwork();
}

void setNetworkPlatform(NetworkTables* tables, PrivilegedNetwork* privileged) {
    tablesInUse = tables;
    privilegedInUse = privileged;
}

} // namespace kvt
