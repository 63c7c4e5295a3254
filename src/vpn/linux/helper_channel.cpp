#include "vpn/linux/helper_channel.h"

#include <QDeadlineTimer>

namespace kvt {

namespace {

constexpr int ConnectTimeoutMs = 2000;

} // namespace

HelperChannel::HelperChannel(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)) {
    connect(&socket_, &QLocalSocket::readyRead, this, [this] {
        // Waiting requests read for themselves; this reads events between requests.
        if (!waiting_)
            readAvailable();
    });
    connect(&socket_, &QLocalSocket::disconnected, this, [this] {
        if (open_ && !waiting_)
            fail(QStringLiteral("the connection service closed the connection"));
    });
}

HelperChannel::~HelperChannel() {
    // The socket is destroyed after the members declared below it: the end of a connection
    // that was still open must not reach them.
    socket_.disconnect(this);
}

HelperChannel::OpenResult HelperChannel::open() {
    close();
    reason_.clear();
    refused_ = false;
    socket_.connectToServer(path_);
    if (!socket_.waitForConnected(ConnectTimeoutMs)) {
        reason_ = socket_.errorString();
        socket_.abort();
        return OpenResult::NotRunning;
    }
    open_ = true;
    if (!send(helper::Hello{}))
        return OpenResult::NotRunning;
    const std::optional<helper::Message> answer = waitForAnswer(ConnectTimeoutMs * 2);
    if (!answer)
        return refused_ ? OpenResult::Refused : OpenResult::NotRunning;
    const auto* welcome = std::get_if<helper::Welcome>(&*answer);
    if (!welcome) {
        fail(QStringLiteral("the connection service did not greet"));
        return OpenResult::Refused;
    }
    if (welcome->version != helper::ProtocolVersion) {
        fail(QStringLiteral("the connection service speaks protocol version %1 and this client "
                            "version %2: install kvt-client and kvt-helperd of the same release")
                 .arg(welcome->version)
                 .arg(helper::ProtocolVersion));
        return OpenResult::Refused;
    }
    return OpenResult::Open;
}

void HelperChannel::close() {
    open_ = false;
    answer_.reset();
    frames_ = helper::FrameReader();
    socket_.abort();
}

void HelperChannel::fail(const QString& why) {
    const bool wasOpen = open_;
    reason_ = why;
    close();
    if (wasOpen)
        Q_EMIT lost();
}

bool HelperChannel::send(const helper::Message& message) {
    const std::optional<QByteArray> frame = helper::EncodeFrame(message);
    if (!frame) {
        reason_ = QStringLiteral("a value is too long to send");
        return false;
    }
    if (socket_.write(*frame) != frame->size() || !socket_.flush()) {
        fail(QStringLiteral("the connection service cannot be reached: %1")
                 .arg(socket_.errorString()));
        return false;
    }
    return true;
}

void HelperChannel::readAvailable() {
    if (!open_)
        return;
    frames_.append(socket_.readAll());
    QByteArray payload;
    for (;;) {
        const helper::FrameReader::Status status = frames_.next(payload);
        if (status == helper::FrameReader::Status::NeedMore)
            return;
        if (status == helper::FrameReader::Status::TooLarge) {
            fail(QStringLiteral("the connection service sent a frame over the size limit"));
            return;
        }
        QString error;
        std::optional<helper::Message> message = helper::DecodePayload(payload, &error);
        if (!message) {
            fail(QStringLiteral("the connection service sent a malformed message: %1").arg(error));
            return;
        }
        if (const auto* event = std::get_if<helper::StateChanged>(&*message)) {
            Q_EMIT stateChanged(event->handle, int(event->state), event->interfaceName);
        } else if (const auto* output = std::get_if<helper::DialOutput>(&*message)) {
            Q_EMIT dialOutput(output->handle, output->line);
        } else if (const auto* refusal = std::get_if<helper::Refusal>(&*message)) {
            refused_ = true;
            fail(refusal->text);
            return;
        } else if (waiting_ && !answer_) {
            answer_ = std::move(message);
        } else {
            fail(QStringLiteral("the connection service answered what was not asked"));
            return;
        }
    }
}

std::optional<helper::Message> HelperChannel::waitForAnswer(int timeoutMs) {
    waiting_ = true;
    answer_.reset();
    QDeadlineTimer deadline(timeoutMs);
    readAvailable();
    while (open_ && !answer_) {
        const bool arrived = socket_.waitForReadyRead(int(deadline.remainingTime()));
        // Whatever came before the end (a refusal) says more than the end itself.
        readAvailable();
        if (!arrived && open_ && !answer_)
            fail(deadline.hasExpired()
                     ? QStringLiteral("the connection service did not answer in time")
                     : QStringLiteral("the connection service closed the connection"));
    }
    waiting_ = false;
    std::optional<helper::Message> answer = std::move(answer_);
    answer_.reset();
    return answer;
}

std::optional<helper::Message> HelperChannel::request(const helper::Message& message,
                                                      int timeoutMs) {
    if (!open_ && open() != OpenResult::Open)
        return std::nullopt;
    if (!send(message))
        return std::nullopt;
    return waitForAnswer(timeoutMs);
}

} // namespace kvt
