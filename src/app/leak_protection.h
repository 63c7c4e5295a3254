#pragma once

#include "netcfg/traffic_block.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kvt {

class ControlStates;

// The local networks of the machine, as the block lets them through.
struct LocalNetworks {
    QList<Ipv4Network> ipv4;
    QList<Ipv6Network> ipv6;
};

// When the traffic block is made, kept and lifted, so that no packet leaves with the user's
// own address while the user expects the tunnel to carry it:
//  - global IPv6 is refused from the first time a tunnel is up (the tunnels carry IPv4 only)
//    until the user's own disconnect or the close: through line changes, failed dials and
//    drops alike (setting Ipv6Block);
//  - with the kill switch (KillSwitch), IPv4 too, from the first connect: it may leave only
//    through the tunnel, to the VPN servers of the line list, to the direct-route address and
//    (KillSwitchLocalNetwork) to the local network. Switched on between connects it joins at
//    the next one; switched off, it holds until the user's disconnect.
// The user's disconnect (which a refused status report and an expired account also run) and
// the close lift the block; while a block holds without a connection, the disconnect button
// stays enabled, since it is how the user lifts it. A change that fails is told to the user
// with the reason, each kind once until a change succeeds.
class LeakProtection : public QObject {
    Q_OBJECT
public:
    LeakProtection(TrafficBlocker& blocker, ControlStates& controls, QObject* parent = nullptr);
    // Lifts what this run holds.
    ~LeakProtection() override;

    // --- Where the block's values come from (defaults: the line list, the session and the
    // machine's interfaces) ---
    // The VPN servers of the line list and the direct-route address.
    std::function<QList<IpAddr>()> servers;
    // The interface of the tunnel that is up; empty when it cannot be told.
    std::function<QString()> tunnelInterface;
    std::function<LocalNetworks()> localNetworks;

    // --- What the connection reports ---
    void connectStarting(bool userConnect);
    void connectionUp();
    void connectionDown();
    void userDisconnected();
    // The program closes.
    void closing();

    // The client's start: a block that a run ended while its kill switch held it is told to
    // the user, who may lift it or keep it (this run then holds it as its own). An IPv6 block
    // a killed run left is lifted as its routes are.
    void checkLeftBlock();

    // The block this run put in place (none when nothing is blocked).
    const std::optional<TrafficBlock>& applied() const { return applied_; }
    // A block is in place on this run's behalf, its own or one it kept at the start.
    bool holding() const { return applied_.has_value() || keptLeftBlock_; }
    // What is held back, for the status text's tooltip and the tray hint; empty for nothing.
    QString note() const;

Q_SIGNALS:
    void noteChanged(const QString& note);

private:
    std::optional<TrafficBlock> desired() const;
    // Brings the machine's block to what is desired now.
    void update();
    void failed(const QString& prefix, const QString& reason);
    void keepDisconnectButton();

    TrafficBlocker& blocker_;
    ControlStates& controls_;
    std::optional<TrafficBlock> applied_;
    bool keptLeftBlock_ = false;
    bool engaged_ = false;    // from the first connect until the user's disconnect or close
    bool killSwitch_ = false; // held while engaged
    bool localNetwork_ = true;
    bool ipv6_ = false;
    bool tunnelWasUp_ = false; // a tunnel was up since engaged
    QString tunnel_;           // the interface of the tunnel that is up
    QString failureTold_;      // the kind of failure told since the last success
    QString lastNote_;
};

// The IPv4 addresses of the VPN servers of the current line list (each line's first field;
// a host name is looked up) and the session's direct-route address.
QList<IpAddr> LineListServers();
// The networks of the machine's interfaces that are up, but loopback, point-to-point links
// (tunnels) and IPv6 link-local ones.
LocalNetworks MachineLocalNetworks();
// The interface holding this IPv4 address; empty for none.
QString InterfaceWithAddress(const QString& address);

} // namespace kvt
