#pragma once

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

namespace kvt {

// Starts an HTTP request that goes out at most once.
//
// When a server reads a request and then closes the connection without answering, Qt's HTTP
// layer sends the same request again on a new connection, which a server that already acted on
// the first (a top-up, a registration, a status report) must never see. That second sending
// needs the request body once more; the body given here can be read only once, so the layer
// ends the reply with QNetworkReply::ContentReSendError instead (ClosedWithoutAnswer). A GET
// goes out with an empty body ("Content-Length: 0") for the same reason.
//
// Redirects are not followed: the layer would send the next hop as a request of its own that it
// may repeat. A caller that follows them sends every hop with SendOnce. A redirect answer to a
// request of this kind can also end with ContentReSendError; its status and headers are there
// all the same.
//
// `verb` is "GET" or "POST" (or another method); the reply belongs to `manager`.
QNetworkReply* SendOnce(QNetworkAccessManager& manager, QNetworkRequest request,
                        const QByteArray& verb, const QByteArray& body = {});

// True when the reply ended because the connection closed after the request had been sent and
// before any answer arrived (the request was not sent a second time).
bool ClosedWithoutAnswer(const QNetworkReply& reply);

} // namespace kvt
