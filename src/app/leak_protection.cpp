#include "app/leak_protection.h"

#include "app/leak_protection_texts.h"
#include "backend/session_state.h"
#include "common/advanced_settings.h"
#include "common/control_states.h"
#include "common/split.h"
#include "common/text_decoding.h"
#include "common/user_prompts.h"
#include "lines/line_catalogue.h"

#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace kvt {

namespace {

const QString DisconnectButton = QStringLiteral("btn_disconn");

bool on(const QString& setting) {
    return setting == u"2";
}

// Addresses of host names, kept for the run: once the kill switch holds, a lookup through a
// name server outside the local network would fail.
QHash<QString, QList<IpAddr>>& resolvedNames() {
    static QHash<QString, QList<IpAddr>> names;
    return names;
}

QList<IpAddr> addressesOf(const QString& server) {
    if (const std::optional<IpAddr> address = ParseIpv4(server))
        return {*address};
    if (server.isEmpty())
        return {};
    if (const auto known = resolvedNames().constFind(server); known != resolvedNames().cend())
        return *known;
    QList<IpAddr> addresses;
    for (const QHostAddress& address : QHostInfo::fromName(server).addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            if (const std::optional<IpAddr> parsed = ParseIpv4(address.toString()))
                addresses.append(*parsed);
    if (!addresses.isEmpty())
        resolvedNames().insert(server, addresses);
    return addresses;
}

} // namespace

QList<IpAddr> LineListServers() {
    QStringList texts;
    const LineCatalogue& catalogue = CurrentLineCatalogue();
    for (const QString& area : catalogue.areas())
        catalogue.forEachLine(area, [&texts](QStringView, QStringView value) {
            const QStringList fields = Split(value.toString(), QStringLiteral(","));
            texts << UnscrambleShort(SplitPiece(fields, 0)).trimmed();
        });
    texts << Session().DirectRouteAddress.trimmed();
    texts.removeDuplicates();
    QList<IpAddr> servers;
    for (const QString& text : std::as_const(texts))
        for (const IpAddr address : addressesOf(text))
            // Loopback passes anyway; what no route could reach needs no rule.
            if (IsRoutableHost(address) && !servers.contains(address))
                servers.append(address);
    if (servers.size() > MaxBlockServers) {
        qWarning("leak protection: the line list names %lld servers; the block lets the first %lld "
                 "through",
                 qlonglong(servers.size()), qlonglong(MaxBlockServers));
        servers.resize(MaxBlockServers);
    }
    return servers;
}

LocalNetworks MachineLocalNetworks() {
    LocalNetworks networks;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack) ||
            flags.testFlag(QNetworkInterface::IsPointToPoint))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            const int prefix = entry.prefixLength();
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                const std::optional<IpAddr> parsed = ParseIpv4(address.toString());
                if (parsed && prefix >= 8 && prefix <= 32)
                    networks.ipv4.append({*parsed & MaskOfPrefixLength(prefix), prefix});
            } else if (address.protocol() == QAbstractSocket::IPv6Protocol &&
                       !address.isLinkLocal() && !address.isLoopback() && prefix >= 16 &&
                       prefix <= 128) {
                // Without its scope: the network, not this interface's address on it.
                QHostAddress network(address.toIPv6Address());
                networks.ipv6.append({network, prefix});
            }
        }
    }
    return networks;
}

QString InterfaceWithAddress(const QString& address) {
    const QHostAddress wanted(address);
    if (wanted.isNull())
        return {};
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip() == wanted)
                return interface.name();
    return {};
}

LeakProtection::LeakProtection(TrafficBlocker& blocker, ControlStates& controls, QObject* parent)
    : QObject(parent), blocker_(blocker), controls_(controls) {
    servers = [] {
        return LineListServers();
    };
    tunnelInterface = [] {
        return QString();
    };
    localNetworks = [] {
        return MachineLocalNetworks();
    };
    connect(&controls_, &ControlStates::enabledChanged, this,
            [this](const QString& control, bool enabled) {
                if (control == DisconnectButton && !enabled && holding())
                    controls_.setEnabled(DisconnectButton, true);
            });
}

LeakProtection::~LeakProtection() {
    engaged_ = false;
    if (holding()) {
        const NetworkChange lifted = blocker_.lift();
        if (!lifted.ok())
            qWarning("leak protection: the block could not be lifted: %s", qPrintable(lifted.text));
    }
}

