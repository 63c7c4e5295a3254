#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The protocol between the client and kvt-helperd, the root service that alone starts the dial
// programs. It lives on the ground floor so that the helper and the client's dial layer share
// one definition.
//
// A connection carries frames: a 4-byte big-endian length, then that many payload bytes (at most
// MaxPayloadBytes). A payload is a 2-byte big-endian message type followed by the message's
// fields in a fixed order, each with a one-byte tag of its kind:
//
//   0x01 unsigned 32-bit number: 4 bytes, big-endian
//   0x02 yes/no: 1 byte, 0 or 1
//   0x03 text: 2-byte big-endian length, then that many bytes of UTF-8 (at most MaxTextBytes)
//   0x04 list: 2-byte big-endian count (at most MaxListItems), then each item's fields
//
// Decoding is strict: a wrong tag, a length past the end, invalid UTF-8, a yes/no other than 0
// or 1, bytes left over or an unknown message type make the whole payload invalid.
//
// The conversation: the client sends Hello; the helper answers Welcome, or Refusal and closes
// the connection (a user it does not serve, another protocol version). Then the client sends
// one request at a time and reads its answer; between answers the helper sends StateChanged and
// DialOutput events about the client's own dials. Requests carry only typed values: never a
// path, a program name or a pppd option. Error numbers are those of the remote-access service
// (dials and entries) or of the network layer (routes and DNS). A route or DNS change belongs
// to the connection that made it, as a dial does, and is undone when the connection ends.
//
// IPv4 addresses travel as numbers with the first octet in the most significant byte
// (10.1.2.3 is 0x0A010203).

