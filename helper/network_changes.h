#pragma once

#include "common/helper_protocol.h"
#include "netcfg/privileged_network.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

namespace kvt {
class NetworkTables;
}

namespace kvt::helperd {

// The route and DNS requests of the helper's clients, carried out by the machine's network
// layer in this process. Every field is checked here before it reaches that layer. Each route
// a client adds and each adapter whose DNS servers it sets is recorded under the client: a
// client deletes only its own routes and reverts only adapters it changed, and when it goes
// (undo) its routes are deleted and its adapters get back the servers they had before its
// first change, the last changed first (where one adapter's servers stand in for another's,
// as the resolver file's own lines do for an adapter without a block, each adapter's record
// was taken after the earlier changes).
class NetworkChanges {
public:
    NetworkChanges(NetworkTables& tables, PrivilegedNetwork& network);

    helper::OwnRoutes listOwnRoutes();
    helper::Result addOwnRoute(quint64 client, const helper::AddOwnRoute& request);
    helper::Result deleteOwnRoute(quint64 client, const helper::DeleteOwnRoute& request);
    helper::Result setAdapterDns(quint64 client, const helper::SetAdapterDns& request);
    helper::Result revertAdapterDns(quint64 client, const helper::RevertAdapterDns& request);
    helper::L2tpPreparation prepareL2tp();

    // Undoes what the client changed and forgets it.
    void undo(quint64 client);
    // What the client changed: its routes, the adapters whose servers it set.
    QString describe(quint64 client) const;

private:
    struct ChangedAdapter {
        QString name;
        quint32 index = 0;  // the adapter's interface index when it was first changed
        QStringList before; // its servers then
    };
    struct Changes {
        QList<OwnRoute> routes;
        QList<ChangedAdapter> adapters; // in the order of their first change
        ChangedAdapter* adapter(const QString& name);
    };

    NetworkTables& tables_;
    PrivilegedNetwork& network_;
    std::map<quint64, Changes> clients_;
};

// Why the helper refuses a route of a client; empty when it is a valid one.
QString RouteRefusal(const helper::Ipv4Route& route);
// Why the helper refuses a DNS server; empty when it can be one.
QString DnsServerRefusal(quint32 server);

} // namespace kvt::helperd
