#include "netcfg/ipv4_text.h"

#include <QStringList>

namespace kvt {

namespace {

// A decimal integer with an optional sign, as the address parser reads each piece. Values that
// do not fit 32 bits do not parse.
std::optional<qint64> decimalPiece(QStringView piece) {
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'-' || piece[i] == u'+')) {
        negative = piece[i] == u'-';
        ++i;
    }
    if (i == piece.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const QChar c = piece[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    return negative ? -value : value;
}

// Host-order value (first octet in the highest byte) for range arithmetic.
quint32 hostOrder(IpAddr address) {
    return (address & 0xFF) << 24 | (address >> 8 & 0xFF) << 16 | (address >> 16 & 0xFF) << 8 |
           (address >> 24 & 0xFF);
}

IpAddr fromHostOrder(quint32 value) {
    return hostOrder(value); // the same byte swap both ways
}

} // namespace

IpAddr IpTextToAddr(const QString& text) {
    quint32 value = 0;
    qsizetype position = 0;
    for (int step = 0; step < 4; ++step) {
        QStringView piece;
        if (position <= text.size()) {
            const qsizetype dot = text.indexOf(QLatin1Char('.'), position);
            const qsizetype end = dot < 0 ? text.size() : dot;
            piece = QStringView(text).mid(position, end - position);
            position = dot < 0 ? text.size() + 1 : dot + 1;
        }
        const std::optional<qint64> v = decimalPiece(piece);
        if (!v) {
            value = 0;
            continue;
        }
        value = (value >> 8) | (quint32(*v) << 24);
    }
    return value;
}

QString AddrToIpText(IpAddr address) {
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("%1.").arg(int(address >> (8 * i) & 0xFF), 3);
    text.chop(1);
    return text;
}

QString Ipv4Text(IpAddr address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address & 0xFF)
        .arg(address >> 8 & 0xFF)
        .arg(address >> 16 & 0xFF)
        .arg(address >> 24 & 0xFF);
}

std::optional<IpAddr> ParseIpv4(const QString& text) {
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return std::nullopt;
    IpAddr address = 0;
    for (int i = 0; i < 4; ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty() || piece.size() > 3)
            return std::nullopt;
        int octet = 0;
        for (const QChar c : piece) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            octet = octet * 10 + (c.unicode() - u'0');
        }
        if (octet > 255)
            return std::nullopt;
        address |= quint32(octet) << (8 * i);
    }
    return address;
}

bool IsLoopbackAddress(IpAddr address) {
    return FirstOctet(address) == 127;
}

bool IsLinkLocalAddress(IpAddr address) {
    return (address & 0xFFFF) == (169 | 254 << 8);
}

bool IsRoutableHost(IpAddr address) {
    const int first = FirstOctet(address);
    return address != 0 && first != 0 && !IsLoopbackAddress(address) &&
           !IsLinkLocalAddress(address) && first < 224;
}

std::optional<int> PrefixLengthOfMask(IpAddr mask) {
    const quint32 value = hostOrder(mask);
    int length = 0;
    while (length < 32 && (value & (0x80000000u >> length)))
        ++length;
    if (length < 32 && (value << length) != 0)
        return std::nullopt;
    return length;
}

IpAddr MaskOfPrefixLength(int prefixLength) {
    if (prefixLength <= 0)
        return 0;
    if (prefixLength >= 32)
        return 0xFFFFFFFFu;
    return fromHostOrder(~(0xFFFFFFFFu >> prefixLength));
}

bool InNetwork(IpAddr address, IpAddr network, int prefixLength) {
    const IpAddr mask = MaskOfPrefixLength(prefixLength);
    return (address & mask) == (network & mask);
}

std::optional<QList<IpAddr>> ParseDnsServerList(const QString& text) {
    QList<IpAddr> servers;
    for (QString piece : text.split(QLatin1Char(','))) {
        // Plain spaces only: a line break or tab is refused with the rest.
        while (piece.startsWith(QLatin1Char(' ')))
            piece.remove(0, 1);
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        const std::optional<IpAddr> address = ParseIpv4(piece);
        if (!address)
            return std::nullopt;
        servers.append(*address);
    }
    return servers;
}

} // namespace kvt
