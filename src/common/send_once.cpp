#include "common/send_once.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstring>

namespace kvt {

namespace {

// A request body that can be read from start to end once and never rewound: the HTTP layer's
// attempt to send the request a second time finds it cannot reset the body and gives up.
class SingleReadBody final : public QIODevice {
public:
    explicit SingleReadBody(const QByteArray& body) : body_(body) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return body_.size(); }
    qint64 bytesAvailable() const override {
        return body_.size() - position_ + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return position_ >= body_.size() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = qMin(maxSize, qint64(body_.size()) - position_);
        if (count <= 0)
            return position_ >= body_.size() ? -1 : 0;
        std::memcpy(data, body_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray body_;
    qint64 position_ = 0;
};

} // namespace

QNetworkReply* SendOnce(QNetworkAccessManager& manager, QNetworkRequest request,
                        const QByteArray& verb, const QByteArray& body) {
    // With its length known and buffering off, the body is streamed from the device as it is,
    // so the device's refusal to rewind reaches the HTTP layer.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    auto* device = new SingleReadBody(body);
    QNetworkReply* reply = verb == "POST" ? manager.post(request, device)
                                          : manager.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

bool ClosedWithoutAnswer(const QNetworkReply& reply) {
    return reply.error() == QNetworkReply::ContentReSendError &&
           reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0;
}

} // namespace kvt
