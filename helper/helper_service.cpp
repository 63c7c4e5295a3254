#include "helper_service.h"

#include "netcfg/network_tables.h"
#include "peer_access.h"
#include "vpn/linux/peers_file.h"

#include <QFile>
#include <QLocalSocket>

#include <csignal>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace kvt::helperd {

using namespace kvt::helper;

namespace {

constexpr std::size_t MaxClients = 64;
constexpr qsizetype MaxEntriesPerClient = 16;
constexpr std::size_t MaxRunningDialsPerClient = 4;
constexpr qsizetype MaxEntryNameChars = 48;      // the "c<client>-" prefix must fit in 64
constexpr qint64 MaxUnreadAnswerBytes = 1 << 20; // a client that stops reading is dropped
constexpr int PartialFrameTimeoutMs = 5000;      // a frame begun must end within this
constexpr int EndDialsGraceMs = 750; // a gone client's dials: SIGTERM, this long, SIGKILL
constexpr int MaxHangUpMs = 10000;
constexpr qsizetype MaxForwardedChars = 500; // of a text the dial layer made

QString clip(const QString& text) {
    return text.left(MaxForwardedChars);
}

} // namespace

struct HelperService::Client {
    quint64 id = 0;
    QLocalSocket* socket = nullptr;
    PeerCredentials peer;
    QString userName;
    FrameReader frames;
    bool greeted = false;
    bool reading = false;           // a request of this client is being answered
    std::set<RasHandle> dials;      // oldest first
    QSet<QString> entries;          // peers files
    QTimer* partialFrame = nullptr; // a child of the socket, which outlives this in end()
};

HelperService::HelperService(HelperSettings settings, PppdConfig dialConfig, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), dialer_(std::move(dialConfig)),
      editor_(dialer_), network_(networkTables(), privilegedNetwork()) {
    connect(&server_, &QLocalServer::newConnection, this, &HelperService::accept);
    connect(&dialer_, &PppdDialer::stateChanged, this, &HelperService::onStateChanged);
    connect(&dialer_, &PppdDialer::outputLine, this, &HelperService::onOutputLine);
}

HelperService::~HelperService() {
    shutdown();
}

bool HelperService::listen(QString* error) {
    const int passed = ::sd_listen_fds(1);
    if (passed > 1) {
        *error = QStringLiteral("systemd passed %1 sockets; kvt-helperd takes one").arg(passed);
        return false;
    }
    if (passed == 1) {
        const int fd = SD_LISTEN_FDS_START;
        if (::sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) <= 0) {
            *error = QStringLiteral("the socket systemd passed is not a listening Unix stream "
                                    "socket");
            return false;
        }
        if (!server_.listen(qintptr(fd))) {
            *error = server_.errorString();
            return false;
        }
        return true;
    }
    if (settings_.socketPath.isEmpty()) {
        *error = QStringLiteral("no socket: start kvt-helperd by its socket unit "
                                "(kvt-helperd.socket) or pass --socket PATH");
        return false;
    }
    QLocalServer::removeServer(settings_.socketPath);
    if (!server_.listen(settings_.socketPath)) {
        *error = QStringLiteral("%1: %2").arg(settings_.socketPath, server_.errorString());
        return false;
    }
    // As the socket unit makes it: root and the allowed group may connect, nobody else.
    const QByteArray path = QFile::encodeName(settings_.socketPath);
    const struct group* allowed = ::getgrnam(QFile::encodeName(settings_.group).constData());
    if (allowed && ::chown(path.constData(), 0, allowed->gr_gid) == 0)
        ::chmod(path.constData(), 0660);
    else
        ::chmod(path.constData(), 0600);
    return true;
}

void HelperService::shutdown() {
    while (!clients_.empty())
        end(clients_.begin()->first, "the service stops");
    dialer_.hangUpAll(3000);
}

