#include "netcfg/linux/rtnetlink.h"

#include <netlink/attr.h>
#include <netlink/cache.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

#include <linux/if.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace kvt::rtnetlink {

namespace {

constexpr quint32 MainTable = RT_TABLE_MAIN;
constexpr quint32 LocalTable = RT_TABLE_LOCAL;

QString libnlError(const char* what, int error) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(nl_geterror(error)));
}

// A connected NETLINK_ROUTE socket, closed with the object.
class Socket {
public:
    Socket() : sk_(nl_socket_alloc()) {
        if (!sk_) {
            error_ = QStringLiteral("netlink: out of memory");
            return;
        }
        if (const int err = nl_connect(sk_, NETLINK_ROUTE); err < 0) {
            error_ = libnlError("netlink", err);
            nl_socket_free(sk_);
            sk_ = nullptr;
        }
    }
    ~Socket() {
        if (sk_)
            nl_socket_free(sk_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    nl_sock* get() const { return sk_; }
    const QString& error() const { return error_; }

private:
    nl_sock* sk_;
    QString error_;
};

class Cache {
public:
    Cache() = default;
    ~Cache() {
        if (cache_)
            nl_cache_free(cache_);
    }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    nl_cache** out() { return &cache_; }
    template <typename T>
    QList<T*> objects() const {
        QList<T*> list;
        for (nl_object* o = nl_cache_get_first(cache_); o; o = nl_cache_get_next(o))
            list.append(reinterpret_cast<T*>(o));
        return list;
    }

private:
    nl_cache* cache_ = nullptr;
};

IpAddr ipv4Of(const nl_addr* address) {
    if (!address || nl_addr_get_family(address) != AF_INET || nl_addr_get_len(address) != 4)
        return 0;
    const auto* b = static_cast<const unsigned char*>(nl_addr_get_binary_addr(address));
    return IpAddr(b[0]) | IpAddr(b[1]) << 8 | IpAddr(b[2]) << 16 | IpAddr(b[3]) << 24;
}

// A new libnl address of `address`/`prefixLength`; the caller puts it.
nl_addr* newAddress(IpAddr address, int prefixLength) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(address & 0xFF),
                                    static_cast<unsigned char>(address >> 8 & 0xFF),
                                    static_cast<unsigned char>(address >> 16 & 0xFF),
                                    static_cast<unsigned char>(address >> 24 & 0xFF)};
    nl_addr* a = nl_addr_build(AF_INET, bytes, sizeof bytes);
    if (a)
        nl_addr_set_prefixlen(a, prefixLength);
    return a;
}

QByteArray bytesOf(const nl_addr* address) {
    if (!address)
        return {};
    return QByteArray(static_cast<const char*>(nl_addr_get_binary_addr(address)),
                      int(nl_addr_get_len(address)));
}

int arpTypeOfState(int state) {
    if (state & NUD_PERMANENT)
        return ArpTypeStatic;
    if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE))
        return ArpTypeDynamic;
    if (state & (NUD_FAILED | NUD_INCOMPLETE))
        return ArpTypeInvalid;
    return ArpTypeOther;
}

quint32 routeTypeOf(int type, IpAddr gateway) {
    switch (type) {
    case RTN_UNICAST:
        return gateway != 0 ? RouteTypeIndirect : RouteTypeDirect;
    case RTN_LOCAL:
    case RTN_BROADCAST:
    case RTN_MULTICAST:
        return RouteTypeDirect;
    case RTN_BLACKHOLE:
    case RTN_UNREACHABLE:
    case RTN_PROHIBIT:
        return RouteTypeInvalid;
    default:
        return RouteTypeOther;
    }
}

// The route of this program that `route` describes, as a libnl object; the caller puts it.
rtnl_route* newOwnRoute(const OwnRoute& route) {
    rtnl_route* r = rtnl_route_alloc();
    if (!r)
        return nullptr;
    rtnl_route_set_family(r, AF_INET);
    nl_addr* destination = newAddress(route.destination, route.prefixLength);
    rtnl_route_set_dst(r, destination);
    nl_addr_put(destination);
    rtnl_route_set_table(r, MainTable);
    rtnl_route_set_protocol(r, OwnRouteProtocol);
    rtnl_route_set_type(r, RTN_UNICAST);
    rtnl_route_set_scope(r, route.gateway != 0 ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK);
    rtnl_route_set_priority(r, route.metric);
    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    if (route.gateway != 0) {
        nl_addr* gateway = newAddress(route.gateway, 32);
        rtnl_route_nh_set_gateway(hop, gateway);
        nl_addr_put(gateway);
    }
    if (route.interfaceIndex != 0)
        rtnl_route_nh_set_ifindex(hop, int(route.interfaceIndex));
    rtnl_route_add_nexthop(r, hop);
    return r;
}

