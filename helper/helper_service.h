#pragma once

#include "common/helper_protocol.h"
#include "helper_settings.h"
#include "network_changes.h"
#include "traffic_block_keeper.h"
#include "vpn/linux/pppd_dialer.h"
#include "vpn/linux/pppd_remote_access.h"

#include <QLocalServer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <set>

class QLocalSocket;

namespace kvt::helperd {

// Serves the clients on one listening socket: authorises each connection by the peer's
// credentials, reads its frames, answers its requests through the in-process dial layer and
// network layer, and passes its dials' events on. Each entry, dial, route and DNS change
// belongs to the connection that made it; another connection can neither see nor touch it, and
// when the connection ends its dials are hung up, its entries deleted, its routes removed and
// its DNS changes reverted.
class HelperService : public QObject {
    Q_OBJECT
public:
    HelperService(HelperSettings settings, PppdConfig dialConfig, QObject* parent = nullptr);
    ~HelperService() override;

    // Listens on the socket systemd passed, else on settings.socketPath (made 0660, owned by
    // root and the allowed group). False with the reason.
    bool listen(QString* error);
    // Ends every client's dials and deletes every entry.
    void shutdown();
    // At start: what a killed helper left of the traffic block (see TrafficBlockKeeper).
    void takeOverLeftTrafficBlock() { blocks_.takeOverLeftBlock(); }

private:
    struct Client;
    void accept();
    void read(quint64 id);
    // Answers one message; false when the client was dropped.
    bool handle(Client& client, const helper::Message& message);
    std::optional<helper::Message> answer(Client& client, const helper::Message& request);
    bool send(Client& client, const helper::Message& message);
    void refuse(Client& client, const QString& why);
    void end(quint64 id, const char* why);
    void onStateChanged(quint32 handle, int state);
    void onOutputLine(quint32 handle, const QString& line);
    Client* ownerOf(RasHandle handle);

    // The requests.
    helper::Result writeEntry(Client& client, const helper::WriteEntry& request);
    helper::DialStarted dial(Client& client, const helper::Dial& request);
    helper::DialState queryState(Client& client, const helper::QueryState& request);
    helper::Result hangUp(Client& client, const helper::HangUp& request);
    helper::ProtocolInfo queryProtocol(Client& client, const helper::QueryProtocol& request);
    helper::EntryInfo queryEntry(Client& client, const helper::QueryEntry& request);
    helper::Result deleteEntry(Client& client, const helper::DeleteEntry& request);
    helper::ConnectionInfo queryConnection(Client& client);

    // The peers file of a client's entry: "c<client>-<name>"; empty for a name not allowed.
    static QString entryFile(const Client& client, const QString& name);
    bool owns(const Client& client, RasHandle handle) const;

    HelperSettings settings_;
    QLocalServer server_;
    PppdDialer dialer_;
    PppdEntryEditor editor_;
    NetworkChanges network_;
    std::map<quint64, std::unique_ptr<Client>> clients_;
    std::map<RasHandle, quint64> owners_;
    TrafficBlockKeeper blocks_;
    quint64 nextClient_ = 1;
};

} // namespace kvt::helperd