void HelperService::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        const std::optional<PeerCredentials> peer = PeerOf(int(socket->socketDescriptor()));
        QString userName;
        QString refusal = peer ? RefusalFor(peer->uid, settings_.group, &userName)
                               : QStringLiteral("the peer's credentials cannot be read");
        if (refusal.isEmpty() && clients_.size() >= MaxClients)
            refusal = QStringLiteral("too many clients are connected");
        if (!refusal.isEmpty()) {
            qInfo("refused %s (pid %d): %s", qPrintable(userName), peer ? int(peer->pid) : 0,
                  qPrintable(refusal));
            if (const std::optional<QByteArray> frame = EncodeFrame(Refusal{refusal}))
                socket->write(*frame);
            socket->flush();
            socket->setReadBufferSize(1); // nothing it sends is read
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Only the sending half closes: the client's greeting, which may still be on its
            // way, must not fail before the client has read why it is refused.
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            QTimer::singleShot(2000, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            continue;
        }
        auto client = std::make_unique<Client>();
        client->id = nextClient_++;
        client->socket = socket;
        client->peer = *peer;
        client->userName = userName;
        client->partialFrame = new QTimer(socket);
        client->partialFrame->setSingleShot(true);
        client->partialFrame->setInterval(PartialFrameTimeoutMs);
        const quint64 id = client->id;
        connect(client->partialFrame, &QTimer::timeout, this, [this, id] {
            if (const auto it = clients_.find(id); it != clients_.end())
                refuse(*it->second, QStringLiteral("a frame was begun and never finished"));
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { read(id); });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, id] { end(id, "the client closed the connection"); });
        qInfo("client %llu: %s (uid %u, pid %d) connected", id, qPrintable(userName),
              unsigned(peer->uid), int(peer->pid));
        clients_.emplace(id, std::move(client));
    }
}

void HelperService::read(quint64 id) {
    const auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    Client& client = *it->second;
    // An answer that keeps the event loop running (loading a kernel module) must not see this
    // client's next frames read in the middle of it: they are read, in order, when it is done.
    if (client.reading)
        return;
    client.reading = true;
    QByteArray payload;
    bool framesEnded = false;
    do {
        client.frames.append(client.socket->readAll());
        for (;;) {
            const FrameReader::Status status = client.frames.next(payload);
            if (status == FrameReader::Status::NeedMore)
                break;
            framesEnded = true;
            if (status == FrameReader::Status::TooLarge) {
                refuse(client, QStringLiteral("a frame is over %1 bytes").arg(MaxPayloadBytes));
                return;
            }
            QString error;
            const std::optional<Message> message = DecodePayload(payload, &error);
            if (!message) {
                refuse(client, QStringLiteral("malformed request: %1").arg(error));
                return;
            }
            if (!handle(client, *message))
                return;
        }
    } while (client.socket->bytesAvailable() > 0);
    client.reading = false;
    // Each frame begun must end in time; a frame that ended starts the clock anew.
    if (client.frames.pending() > 0) {
        if (framesEnded || !client.partialFrame->isActive())
            client.partialFrame->start();
    } else {
        client.partialFrame->stop();
    }
}

bool HelperService::handle(Client& client, const Message& message) {
    if (!client.greeted) {
        const auto* hello = std::get_if<Hello>(&message);
        if (!hello) {
            refuse(client, QStringLiteral("the first message must be the greeting"));
            return false;
        }
        if (hello->version != ProtocolVersion) {
            refuse(client, QStringLiteral("kvt-helperd speaks protocol version %1 and the client "
                                          "version %2: install kvt-client and kvt-helperd of "
                                          "the same release")
                               .arg(ProtocolVersion)
                               .arg(hello->version));
            return false;
        }
        client.greeted = true;
        return send(client, Welcome{});
    }
    const quint64 id = client.id;
    const std::optional<Message> reply = answer(client, message);
    if (!reply) {
        refuse(client, QStringLiteral("message type %1 is not a request")
                           .arg(std::visit([](const auto& m) { return int(m.Type); }, message)));
        return false;
    }
    // A hang-up's events may have dropped a client that does not read.
    return clients_.count(id) && send(client, *reply);
}