bool validOwnRoute(const OwnRoute& route, QString* why) {
    if (route.prefixLength < 0 || route.prefixLength > 32) {
        *why = QStringLiteral("prefix length %1 out of range").arg(route.prefixLength);
        return false;
    }
    if ((route.destination & ~MaskOfPrefixLength(route.prefixLength)) != 0) {
        *why = QStringLiteral("destination has bits outside its prefix");
        return false;
    }
    if (route.gateway == 0 && route.interfaceIndex == 0) {
        *why = QStringLiteral("a route needs a gateway or an interface");
        return false;
    }
    if (route.gateway != 0 && !IsRoutableHost(route.gateway)) {
        *why = QStringLiteral("the gateway %1 is not a host address").arg(Ipv4Text(route.gateway));
        return false;
    }
    return true;
}

// Reads the answer to a route lookup.
int readLookupAnswer(nl_msg* msg, void* arg) {
    auto* choice = static_cast<RouteChoice*>(arg);
    nlmsghdr* header = nlmsg_hdr(msg);
    if (header->nlmsg_type != RTM_NEWROUTE)
        return NL_SKIP;
    const auto* r = static_cast<const rtmsg*>(nlmsg_data(header));
    nlattr* attributes[RTA_MAX + 1] = {};
    if (nlmsg_parse(header, sizeof(rtmsg), attributes, RTA_MAX, nullptr) < 0)
        return NL_SKIP;
    if (r->rtm_type != RTN_UNICAST && r->rtm_type != RTN_LOCAL)
        return NL_SKIP;
    choice->found = true;
    choice->local = r->rtm_type == RTN_LOCAL;
    if (nlattr* gateway = attributes[RTA_GATEWAY]; gateway && nla_len(gateway) == 4) {
        const auto* b = static_cast<const unsigned char*>(nla_data(gateway));
        choice->gateway =
            IpAddr(b[0]) | IpAddr(b[1]) << 8 | IpAddr(b[2]) << 16 | IpAddr(b[3]) << 24;
    }
    if (nlattr* oif = attributes[RTA_OIF])
        choice->interfaceIndex = nla_get_u32(oif);
    return NL_OK;
}

// Reads one kernel table into a libnl cache over a socket of its own and hands each object
// to `keep`, which appends the rows it wants; a failure leaves only the error.
template <typename Object, typename Row, typename Fill, typename Keep>
TableRead<Row> readTable(const char* what, Fill fill, Keep keep) {
    TableRead<Row> read;
    Socket sk;
    if (!sk.get()) {
        read.error = sk.error();
        return read;
    }
    Cache cache;
    if (const int err = fill(sk.get(), cache.out()); err < 0) {
        read.error = libnlError(what, err);
        return read;
    }
    for (Object* object : cache.objects<Object>())
        keep(object, read.rows);
    return read;
}

int fillRoutes(nl_sock* sk, nl_cache** cache) {
    return rtnl_route_alloc_cache(sk, AF_INET, 0, cache);
}

} // namespace

TableRead<Link> links() {
    return readTable<rtnl_link, Link>(
        "links",
        [](nl_sock* sk, nl_cache** cache) { return rtnl_link_alloc_cache(sk, AF_UNSPEC, cache); },
        [](rtnl_link* l, QList<Link>& rows) {
            Link link;
            link.index = quint32(rtnl_link_get_ifindex(l));
            link.name = QString::fromLocal8Bit(rtnl_link_get_name(l));
            if (const char* kind = rtnl_link_get_type(l))
                link.kind = QString::fromLatin1(kind);
            link.arpType = rtnl_link_get_arptype(l);
            link.hardwareAddress = bytesOf(rtnl_link_get_addr(l));
            link.operState = rtnl_link_get_operstate(l);
            link.pointToPoint = (rtnl_link_get_flags(l) & IFF_POINTOPOINT) != 0;
            rows.append(link);
        });
}

TableRead<Address> ipv4Addresses() {
    return readTable<rtnl_addr, Address>(
        "addresses", [](nl_sock* sk, nl_cache** cache) { return rtnl_addr_alloc_cache(sk, cache); },
        [](rtnl_addr* a, QList<Address>& rows) {
            if (rtnl_addr_get_family(a) != AF_INET)
                return;
            Address address;
            address.index = quint32(rtnl_addr_get_ifindex(a));
            address.local = ipv4Of(rtnl_addr_get_local(a));
            address.prefixLength = rtnl_addr_get_prefixlen(a);
            address.validLifetime = rtnl_addr_get_valid_lifetime(a);
            rows.append(address);
        });
}

TableRead<ArpEntry> neighbours() {
    return readTable<rtnl_neigh, ArpEntry>(
        "neighbours",
        [](nl_sock* sk, nl_cache** cache) { return rtnl_neigh_alloc_cache(sk, cache); },
        [](rtnl_neigh* n, QList<ArpEntry>& rows) {
            if (rtnl_neigh_get_family(n) != AF_INET)
                return;
            ArpEntry entry;
            entry.index = quint32(rtnl_neigh_get_ifindex(n));
            entry.address = ipv4Of(rtnl_neigh_get_dst(n));
            entry.physical = bytesOf(rtnl_neigh_get_lladdr(n));
            entry.type = arpTypeOfState(rtnl_neigh_get_state(n));
            rows.append(entry);
        });
}