std::optional<TrafficBlock> LeakProtection::desired() const {
    if (!engaged_)
        return std::nullopt;
    TrafficBlock block;
    block.ipv4 = killSwitch_;
    block.ipv6 = ipv6_ && (killSwitch_ || tunnelWasUp_);
    if (!block.blocksAnything())
        return std::nullopt;
    const LocalNetworks local = localNetworks ? localNetworks() : LocalNetworks{};
    if (block.ipv4) {
        if (!tunnel_.isEmpty())
            block.tunnels = {tunnel_};
        block.servers = servers ? servers() : QList<IpAddr>{};
        block.localNetwork = localNetwork_;
        if (localNetwork_)
            block.ipv4Local = local.ipv4.mid(0, MaxBlockNetworks);
    }
    if (block.ipv6)
        block.ipv6Local = local.ipv6.mid(0, MaxBlockNetworks);
    return block;
}

void LeakProtection::update() {
    const std::optional<TrafficBlock> wanted = desired();
    // A block kept at the start is replaced or lifted whatever is wanted: its rules are not
    // this run's.
    if (wanted == applied_ && !keptLeftBlock_)
        return;
    const bool held = holding();
    if (!wanted) {
        const NetworkChange lifted = blocker_.lift();
        if (!lifted.ok()) {
            failed(LiftFailedText(), lifted.text);
            return;
        }
        applied_.reset();
        keptLeftBlock_ = false;
        failureTold_.clear();
        // Back to the idle window's state, which the block had overridden.
        if (held)
            controls_.setEnabled(DisconnectButton, false);
    } else {
        const NetworkChange made = blocker_.apply(*wanted);
        if (!made.ok()) {
            failed(BlockFailedText(), made.text);
            return;
        }
        applied_ = wanted;
        keptLeftBlock_ = false;
        failureTold_.clear();
        keepDisconnectButton();
    }
    const QString text = note();
    if (text != lastNote_) {
        lastNote_ = text;
        Q_EMIT noteChanged(text);
    }
}

void LeakProtection::failed(const QString& prefix, const QString& reason) {
    qWarning("leak protection: %s%s", qPrintable(prefix), qPrintable(reason));
    if (failureTold_ == prefix)
        return;
    failureTold_ = prefix;
    Prompts().message(prefix + reason, UserPrompts::Icon::Warning);
}

void LeakProtection::keepDisconnectButton() {
    if (holding() && !controls_.isEnabled(DisconnectButton))
        controls_.setEnabled(DisconnectButton, true);
}

QString LeakProtection::note() const {
    if (keptLeftBlock_)
        return KillSwitchNoteText(false);
    if (!applied_)
        return {};
    if (applied_->ipv4)
        return KillSwitchNoteText(applied_->ipv6);
    return Ipv6BlockNoteText();
}

void LeakProtection::connectStarting(bool userConnect) {
    (void)userConnect;
    const AdvancedSettings& settings = Advanced();
    engaged_ = true;
    killSwitch_ = killSwitch_ || on(settings.KillSwitch);
    localNetwork_ = on(settings.KillSwitchLocalNetwork);
    ipv6_ = on(settings.Ipv6Block);
    update();
}

void LeakProtection::connectionUp() {
    if (!engaged_)
        return;
    tunnelWasUp_ = true;
    tunnel_ = tunnelInterface ? tunnelInterface() : QString();
    update();
}

void LeakProtection::connectionDown() {
    if (tunnel_.isEmpty())
        return;
    tunnel_.clear();
    update();
}

void LeakProtection::userDisconnected() {
    engaged_ = false;
    killSwitch_ = false;
    tunnelWasUp_ = false;
    tunnel_.clear();
    update();
}

void LeakProtection::closing() {
    userDisconnected();
}

void LeakProtection::checkLeftBlock() {
    const TrafficBlockFound found = blocker_.inPlace();
    if (!found.ok()) {
        qWarning("leak protection: cannot look for a block left behind: %s",
                 qPrintable(found.error));
        return;
    }
    if (!found.present || found.heldByAnother)
        return;
    if (!found.killSwitch) {
        const NetworkChange lifted = blocker_.lift();
        if (!lifted.ok())
            qWarning("leak protection: the IPv6 block left behind could not be lifted: %s",
                     qPrintable(lifted.text));
        return;
    }
    if (Prompts().question(LeftBlockQuestionText())) {
        const NetworkChange lifted = blocker_.lift();
        if (!lifted.ok())
            failed(LiftFailedText(), lifted.text);
        return;
    }
    // Kept: this run holds it as the kill switch's until the user disconnects or closes.
    keptLeftBlock_ = true;
    engaged_ = true;
    killSwitch_ = true;
    keepDisconnectButton();
    lastNote_ = note();
    Q_EMIT noteChanged(lastNote_);
}

} // namespace kvt
