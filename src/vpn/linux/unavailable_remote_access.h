#pragma once

#include "vpn/remote_access.h"

namespace kvt {

// The remote-access service of a client that can dial neither through kvt-helperd nor by
// itself (it is not root): entries are accepted and forgotten, and every dial fails at once
// with a status text that says why and what to do.
class UnavailableRemoteAccess final : public RemoteAccess {
public:
    enum class Why {
        NotRunning, // nothing answers on the helper's socket
        Refused,    // the helper refused this client; `detail` is its reason
    };
    UnavailableRemoteAccess(Why why, QString detail);

    RasEntryEditor& entryEditor() override { return editor_; }
    RasConnection& connection() override { return connection_; }
    RasTrafficMeter& trafficMeter() override { return meter_; }
    void destroy() override {}

    // The status text of a dial, in the current language.
    QString text() const;

private:
    class Editor final : public RasEntryEditor {
    public:
        int PutAllEntryProps(const QString&) override { return 0; }
        int PutDialProps(const QString&) override { return 0; }
    };
    class Connection final : public RasConnection {
    public:
        explicit Connection(const UnavailableRemoteAccess& owner) : owner_(owner) {}
        int GetDialParams() override { return 0; }
        int AutoConnectEx(RasHandle& handle) override;
        int CurrentStatusEx(RasHandle) override;
        int DisconnectEx(RasHandle, bool, int) override { return RasErrorInvalidHandle; }
        int ValidateName(const QString&) override { return 0; }
        int GetConnection() override;
        int DeletePhonebook() override { return RasErrorEntryNotFound; }
        int GetProtocolEx(RasHandle) override { return RasErrorInvalidHandle; }
        int GetEntryProperties() override { return RasErrorEntryNotFound; }

    private:
        const UnavailableRemoteAccess& owner_;
    };
    class Meter final : public RasTrafficMeter {
    public:
        void GetPerfStats() override {}
        void ResetPerfStats() override {}
    };

    Why why_;
    QString detail_;
    Editor editor_;
    Connection connection_{*this};
    Meter meter_;
};

} // namespace kvt
