#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kvt {

// IPv4 addresses as the adapter, neighbour and route records hold them: a 32-bit value whose
// lowest-order byte is the first octet, which is network byte order in memory on the
// little-endian machines this runs on. 10.1.2.3 is 0x0302010A.
using IpAddr = quint32;

// The address of a dotted text, in four steps: each takes the text up to the next "." (or the
// rest) and parses it as a decimal integer v; the value becomes (value >> 8) | (v << 24). A
// piece that does not parse (a letter, an empty piece, a missing fourth piece) sets the value to
// 0 at that step. So "1.2.3" and "1.2.3.x" give 0 and "x.2.3.4" gives 0.2.3.4.
IpAddr IpTextToAddr(const QString& text);

// The address as four "%3d." columns with the last point removed: 15 characters, spaces inside
// (" 10.  0.  0.  5"). Callers remove every space before comparing.
QString AddrToIpText(IpAddr address);

// The plain dotted text ("10.0.0.5").
QString Ipv4Text(IpAddr address);

// A strict dotted IPv4 address: exactly four decimal octets 0-255 of one to three digits, nothing
// else (no spaces, signs, short forms or hexadecimal). None for anything else.
std::optional<IpAddr> ParseIpv4(const QString& text);

// The first octet of an address.
inline int FirstOctet(IpAddr address) {
    return int(address & 0xFF);
}

bool IsLoopbackAddress(IpAddr address);  // 127.0.0.0/8
bool IsLinkLocalAddress(IpAddr address); // 169.254.0.0/16
// An address a route to one host makes sense for: not 0.0.0.0, loopback, link-local, multicast,
// reserved (240/4) or the limited broadcast.
bool IsRoutableHost(IpAddr address);

// The prefix length of a contiguous mask (255.255.255.0 -> 24); none for a mask with holes.
std::optional<int> PrefixLengthOfMask(IpAddr mask);
IpAddr MaskOfPrefixLength(int prefixLength);
// Whether `address` lies in the network `network`/`prefixLength`.
bool InNetwork(IpAddr address, IpAddr network, int prefixLength);

// A DNS server list as the settings dialog passes it: IPv4 addresses separated by commas, each
// optionally surrounded by spaces ("8.8.8.8,8.8.4.4"). None for anything else, the empty text
// included: a resolver file or a link's server list must never receive more than addresses.
std::optional<QList<IpAddr>> ParseDnsServerList(const QString& text);

} // namespace kvt