TableRead<RouteRow> routes() {
    return readTable<rtnl_route, RouteRow>(
        "routes", fillRoutes, [](rtnl_route* r, QList<RouteRow>& rows) {
            const quint32 table = rtnl_route_get_table(r);
            if (rtnl_route_get_family(r) != AF_INET || (table != MainTable && table != LocalTable))
                return;
            RouteRow row;
            row.table = table;
            const nl_addr* destination = rtnl_route_get_dst(r);
            const int prefix = destination ? int(nl_addr_get_prefixlen(destination)) : 0;
            row.destination = ipv4Of(destination);
            row.mask = MaskOfPrefixLength(prefix);
            if (rtnl_route_get_nnexthops(r) > 0) {
                rtnl_nexthop* hop = rtnl_route_nexthop_n(r, 0);
                row.nextHop = ipv4Of(rtnl_route_nh_get_gateway(hop));
                row.interfaceIndex = quint32(rtnl_route_nh_get_ifindex(hop));
            }
            row.type = routeTypeOf(rtnl_route_get_type(r), row.nextHop);
            row.protocol = rtnl_route_get_protocol(r);
            row.metric1 = rtnl_route_get_priority(r);
            rows.append(row);
        });
}

RouteChoice lookup(IpAddr address) {
    RouteChoice choice;
    Socket sk;
    if (!sk.get())
        return choice;
    // One request, one answer (or an error): no acknowledgement to wait for.
    nl_socket_disable_auto_ack(sk.get());
    nl_msg* msg = nlmsg_alloc_simple(RTM_GETROUTE, 0);
    if (!msg)
        return choice;
    rtmsg request{};
    request.rtm_family = AF_INET;
    request.rtm_dst_len = 32;
    const unsigned char bytes[4] = {static_cast<unsigned char>(address & 0xFF),
                                    static_cast<unsigned char>(address >> 8 & 0xFF),
                                    static_cast<unsigned char>(address >> 16 & 0xFF),
                                    static_cast<unsigned char>(address >> 24 & 0xFF)};
    const bool built = nlmsg_append(msg, &request, sizeof request, NLMSG_ALIGNTO) == 0 &&
                       nla_put(msg, RTA_DST, sizeof bytes, bytes) == 0;
    const int sent = built ? nl_send_auto(sk.get(), msg) : -1;
    nlmsg_free(msg);
    if (sent < 0)
        return choice;
    nl_socket_modify_cb(sk.get(), NL_CB_VALID, NL_CB_CUSTOM, readLookupAnswer, &choice);
    if (nl_recvmsgs_default(sk.get()) < 0)
        return RouteChoice{};
    return choice;
}

TableRead<OwnRoute> ownRoutes() {
    return readTable<rtnl_route, OwnRoute>(
        "routes", fillRoutes, [](rtnl_route* r, QList<OwnRoute>& rows) {
            if (rtnl_route_get_family(r) != AF_INET || rtnl_route_get_table(r) != MainTable ||
                rtnl_route_get_protocol(r) != OwnRouteProtocol)
                return;
            OwnRoute route;
            const nl_addr* destination = rtnl_route_get_dst(r);
            route.destination = ipv4Of(destination);
            route.prefixLength = destination ? int(nl_addr_get_prefixlen(destination)) : 0;
            if (rtnl_route_get_nnexthops(r) > 0) {
                rtnl_nexthop* hop = rtnl_route_nexthop_n(r, 0);
                route.gateway = ipv4Of(rtnl_route_nh_get_gateway(hop));
                route.interfaceIndex = quint32(rtnl_route_nh_get_ifindex(hop));
            }
            route.metric = rtnl_route_get_priority(r);
            rows.append(route);
        });
}

NetworkChange addOwnRoute(const OwnRoute& route) {
    NetworkChange change;
    QString why;
    if (!validOwnRoute(route, &why))
        return {NLE_INVAL, why};
    Socket sk;
    if (!sk.get())
        return {NLE_FAILURE, sk.error()};
    rtnl_route* r = newOwnRoute(route);
    if (!r)
        return {NLE_NOMEM, QStringLiteral("out of memory")};
    if (const int err = rtnl_route_add(sk.get(), r, NLM_F_EXCL); err < 0)
        change = {-err, libnlError(qPrintable(OwnRouteText(route)), err)};
    rtnl_route_put(r);
    return change;
}

NetworkChange deleteOwnRoute(const OwnRoute& route) {
    NetworkChange change;
    QString why;
    if (!validOwnRoute(route, &why))
        return {NLE_INVAL, why};
    Socket sk;
    if (!sk.get())
        return {NLE_FAILURE, sk.error()};
    rtnl_route* r = newOwnRoute(route);
    if (!r)
        return {NLE_NOMEM, QStringLiteral("out of memory")};
    if (const int err = rtnl_route_delete(sk.get(), r, 0); err < 0)
        change = {-err, libnlError(qPrintable(OwnRouteText(route)), err)};
    rtnl_route_put(r);
    return change;
}

} // namespace kvt::rtnetlink