namespace kvt::helper {

inline constexpr quint32 ProtocolVersion = 2;
inline constexpr qsizetype MaxPayloadBytes = 64 * 1024;
inline constexpr qsizetype MaxTextBytes = 2048;
inline constexpr qsizetype MaxListItems = 1000;

// /run/kvt/helper.sock, or the socket named by KVT_HELPER_SOCKET.
QString SocketPath();

// An IPv4 route of the program, in the main table, carrying its route protocol number.
struct Ipv4Route {
    quint32 destination = 0;
    quint32 prefixLength = 32;
    quint32 gateway = 0;        // 0: straight out of the interface
    quint32 interfaceIndex = 0; // 0: the kernel chooses it from the gateway
    quint32 metric = 0;
    bool operator==(const Ipv4Route&) const = default;
    template <class V>
    void fields(V& v) {
        v(destination), v(prefixLength), v(gateway), v(interfaceIndex), v(metric);
    }
};

// --- Client to helper ---

struct Hello {
    static constexpr quint16 Type = 1;
    quint32 version = ProtocolVersion;
    bool operator==(const Hello&) const = default;
    template <class V>
    void fields(V& v) {
        v(version);
    }
};

// Creates or replaces an entry of this connection. With credentialsOnly the entry must exist
// already (the credentials are stored again).
struct WriteEntry {
    static constexpr quint16 Type = 10;
    QString entryName;
    QString server;
    QString userName;
    QString password;
    quint32 vpnStrategy = 0; // 1 mode one (PPTP), 3 mode two (L2TP)
    bool requireDataEncryption = false;
    quint32 encryptionType = 0; // 0 none chosen, 2 128-bit, 3 optional
    bool headerCompression = true;
    bool softwareCompression = false;
    bool remoteDefaultGateway = true;
    bool requirePap = false;
    bool requireChap = false;
    bool requireMsChap = false;
    bool requireMsChap2 = false;
    bool credentialsOnly = false;
    bool operator==(const WriteEntry&) const = default;
    template <class V>
    void fields(V& v) {
        v(entryName), v(server), v(userName), v(password), v(vpnStrategy), v(requireDataEncryption),
            v(encryptionType), v(headerCompression), v(softwareCompression),
            v(remoteDefaultGateway), v(requirePap), v(requireChap), v(requireMsChap),
            v(requireMsChap2), v(credentialsOnly);
    }
};

// Starts a dial of an entry of this connection. Answer: DialStarted.
struct Dial {
    static constexpr quint16 Type = 11;
    QString entryName;
    bool operator==(const Dial&) const = default;
    template <class V>
    void fields(V& v) {
        v(entryName);
    }
};

// Answer: DialState.
struct QueryState {
    static constexpr quint16 Type = 12;
    quint32 handle = 0;
    bool operator==(const QueryState&) const = default;
    template <class V>
    void fields(V& v) {
        v(handle);
    }
};

// Ends a dial, by force after timeoutMs (at most 10000). Answer: Result.
struct HangUp {
    static constexpr quint16 Type = 13;
    quint32 handle = 0;
    quint32 timeoutMs = 3000;
    bool operator==(const HangUp&) const = default;
    template <class V>
    void fields(V& v) {
        v(handle), v(timeoutMs);
    }
};

// The tunnel's local address. Answer: ProtocolInfo.
struct QueryProtocol {
    static constexpr quint16 Type = 14;
    quint32 handle = 0;
    bool operator==(const QueryProtocol&) const = default;
    template <class V>
    void fields(V& v) {
        v(handle);
    }
};

// An entry's server and whether it holds credentials. Answer: EntryInfo.
struct QueryEntry {
    static constexpr quint16 Type = 15;
    QString entryName;
    bool operator==(const QueryEntry&) const = default;
    template <class V>
    void fields(V& v) {
        v(entryName);
    }
};

// Answer: Result.
struct DeleteEntry {
    static constexpr quint16 Type = 16;
    QString entryName;
    bool operator==(const DeleteEntry&) const = default;
    template <class V>
    void fields(V& v) {
        v(entryName);
    }
};

// The oldest running dial of this connection. Answer: ConnectionInfo.
struct QueryConnection {
    static constexpr quint16 Type = 17;
    bool operator==(const QueryConnection&) const = default;
    template <class V>
    void fields(V&) {}
};

// Adds a route, marked as the program's; fails when the same route exists already. Answer:
// Result.
struct AddOwnRoute {
    static constexpr quint16 Type = 20;
    Ipv4Route route;
    bool operator==(const AddOwnRoute&) const = default;
    template <class V>
    void fields(V& v) {
        route.fields(v);
    }
};

// Deletes a route this connection added. Answer: Result.
struct DeleteOwnRoute {
    static constexpr quint16 Type = 21;
    Ipv4Route route;
    bool operator==(const DeleteOwnRoute&) const = default;
    template <class V>
    void fields(V& v) {
        route.fields(v);
    }
};

// Sets an adapter's DNS servers (IPv4); an empty list clears them. Answer: Result.
struct SetAdapterDns {
    static constexpr quint16 Type = 22;
    QString adapter;
    QList<quint32> servers;
    bool operator==(const SetAdapterDns&) const = default;
    template <class V>
    void fields(V& v) {
        v(adapter), v(servers);
    }
};

// Gives an adapter whose DNS servers this connection set back the servers the system
// configures for it. Answer: Result.
struct RevertAdapterDns {
    static constexpr quint16 Type = 23;
    QString adapter;
    bool operator==(const RevertAdapterDns&) const = default;
    template <class V>
    void fields(V& v) {
        v(adapter);
    }
};

// Prepares the kernel for mode two (loads l2tp_ppp). Answer: L2tpPreparation.
struct PrepareL2tp {
    static constexpr quint16 Type = 24;
    bool operator==(const PrepareL2tp&) const = default;
    template <class V>
    void fields(V&) {}
};

// The routes in the main table that carry the program's route protocol number, whoever added
// them. Answer: OwnRoutes.
struct ListOwnRoutes {
    static constexpr quint16 Type = 25;
    bool operator==(const ListOwnRoutes&) const = default;
    template <class V>
    void fields(V&) {}
};

// --- Helper to client ---

struct Welcome {
    static constexpr quint16 Type = 2;
    quint32 version = ProtocolVersion;
    bool operator==(const Welcome&) const = default;
    template <class V>
    void fields(V& v) {
        v(version);
    }
};

// Why the helper will not serve this connection; it closes the connection after sending it.
struct Refusal {
    static constexpr quint16 Type = 3;
    QString text;
    bool operator==(const Refusal&) const = default;
    template <class V>
    void fields(V& v) {
        v(text);
    }
};

struct Result {
    static constexpr quint16 Type = 30;
    quint32 error = 0;
    QString text; // why, when error is not 0
    bool operator==(const Result&) const = default;
    template <class V>
    void fields(V& v) {
        v(error), v(text);
    }
};

struct DialStarted {
    static constexpr quint16 Type = 31;
    quint32 error = 0;
    QString text;
    quint32 handle = 0;
    quint32 state = 0;
    bool operator==(const DialStarted&) const = default;
    template <class V>
    void fields(V& v) {
        v(error), v(text), v(handle), v(state);
    }
};

struct DialState {
    static constexpr quint16 Type = 32;
    quint32 error = 0;
    quint32 state = 0;
    QString interfaceName; // the tunnel's interface, once pppd has chosen it
    bool operator==(const DialState&) const = default;
    template <class V>
    void fields(V& v) {
        v(error), v(state), v(interfaceName);
    }
};

struct ProtocolInfo {
    static constexpr quint16 Type = 33;
    quint32 error = 0;
    QString localAddress;
    bool operator==(const ProtocolInfo&) const = default;
    template <class V>
    void fields(V& v) {
        v(error), v(localAddress);
    }
};

struct EntryInfo {
    static constexpr quint16 Type = 34;
    quint32 error = 0;
    QString server;
    bool hasCredentials = false;
    bool operator==(const EntryInfo&) const = default;
    template <class V>
    void fields(V& v) {
        v(error), v(server), v(hasCredentials);
    }
};

struct ConnectionInfo {
    static constexpr quint16 Type = 35;
    quint32 handle = 0; // 0: no dial of this connection runs
    QString entryName;
    bool operator==(const ConnectionInfo&) const = default;
    template <class V>
    void fields(V& v) {
        v(handle), v(entryName);
    }
};

struct L2tpPreparation {
    static constexpr quint16 Type = 36;
    bool modulesLoaded = false;
    bool systemXl2tpd = false; // an xl2tpd of the system runs
    QString text;              // what went wrong
    bool operator==(const L2tpPreparation&) const = default;
    template <class V>
    void fields(V& v) {
        v(modulesLoaded), v(systemXl2tpd), v(text);
    }
};

struct OwnRoutes {
    static constexpr quint16 Type = 37;
    QList<Ipv4Route> routes; // at most MaxListItems
    bool operator==(const OwnRoutes&) const = default;
    template <class V>
    void fields(V& v) {
        v(routes);
    }
};

// Event: a dial of this connection changed its state.
struct StateChanged {
    static constexpr quint16 Type = 40;
    quint32 handle = 0;
    quint32 state = 0;
    QString interfaceName;
    bool operator==(const StateChanged&) const = default;
    template <class V>
    void fields(V& v) {
        v(handle), v(state), v(interfaceName);
    }
};

// Event: one line that a dial program of this connection printed.
struct DialOutput {
    static constexpr quint16 Type = 41;
    quint32 handle = 0;
    QString line;
    bool operator==(const DialOutput&) const = default;
    template <class V>
    void fields(V& v) {
        v(handle), v(line);
    }
};

// --- The traffic block: an nftables table of the program's own ---
// Its answers carry the system's error numbers (EINVAL a value refused, EBUSY another running
// client's block, EPERM, EIO), not the remote-access service's.

// An IPv4 network; address in host order.
struct Ipv4Network {
    quint32 address = 0;
    quint32 prefixLength = 32;
    bool operator==(const Ipv4Network&) const = default;
    template <class V>
    void fields(V& v) {
        v(address), v(prefixLength);
    }
};

// An IPv6 network; the address as text ("2001:db8::").
struct Ipv6Network {
    QString address;
    quint32 prefixLength = 64;
    bool operator==(const Ipv6Network&) const = default;
    template <class V>
    void fields(V& v) {
        v(address), v(prefixLength);
    }
};

struct InterfaceName {
    QString name;
    bool operator==(const InterfaceName&) const = default;
    template <class V>
    void fields(V& v) {
        v(name);
    }
};

// Puts the traffic block in place, replacing the one there in one step. The block belongs to
// this connection: when it ends, the block is lifted, unless it holds the kill switch (ipv4),
// which stays until a client lifts it or the machine restarts. Refused while another running
// client holds a block. Answer: Result.
struct SetTrafficBlock {
    static constexpr quint16 Type = 50;
    bool ipv6 = false; // global IPv6 refused
    bool ipv4 = false; // the kill switch
    QList<InterfaceName> tunnels;
    QList<quint32> servers; // host order
    bool localNetwork = false;
    QList<Ipv4Network> ipv4Local;
    QList<Ipv6Network> ipv6Local;
    bool operator==(const SetTrafficBlock&) const = default;
    template <class V>
    void fields(V& v) {
        v(ipv6), v(ipv4), v(tunnels), v(servers), v(localNetwork), v(ipv4Local), v(ipv6Local);
    }
};

// Lifts the traffic block: this connection's, or one that no running client holds (a killed
// client's kill switch). Answer: Result.
struct LiftTrafficBlock {
    static constexpr quint16 Type = 51;
    bool operator==(const LiftTrafficBlock&) const = default;
    template <class V>
    void fields(V&) {}
};

// Answer: TrafficBlockState.
struct QueryTrafficBlock {
    static constexpr quint16 Type = 52;
    bool operator==(const QueryTrafficBlock&) const = default;
    template <class V>
    void fields(V&) {}
};

struct TrafficBlockState {
    static constexpr quint16 Type = 60;
    quint32 error = 0;
    QString text;
    bool present = false;
    bool killSwitch = false;
    bool heldByAnother = false; // another running client holds it
    bool operator==(const TrafficBlockState&) const = default;
    template <class V>
    void fields(V& v) {
        v(error), v(text), v(present), v(killSwitch), v(heldByAnother);
    }
};

using Message =
    std::variant<Hello, WriteEntry, Dial, QueryState, HangUp, QueryProtocol, QueryEntry,
                 DeleteEntry, QueryConnection, AddOwnRoute, DeleteOwnRoute, SetAdapterDns,
                 RevertAdapterDns, PrepareL2tp, Welcome, Refusal, Result, DialStarted, DialState,
                 ProtocolInfo, EntryInfo, ConnectionInfo, StateChanged, DialOutput, ListOwnRoutes,
                 L2tpPreparation, OwnRoutes, SetTrafficBlock, LiftTrafficBlock, QueryTrafficBlock,
                 TrafficBlockState>;

// The whole frame (length and payload) of a message; none when a text or list is longer than
// the protocol allows.
std::optional<QByteArray> EncodeFrame(const Message& message);

// The message of one payload; none, with the reason in `error`, when it is not valid.
std::optional<Message> DecodePayload(QByteArrayView payload, QString* error = nullptr);

// Cuts a byte stream into payloads.
class FrameReader {
public:
    enum class Status {
        NeedMore, // no whole frame yet
        Ready,    // `payload` holds the next frame's payload
        TooLarge, // the next frame is over the cap: the stream cannot be read on
    };
    void append(QByteArrayView bytes) { buffer_.append(bytes); }
    Status next(QByteArray& payload);
    // Bytes received but not yet returned as a payload.
    qsizetype pending() const { return buffer_.size(); }

private:
    QByteArray buffer_;
};

} // namespace kvt::helper
