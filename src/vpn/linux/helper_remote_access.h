#pragma once

#include "vpn/linux/dial_log.h"
#include "vpn/linux/helper_channel.h"
#include "vpn/remote_access.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

namespace kvt {

// The remote-access service of a client that is not root: kvt-helperd writes the entries and
// runs the dials; these components ask it over one HelperChannel and behave as the in-process
// ones do. When the channel fails, an operation answers RasErrorPortNotAvailable with the
// reason in StatusStr.

class HelperEntryEditor final : public RasEntryEditor {
public:
    explicit HelperEntryEditor(HelperChannel& channel) : channel_(channel) {}
    int PutAllEntryProps(const QString& entryName) override;
    int PutDialProps(const QString& entryName) override;

    // The password last stored with an entry (for the dial log, which never shows it).
    QString passwordOf(const QString& entryName) const { return passwords_.value(entryName); }

private:
    int write(const QString& entryName, bool credentialsOnly);
    HelperChannel& channel_;
    QHash<QString, QString> passwords_;
};

class HelperConnection final : public QObject, public RasConnection {
    Q_OBJECT
public:
    HelperConnection(HelperChannel& channel, HelperEntryEditor& editor, DialLog& log);

    int GetDialParams() override;
    int AutoConnectEx(RasHandle& handle) override;
    int CurrentStatusEx(RasHandle handle) override;
    int DisconnectEx(RasHandle handle, bool reportState, int timeoutMs) override;
    int ValidateName(const QString& name) override;
    int GetConnection() override;
    int DeletePhonebook() override;
    int GetProtocolEx(RasHandle handle) override;
    int GetEntryProperties() override;

    RasHandle currentDial() const { return current_; }
    // The tunnel interface of a dial as the helper last reported it; asks when not known yet.
    QString interfaceName(RasHandle handle);

private:
    void onStateChanged(quint32 handle, int state, const QString& interfaceName);
    // The answer of the expected type, or none after setting StatusStr.
    template <class Answer>
    std::optional<Answer> ask(const helper::Message& request, int timeoutMs = 10000);

    HelperChannel& channel_;
    HelperEntryEditor& editor_;
    DialLog& log_;
    RasHandle current_ = 0;
    QSet<RasHandle> silenced_;
    QHash<RasHandle, QString> interfaces_;
};

// Counts from the tunnel interface's statistics in sysfs, read by the client itself.
class HelperTrafficMeter final : public RasTrafficMeter {
public:
    HelperTrafficMeter(HelperConnection& connection, QString sysfsNetRoot)
        : connection_(connection), sysfsNetRoot_(std::move(sysfsNetRoot)) {}
    void GetPerfStats() override;
    void ResetPerfStats() override;

private:
    HelperConnection& connection_;
    QString sysfsNetRoot_;
    QHash<RasHandle, QPair<quint64, quint64>> baseline_;
};

class HelperRemoteAccess final : public RemoteAccess {
public:
    // `channel` has been opened.
    HelperRemoteAccess(std::unique_ptr<HelperChannel> channel, DialLog log,
                       QString sysfsNetRoot = QStringLiteral("/sys/class/net"));
    ~HelperRemoteAccess() override;

    RasEntryEditor& entryEditor() override { return editor_; }
    RasConnection& connection() override { return connection_; }
    RasTrafficMeter& trafficMeter() override { return meter_; }
    // Closes the connection to the helper, which then ends this client's dials and deletes its
    // entries; the next operation connects again.
    void destroy() override;

    HelperChannel& channel() { return *channel_; }

private:
    std::unique_ptr<HelperChannel> channel_;
    DialLog log_;
    HelperEntryEditor editor_;
    HelperConnection connection_;
    HelperTrafficMeter meter_;
};

} // namespace kvt
