#pragma once

#include "common/helper_protocol.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <optional>

namespace kvt {

// The client's connection to kvt-helperd. Requests are answered in order and the caller waits
// for each answer (the remote-access operations are synchronous, as the in-process ones are);
// events about the client's dials arrive in between, while waiting or from the event loop, and
// are passed on by the signals.
class HelperChannel : public QObject {
    Q_OBJECT
public:
    enum class OpenResult {
        Open,
        NotRunning, // nothing answers on the socket
        Refused,    // the helper answered and refused (reason() says why)
    };

    explicit HelperChannel(QString socketPath, QObject* parent = nullptr);
    ~HelperChannel() override;

    QString socketPath() const { return path_; }

    // Connects and exchanges the greeting.
    OpenResult open();
    bool isOpen() const { return open_; }
    // Why the last open or request failed.
    QString reason() const { return reason_; }
    void close();

    // Sends a request and returns its answer. When the channel is closed it first opens it again
    // (a helper started anew by its socket unit). None when the helper cannot be reached, refuses,
    // or answers with something that is not an answer; reason() says why.
    std::optional<helper::Message> request(const helper::Message& message, int timeoutMs = 10000);

Q_SIGNALS:
    void stateChanged(quint32 handle, int state, const QString& interfaceName);
    void dialOutput(quint32 handle, const QString& line);
    // The connection ended (the helper went away or broke the protocol).
    void lost();

private:
    bool send(const helper::Message& message);
    // Reads what has arrived: events are passed on, an answer is kept in answer_.
    void readAvailable();
    std::optional<helper::Message> waitForAnswer(int timeoutMs);
    void fail(const QString& why);

    QString path_;
    QLocalSocket socket_;
    helper::FrameReader frames_;
    std::optional<helper::Message> answer_;
    bool open_ = false;
    bool waiting_ = false;
    bool refused_ = false;
    QString reason_;
};

} // namespace kvt
