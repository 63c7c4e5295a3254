// The helper's frame reader and message decoder on arbitrary bytes, as a hostile client sends
// them: never a crash or a hang, and every message they accept comes back the same after being
// encoded again.
#include "common/helper_protocol.h"

#include <cstdint>
#include <cstdlib>

using namespace kvt::helper;

namespace {

// Random bytes rarely make a frame, so most inputs are cut into frames: each piece gets a
// length prefix (occasionally a wrong one), and its first two bytes become a known message
// type.
QByteArray framed(const uint8_t* data, size_t size) {
    static const quint16 types[] = {
        Hello::Type,           WriteEntry::Type,      Dial::Type,
        QueryState::Type,      HangUp::Type,          QueryEntry::Type,
        QueryConnection::Type, AddOwnRoute::Type,     SetAdapterDns::Type,
        ListOwnRoutes::Type,   Welcome::Type,         Result::Type,
        DialStarted::Type,     L2tpPreparation::Type, OwnRoutes::Type,
        StateChanged::Type,    DialOutput::Type};
    QByteArray out;
    size_t pos = 0;
    while (pos + 2 < size) {
        const size_t length = std::min<size_t>(data[pos] % 64, size - pos - 2);
        const quint16 type = types[data[pos + 1] % (sizeof types / sizeof *types)];
        QByteArray payload;
        payload.append(char(type >> 8)).append(char(type & 0xFF));
        payload.append(reinterpret_cast<const char*>(data + pos + 2), qsizetype(length));
        quint32 prefix = quint32(payload.size());
        if (data[pos] == 0xFF)
            prefix += data[pos + 1]; // a length that lies
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((prefix >> shift) & 0xFF));
        out.append(payload);
        pos += 2 + length;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = size > 0 && data[0] % 4 != 0
                                 ? framed(data + 1, size - 1)
                                 : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    FrameReader reader;
    // In pieces of varying size, as a socket delivers them.
    for (qsizetype pos = 0; pos < bytes.size();) {
        const qsizetype piece = 1 + (pos * 7 + 3) % 97;
        reader.append(QByteArrayView(bytes).sliced(pos, std::min(piece, bytes.size() - pos)));
        pos += piece;
        QByteArray payload;
        FrameReader::Status status;
        while ((status = reader.next(payload)) == FrameReader::Status::Ready) {
            const std::optional<Message> message = DecodePayload(payload);
            if (!message)
                continue;
            const std::optional<QByteArray> again = EncodeFrame(*message);
            if (!again || again->mid(4) != payload)
                std::abort();
        }
        if (status == FrameReader::Status::TooLarge)
            return 0;
    }
    return 0;
}