std::optional<Message> HelperService::answer(Client& client, const Message& request) {
    if (const auto* r = std::get_if<WriteEntry>(&request))
        return writeEntry(client, *r);
    if (const auto* r = std::get_if<Dial>(&request))
        return dial(client, *r);
    if (const auto* r = std::get_if<QueryState>(&request))
        return queryState(client, *r);
    if (const auto* r = std::get_if<HangUp>(&request))
        return hangUp(client, *r);
    if (const auto* r = std::get_if<QueryProtocol>(&request))
        return queryProtocol(client, *r);
    if (const auto* r = std::get_if<QueryEntry>(&request))
        return queryEntry(client, *r);
    if (const auto* r = std::get_if<DeleteEntry>(&request))
        return deleteEntry(client, *r);
    if (std::holds_alternative<QueryConnection>(request))
        return queryConnection(client);
    if (std::holds_alternative<ListOwnRoutes>(request))
        return network_.listOwnRoutes();
    if (const auto* r = std::get_if<AddOwnRoute>(&request))
        return network_.addOwnRoute(client.id, *r);
    if (const auto* r = std::get_if<DeleteOwnRoute>(&request))
        return network_.deleteOwnRoute(client.id, *r);
    if (const auto* r = std::get_if<SetAdapterDns>(&request))
        return network_.setAdapterDns(client.id, *r);
    if (const auto* r = std::get_if<RevertAdapterDns>(&request))
        return network_.revertAdapterDns(client.id, *r);
    if (std::holds_alternative<PrepareL2tp>(request))
        return network_.prepareL2tp(); // the client may be gone when this returns
    if (const auto* r = std::get_if<SetTrafficBlock>(&request))
        return blocks_.set(client.id, *r);
    if (std::holds_alternative<LiftTrafficBlock>(request))
        return blocks_.lift(client.id);
    if (std::holds_alternative<QueryTrafficBlock>(request))
        return blocks_.state(client.id);
    return std::nullopt;
}

bool HelperService::send(Client& client, const Message& message) {
    const std::optional<QByteArray> frame = EncodeFrame(message);
    if (!frame) {
        qWarning("client %llu: an answer could not be encoded", client.id);
        end(client.id, "an answer could not be encoded");
        return false;
    }
    client.socket->write(*frame);
    if (client.socket->bytesToWrite() > MaxUnreadAnswerBytes) {
        end(client.id, "the client does not read its answers");
        return false;
    }
    return true;
}

void HelperService::refuse(Client& client, const QString& why) {
    qInfo("client %llu: refused: %s", client.id, qPrintable(why));
    if (const std::optional<QByteArray> frame = EncodeFrame(Refusal{why}))
        client.socket->write(*frame);
    end(client.id, "refused");
}

