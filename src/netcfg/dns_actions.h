#pragma once

#include <QString>

namespace kvt {

// What the advanced settings dialog asks of the machine's DNS configuration when its OK is
// pressed. Server lists are IPv4 addresses separated by commas; the list "aa" clears the
// adapter's own list, so that the servers its DHCP lease names apply.
class DnsActions {
public:
    virtual ~DnsActions() = default;

    // Writes `list` as the DNS servers of the physical adapter. False when the list was
    // refused (it is not IPv4 addresses); the refusal has been shown to the user.
    virtual bool setlocaldns(const QString& list) = 0;
    // The same for the tunnel's adapter.
    virtual bool setvpndns(const QString& list) = 0;
    // Puts back what the physical adapter had when the main window recorded it, but only
    // after this program has changed it: its own list, or none so that DHCP's apply.
    virtual void restorelocaldns() = 0;
};

// Changes nothing and accepts every list: in force until the network configuration is given
// to the client's engines.
class NoDnsActions final : public DnsActions {
public:
    bool setlocaldns(const QString&) override { return true; }
    bool setvpndns(const QString&) override { return true; }
    void restorelocaldns() override {}
};

} // namespace kvt
