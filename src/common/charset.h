#pragma once

#include <QByteArray>

namespace kvt {

// The charset parameter of a Content-Type header value ("text/html; charset=GBK" -> "GBK"),
// without its quotes (double or single); empty when the header names none.
QByteArray CharsetOfContentType(const QByteArray& contentType);

} // namespace kvt