void HelperService::end(quint64 id, const char* why) {
    const auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    std::unique_ptr<Client> client = std::move(it->second);
    clients_.erase(it);
    qInfo("client %llu: ends (%s): %zu dials, %lld entries, %s", id, why, client->dials.size(),
          qlonglong(client->entries.size()), qPrintable(network_.describe(id)));
    for (const RasHandle handle : client->dials)
        owners_.erase(handle);
    // The entries hold dial passwords: they go first.
    for (const QString& file : std::as_const(client->entries)) {
        QFile::remove(dialer_.entryPath(file));
        editor_.written.remove(file);
    }
    // Its routes and DNS servers go at once; its dials' own routes go as each dial ends.
    network_.undo(id);
    // Its dials end without holding up the other clients (a killed client's other connection
    // among them): SIGTERM now, SIGKILL for those still running a moment later. Each dial's
    // routes go when its end is reaped.
    std::vector<RasHandle> ending;
    for (const RasHandle handle : client->dials)
        if (const qint64 pid = dialer_.processId(handle);
            pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0)
            ending.push_back(handle);
    if (!ending.empty())
        QTimer::singleShot(EndDialsGraceMs, this, [this, ending] {
            for (const RasHandle handle : ending)
                if (dialer_.isRunning(handle))
                    dialer_.hangUp(handle, 0); // SIGKILL, without waiting for the end
        });
    blocks_.clientEnded(id);
    QLocalSocket* socket = client->socket;
    client->partialFrame->stop();
    socket->disconnect(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QLocalSocket::ConnectedState) {
        // What is still to write (a refusal) gets a moment to leave.
        socket->disconnectFromServer();
        QTimer::singleShot(1000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    } else {
        socket->deleteLater();
    }
}

HelperService::Client* HelperService::ownerOf(RasHandle handle) {
    const auto owner = owners_.find(handle);
    if (owner == owners_.end())
        return nullptr;
    const auto client = clients_.find(owner->second);
    return client == clients_.end() ? nullptr : client->second.get();
}

void HelperService::onStateChanged(quint32 handle, int state) {
    if (Client* client = ownerOf(handle))
        send(*client, StateChanged{handle, quint32(state), dialer_.interfaceName(handle)});
}

void HelperService::onOutputLine(quint32 handle, const QString& line) {
    if (Client* client = ownerOf(handle))
        send(*client, DialOutput{handle, clip(line)});
}

QString HelperService::entryFile(const Client& client, const QString& name) {
    if (!IsValidEntryName(name) || name.size() > MaxEntryNameChars)
        return {};
    return QStringLiteral("c%1-%2").arg(client.id).arg(name);
}

bool HelperService::owns(const Client& client, RasHandle handle) const {
    return client.dials.count(handle) && dialer_.knows(handle);
}

Result HelperService::writeEntry(Client& client, const WriteEntry& r) {
    const QString file = entryFile(client, r.entryName);
    if (file.isEmpty())
        return {RasErrorInvalidName, RasStateText(RasErrorInvalidName)};
    if (r.vpnStrategy != VpnStrategyPptpOnly && r.vpnStrategy != VpnStrategyL2tpOnly)
        return {RasErrorValueRefused, QStringLiteral("the mode is neither 1 nor 3")};
    if (r.encryptionType != 0 && r.encryptionType != EncryptionType128Bit &&
        r.encryptionType != EncryptionTypeOptional)
        return {RasErrorValueRefused, QStringLiteral("the encryption type is not 0, 2 or 3")};
    if (!client.entries.contains(file) && client.entries.size() >= MaxEntriesPerClient)
        return {RasErrorCannotWriteEntry, QStringLiteral("too many entries")};
    editor_.PPPDefault();
    editor_.VpnStrategy = int(r.vpnStrategy);
    editor_.LocalPhoneNumber = r.server;
    editor_.UserName = r.userName;
    editor_.Password = r.password;
    editor_.RequireDataEncryption = r.requireDataEncryption;
    editor_.EncryptionType = int(r.encryptionType);
    editor_.HeaderCompression = r.headerCompression;
    editor_.SoftwareCompression = r.softwareCompression;
    editor_.RemoteDefaultGateway = r.remoteDefaultGateway;
    editor_.RequirePAP = r.requirePap;
    editor_.RequireCHAP = r.requireChap;
    editor_.RequireMsCHAP = r.requireMsChap;
    editor_.RequireMsCHAP2 = r.requireMsChap2;
    const int error =
        r.credentialsOnly ? editor_.PutDialProps(file) : editor_.PutAllEntryProps(file);
    const QString text = clip(editor_.StatusStr);
    editor_.PPPDefault(); // the password stays in memory no longer than needed
    if (error == 0)
        client.entries.insert(file);
    return {quint32(error), text};
}

DialStarted HelperService::dial(Client& client, const Dial& r) {
    const QString file = entryFile(client, r.entryName);
    if (file.isEmpty())
        return {RasErrorInvalidName, RasStateText(RasErrorInvalidName), 0, RasStateUnknown};
    if (!client.entries.contains(file))
        return {RasErrorEntryNotFound, RasStateText(RasErrorEntryNotFound), 0, RasStateUnknown};
    std::size_t running = 0;
    for (const RasHandle handle : client.dials)
        running += dialer_.isRunning(handle) ? 1 : 0;
    if (running >= MaxRunningDialsPerClient)
        return {RasErrorPortNotAvailable, QStringLiteral("too many dials run"), 0, RasStateUnknown};
    const PppdDialer::Started started = dialer_.start(file);
    if (started.error != 0)
        return {quint32(started.error), clip(started.text), 0, RasStateUnknown};
    // Handles of dials the dialer has forgotten are forgotten here too.
    std::erase_if(client.dials, [this](RasHandle h) { return !dialer_.knows(h); });
    client.dials.insert(started.handle);
    owners_[started.handle] = client.id;
    qInfo("client %llu: dial %u started", client.id, started.handle);
    return {0, QString(), started.handle, quint32(dialer_.state(started.handle))};
}

DialState HelperService::queryState(Client& client, const QueryState& r) {
    if (!owns(client, r.handle))
        return {RasErrorInvalidHandle, RasStateUnknown, QString()};
    return {0, quint32(dialer_.state(r.handle)), dialer_.interfaceName(r.handle)};
}

Result HelperService::hangUp(Client& client, const HangUp& r) {
    if (!owns(client, r.handle))
        return {RasErrorInvalidHandle, RasStateText(RasErrorInvalidHandle)};
    dialer_.hangUp(r.handle, int(qMin(r.timeoutMs, quint32(MaxHangUpMs))));
    return {0, QString()};
}

ProtocolInfo HelperService::queryProtocol(Client& client, const QueryProtocol& r) {
    if (!owns(client, r.handle))
        return {RasErrorInvalidHandle, QString()};
    const QString local = dialer_.localAddress(r.handle);
    if (local.isEmpty() || !dialer_.isRunning(r.handle))
        return {RasErrorPortNotConnected, QString()};
    return {0, local};
}

EntryInfo HelperService::queryEntry(Client& client, const QueryEntry& r) {
    const QString file = entryFile(client, r.entryName);
    if (file.isEmpty())
        return {RasErrorInvalidName, QString(), false};
    QFile entry(dialer_.entryPath(file));
    if (!client.entries.contains(file) || !entry.open(QIODevice::ReadOnly))
        return {RasErrorEntryNotFound, QString(), false};
    const QByteArray text = entry.readAll();
    const std::optional<PeersEntry> parsed = ReadPeersEntry(text);
    if (!parsed)
        return {RasErrorEntryNotFound, QString(), false};
    return {0, parsed->server, text.contains("\nuser ")};
}

Result HelperService::deleteEntry(Client& client, const DeleteEntry& r) {
    const QString file = entryFile(client, r.entryName);
    if (file.isEmpty())
        return {RasErrorInvalidName, RasStateText(RasErrorInvalidName)};
    QFile entry(dialer_.entryPath(file));
    if (!client.entries.contains(file) || !entry.exists()) {
        client.entries.remove(file);
        return {RasErrorEntryNotFound, RasStateText(RasErrorEntryNotFound)};
    }
    if (!entry.remove())
        return {RasErrorCannotWriteEntry, clip(entry.errorString())};
    client.entries.remove(file);
    editor_.written.remove(file);
    return {0, QString()};
}

ConnectionInfo HelperService::queryConnection(Client& client) {
    for (const RasHandle handle : client.dials)
        if (dialer_.isRunning(handle)) {
            const QString prefix = QStringLiteral("c%1-").arg(client.id);
            return {handle, dialer_.entryName(handle).mid(prefix.size())};
        }
    return {0, QString()};
}

} // namespace kvt::helperd
