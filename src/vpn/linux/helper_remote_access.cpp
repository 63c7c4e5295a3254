#include "vpn/linux/helper_remote_access.h"

#include "vpn/linux/interface_counters.h"
#include "vpn/linux/peers_file.h"

namespace kvt {

namespace {

// The helper waits this long beyond a hang-up's own timeout before giving up on its answer.
constexpr int HangUpAnswerMarginMs = 5000;

QString unreachableText(const HelperChannel& channel) {
    return RasStateText(RasErrorPortNotAvailable) + QStringLiteral(": ") + channel.reason();
}

} // namespace

// --- entry editor ---

int HelperEntryEditor::write(const QString& entryName, bool credentialsOnly) {
    StatusStr.clear();
    helper::WriteEntry request;
    request.entryName = entryName;
    request.server = LocalPhoneNumber;
    request.userName = UserName;
    request.password = Password;
    request.vpnStrategy = quint32(VpnStrategy);
    request.requireDataEncryption = RequireDataEncryption;
    request.encryptionType = quint32(EncryptionType);
    request.headerCompression = HeaderCompression;
    request.softwareCompression = SoftwareCompression;
    request.remoteDefaultGateway = RemoteDefaultGateway;
    request.requirePap = RequirePAP;
    request.requireChap = RequireCHAP;
    request.requireMsChap = RequireMsCHAP;
    request.requireMsChap2 = RequireMsCHAP2;
    request.credentialsOnly = credentialsOnly;
    if (!helper::EncodeFrame(request)) {
        // As the in-process editor refuses a value it cannot write as one pppd word.
        StatusStr = RasStateText(RasErrorValueRefused) +
                    QStringLiteral(": a value of the entry is too long");
        return RasErrorValueRefused;
    }
    const std::optional<helper::Message> answer = channel_.request(request);
    const auto* result = answer ? std::get_if<helper::Result>(&*answer) : nullptr;
    if (!result) {
        if (answer)
            channel_.close();
        StatusStr = unreachableText(channel_);
        return RasErrorPortNotAvailable;
    }
    if (result->error != 0) {
        StatusStr = result->text;
        return int(result->error);
    }
    passwords_.insert(entryName, Password);
    return 0;
}

int HelperEntryEditor::PutAllEntryProps(const QString& entryName) {
    return write(entryName, false);
}

int HelperEntryEditor::PutDialProps(const QString& entryName) {
    return write(entryName, true);
}

// --- connection ---

HelperConnection::HelperConnection(HelperChannel& channel, HelperEntryEditor& editor, DialLog& log)
    : channel_(channel), editor_(editor), log_(log) {
    connect(&channel_, &HelperChannel::stateChanged, this, &HelperConnection::onStateChanged);
    connect(&channel_, &HelperChannel::dialOutput, this,
            [this](quint32 handle, const QString& line) { log_.append(handle, line); });
    connect(&channel_, &HelperChannel::lost, this, [this] {
        // The helper has ended its dials with the connection: a dial that was up is down.
        if (current_ != 0 && !silenced_.contains(current_) &&
            ConnectState != RasStateDisconnected) {
            ConnectState = RasStateDisconnected;
            StatusStr = RasStateText(ConnectState);
        }
        current_ = 0;
    });
}

template <class Answer>
std::optional<Answer> HelperConnection::ask(const helper::Message& request, int timeoutMs) {
    const std::optional<helper::Message> answer = channel_.request(request, timeoutMs);
    if (answer)
        if (const auto* typed = std::get_if<Answer>(&*answer))
            return *typed;
    if (answer)
        channel_.close(); // an answer of another request: the conversation is lost
    StatusStr = unreachableText(channel_);
    return std::nullopt;
}

void HelperConnection::onStateChanged(quint32 handle, int state, const QString& interfaceName) {
    if (!interfaceName.isEmpty())
        interfaces_.insert(handle, interfaceName);
    if (handle != current_ || silenced_.contains(handle))
        return;
    ConnectState = quint16(state);
    StatusStr = RasStateText(state);
}

int HelperConnection::GetDialParams() {
    if (!IsValidEntryName(EntryName))
        return RasErrorInvalidName;
    const std::optional<helper::EntryInfo> info =
        ask<helper::EntryInfo>(helper::QueryEntry{EntryName});
    if (!info)
        return RasErrorPortNotAvailable;
    if (info->error != 0 || !info->hasCredentials) {
        StatusStr = RasStateText(RasErrorEntryNotFound);
        return RasErrorEntryNotFound;
    }
    return 0;
}

int HelperConnection::AutoConnectEx(RasHandle& handle) {
    const std::optional<helper::DialStarted> started =
        ask<helper::DialStarted>(helper::Dial{EntryName});
    if (!started)
        return RasErrorPortNotAvailable;
    if (started->error != 0) {
        StatusStr = started->text;
        return int(started->error);
    }
    handle = started->handle;
    current_ = started->handle;
    log_.beginDial(handle, EntryName, editor_.passwordOf(EntryName));
    ConnectState = quint16(started->state);
    StatusStr = RasStateText(ConnectState);
    return 0;
}

int HelperConnection::CurrentStatusEx(RasHandle handle) {
    const auto unknown = [this] {
        ConnectState = RasStateUnknown;
        StatusStr = RasStateText(RasErrorInvalidHandle);
        return RasErrorInvalidHandle;
    };
    if (handle == 0)
        return unknown();
    const std::optional<helper::DialState> state =
        ask<helper::DialState>(helper::QueryState{handle});
    if (!state) {
        ConnectState = RasStateUnknown;
        return RasErrorPortNotAvailable;
    }
    if (state->error != 0)
        return unknown();
    if (!state->interfaceName.isEmpty())
        interfaces_.insert(handle, state->interfaceName);
    ConnectState = quint16(state->state);
    StatusStr = RasStateText(ConnectState);
    return 0;
}

int HelperConnection::DisconnectEx(RasHandle handle, bool reportState, int timeoutMs) {
    if (handle == 0)
        return RasErrorInvalidHandle;
    if (!reportState)
        silenced_.insert(handle);
    const quint32 timeout = quint32(qBound(0, timeoutMs, 10000));
    const std::optional<helper::Result> result =
        ask<helper::Result>(helper::HangUp{handle, timeout}, int(timeout) + HangUpAnswerMarginMs);
    if (!result)
        return RasErrorPortNotAvailable;
    return int(result->error);
}

int HelperConnection::ValidateName(const QString& name) {
    if (!IsValidEntryName(name))
        return RasErrorInvalidName;
    const std::optional<helper::EntryInfo> info = ask<helper::EntryInfo>(helper::QueryEntry{name});
    if (!info)
        return RasErrorPortNotAvailable;
    if (info->error == RasErrorEntryNotFound)
        return 0;
    return info->error == 0 ? RasErrorAlreadyExists : int(info->error);
}

int HelperConnection::GetConnection() {
    CurConnName.clear();
    CurRasConn = 0;
    const std::optional<helper::ConnectionInfo> info =
        ask<helper::ConnectionInfo>(helper::QueryConnection{});
    if (!info)
        return RasErrorPortNotAvailable;
    CurRasConn = info->handle;
    CurConnName = info->entryName;
    return 0;
}

int HelperConnection::DeletePhonebook() {
    if (!IsValidEntryName(EntryName))
        return RasErrorInvalidName;
    const std::optional<helper::Result> result =
        ask<helper::Result>(helper::DeleteEntry{EntryName});
    if (!result)
        return RasErrorPortNotAvailable;
    if (result->error == 0)
        EntryName.clear();
    return int(result->error);
}

int HelperConnection::GetProtocolEx(RasHandle handle) {
    ClientIP.clear();
    if (handle == 0)
        return RasErrorInvalidHandle;
    const std::optional<helper::ProtocolInfo> info =
        ask<helper::ProtocolInfo>(helper::QueryProtocol{handle});
    if (!info)
        return RasErrorPortNotAvailable;
    if (info->error == 0)
        ClientIP = info->localAddress;
    return int(info->error);
}

int HelperConnection::GetEntryProperties() {
    PhoneCanonical.clear();
    if (!IsValidEntryName(EntryName))
        return RasErrorInvalidName;
    const std::optional<helper::EntryInfo> info =
        ask<helper::EntryInfo>(helper::QueryEntry{EntryName});
    if (!info)
        return RasErrorPortNotAvailable;
    if (info->error == 0)
        PhoneCanonical = info->server;
    return int(info->error);
}

QString HelperConnection::interfaceName(RasHandle handle) {
    if (handle != 0 && !interfaces_.contains(handle)) {
        // Asked without touching ConnectState, which only the dial's own reports change.
        const std::optional<helper::Message> answer = channel_.request(helper::QueryState{handle});
        const auto* state = answer ? std::get_if<helper::DialState>(&*answer) : nullptr;
        if (state && state->error == 0 && !state->interfaceName.isEmpty())
            interfaces_.insert(handle, state->interfaceName);
    }
    return interfaces_.value(handle);
}

// --- traffic meter ---

void HelperTrafficMeter::GetPerfStats() {
    const RasHandle handle = PerfRasConn[1];
    InterfaceCounters now;
    if (handle == 0 ||
        !ReadInterfaceCounters(sysfsNetRoot_, connection_.interfaceName(handle), now)) {
        PerfXmitCur[0] = 0;
        PerfRecvCur[0] = 0;
        return;
    }
    const QPair<quint64, quint64> base = baseline_.value(handle);
    // The meter's counters are 32 bits wide and wrap as the service's do.
    PerfXmitCur[0] = quint32(now.sent - base.first);
    PerfRecvCur[0] = quint32(now.received - base.second);
}

void HelperTrafficMeter::ResetPerfStats() {
    PerfXmitCur[0] = 0;
    PerfRecvCur[0] = 0;
    const RasHandle handle = PerfRasConn[1];
    InterfaceCounters now;
    if (handle != 0 && ReadInterfaceCounters(sysfsNetRoot_, connection_.interfaceName(handle), now))
        baseline_.insert(handle, {now.sent, now.received});
}

// --- the service ---

HelperRemoteAccess::HelperRemoteAccess(std::unique_ptr<HelperChannel> channel, DialLog log,
                                       QString sysfsNetRoot)
    : channel_(std::move(channel)), log_(std::move(log)), editor_(*channel_),
      connection_(*channel_, editor_, log_), meter_(connection_, std::move(sysfsNetRoot)) {}

HelperRemoteAccess::~HelperRemoteAccess() {
    destroy();
}

void HelperRemoteAccess::destroy() {
    channel_->close();
}

} // namespace kvt
