#include "backend/answer_decoding.h"

#include "backend/endpoints.h"
#include "common/charset.h"

#include <QList>
#include <QStringDecoder>

#include <optional>

namespace kvt {

namespace {

std::optional<QString> decodeWith(const QByteArray& charset, const QByteArray& body) {
    if (charset.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(body));
}

} // namespace

QString DecodeAnswer(const QByteArray& body, const QByteArray& contentType) {
    if (auto text = decodeWith(CharsetOfContentType(contentType), body))
        return *text;
    if (auto text = decodeWith(endpoints().codePage.toLatin1(), body))
        return *text;
    return QString::fromUtf8(body);
}

} // namespace kvt
