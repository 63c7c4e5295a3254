#include "app/advanced_settings_engine.h"

#include "app/advanced_settings_texts.h"
#include "app/hot_key_names.h"
#include "app/hot_key_registration.h"
#include "backend/session_state.h"
#include "common/advanced_settings.h"
#include "common/registry_helper.h"
#include "common/shared_flags.h"
#include "common/user_prompts.h"
#include "netcfg/dns_actions.h"

#include <optional>

namespace kvt {

namespace {

const QString SettingsKey = QStringLiteral("Software\\vpnclient");

QString onOff(bool on) {
    return on ? QStringLiteral("2") : QStringLiteral("1");
}

// The advanced settings key, opened (and made when missing); nothing when it cannot be.
std::optional<strings4> openSettingsKey() {
    strings4 registry;
    registry.selectRoot(RegistryRoot::CurrentUser);
    if (!registry.openKey(SettingsKey, true))
        return std::nullopt;
    return registry;
}

std::optional<bool> readBool(strings4& registry, const char* name) {
    registry.selectValue(QLatin1String(name));
    return registry.readBool();
}

std::optional<QString> readString(strings4& registry, const char* name) {
    registry.selectValue(QLatin1String(name));
    return registry.readString();
}

bool writeBool(strings4& registry, const char* name, bool value) {
    registry.selectValue(QLatin1String(name));
    return registry.writeBool(value);
}

bool writeString(strings4& registry, const char* name, const QString& value) {
    registry.selectValue(QLatin1String(name));
    return registry.writeString(value);
}

// An interval as typed, read as a whole number the way its readers read it; nothing for a
// text that is not one.
std::optional<int> typedSeconds(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void warn(const QString& text) {
    Prompts().message(text, UserPrompts::Icon::Warning);
}

} // namespace

AdvancedSettingsEngine::AdvancedSettingsEngine(HotKeyRegistration& hotKey, DnsActions& dns)
    : hotKey_(hotKey), dns_(dns) {}

void AdvancedSettingsEngine::FormCreate() {
    loadHotKeyPass();
    loadAutoChangePass();
    loadRedialPass();
    loadMinimizePass();
    loadLeakProtectionPass();
}

void AdvancedSettingsEngine::registerNamedKey() {
    // A name that is none of the keys offered (typed into the drop-down, or stored by hand)
    // registers nothing.
    if (const int code = HotKeyCode(controls.shortcutname))
        hotKey_.SetHotKeyClick(code);
}

void AdvancedSettingsEngine::loadHotKeyPass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry)
        return;
    const std::optional<bool> clean = readBool(*registry, "shortcutdelcheck");
    if (!clean)
        return;
    controls.shortcutdelcheck = *clean;
    const std::optional<bool> enabled = readBool(*registry, "shortcutkeycheck");
    if (!enabled)
        return;
    controls.shortcutkeycheck = *enabled;
    if (controls.shortcutkeycheck) {
        const std::optional<QString> name = readString(*registry, "shortcutname");
        if (!name)
            return;
        controls.shortcutname = *name;
    }
    AdvancedSettings& settings = Advanced();
    if (controls.shortcutkeycheck) {
        settings.HotKeyEnabled = QStringLiteral("2");
        settings.HotKeyName = controls.shortcutname;
        registerNamedKey();
    } else {
        settings.HotKeyEnabled = QStringLiteral("1");
        hotKey_.RemoveHotKey();
    }
    settings.HotKeyCleanCache = onOff(controls.shortcutdelcheck);
}

void AdvancedSettingsEngine::loadAutoChangePass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry)
        return;
    const std::optional<bool> clean = readBool(*registry, "acldelcheck");
    if (!clean)
        return;
    controls.acldelcheck = *clean;
    const std::optional<bool> enabled = readBool(*registry, "aclcheck");
    if (!enabled)
        return;
    controls.aclcheck = *enabled;
    if (controls.aclcheck) {
        const std::optional<QString> seconds = readString(*registry, "acltime");
        if (!seconds)
            return;
        controls.acltime = *seconds;
    }
    AdvancedSettings& settings = Advanced();
    if (controls.aclcheck) {
        settings.AutoChangeEnabled = QStringLiteral("2");
        settings.AutoChangeSeconds = controls.acltime;
    } else {
        // The interval published earlier stays: only an enabled change reads it.
        settings.AutoChangeEnabled = QStringLiteral("1");
    }
    settings.AutoChangeCleanCache = onOff(controls.acldelcheck);
}

void AdvancedSettingsEngine::loadRedialPass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry)
        return;
    const std::optional<bool> enabled = readBool(*registry, "redialcheck");
    if (!enabled)
        return;
    controls.redialcheck = *enabled;
    if (controls.redialcheck) {
        const std::optional<QString> seconds = readString(*registry, "redialtime");
        if (!seconds)
            return;
        controls.redialtime = *seconds;
    }
    AdvancedSettings& settings = Advanced();
    if (controls.redialcheck) {
        settings.AutoRedialEnabled = QStringLiteral("2");
        settings.AutoRedialSeconds = controls.redialtime;
    } else {
        settings.AutoRedialEnabled = QStringLiteral("1");
    }
}

void AdvancedSettingsEngine::loadMinimizePass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry)
        return;
    registry->selectValue(QStringLiteral("taskmincheck"));
    if (registry->valueExists()) {
        const std::optional<bool> minimize = registry->readBool();
        if (!minimize)
            return;
        controls.taskmincheck = *minimize;
    } else {
        // Minimising after connecting is on until the user turns it off.
        controls.taskmincheck = true;
    }
    Advanced().MinimizeOnConnect = onOff(controls.taskmincheck);
}

void AdvancedSettingsEngine::loadLeakProtectionPass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry)
        return;
    // A value never stored takes its default; one stored as the wrong type ends the pass.
    const auto flag = [&registry](const char* name, bool absent) -> std::optional<bool> {
        registry->selectValue(QLatin1String(name));
        if (!registry->valueExists())
            return absent;
        return registry->readBool();
    };
    const std::optional<bool> killSwitch = flag("killswitchcheck", false);
    if (!killSwitch)
        return;
    controls.killswitchcheck = *killSwitch;
    const std::optional<bool> localNetwork = flag("killswitchlancheck", true);
    if (!localNetwork)
        return;
    controls.killswitchlancheck = *localNetwork;
    const std::optional<bool> ipv6 = flag("ipv6blockcheck", true);
    if (!ipv6)
        return;
    AdvancedSettings& settings = Advanced();
    settings.KillSwitch = onOff(controls.killswitchcheck);
    settings.KillSwitchLocalNetwork = onOff(controls.killswitchlancheck);
    settings.Ipv6Block = onOff(*ipv6);
}

bool AdvancedSettingsEngine::ipChangeOffered() const {
    return Session().IpChangeAllowed == u"2";
}

bool AdvancedSettingsEngine::settingsEditable() const {
    return VpnConnected != 1;
}

bool AdvancedSettingsEngine::carryOutDnsChoice() {
    // Each change of the machine's configuration is on its own: a failure is no reason to
    // keep the settings below from being saved.
    const auto both = [this](const QString& list) {
        try {
            // A list the configuration refuses has been shown to the user once; the tunnel's
            // adapter would refuse it again.
            if (!dns_.setlocaldns(list))
                return false;
        } catch (...) {
        }
        try {
            dns_.setvpndns(list);
        } catch (...) {
        }
        return true;
    };
    switch (controls.dnsChoice) {
    case 2:
        try {
            dns_.restorelocaldns();
        } catch (...) {
        }
        return true;
    case 3:
        both(QLatin1String(GoogleDnsList));
        return true;
    case 4:
        both(QLatin1String(OpenDnsList));
        return true;
    case 5:
        both(QLatin1String(SecurityDnsList));
        return true;
    case 6:
        if (controls.dnsiptxt.isEmpty()) {
            warn(DnsListEmptyText());
            return false;
        }
        // A refused list leaves the dialog open, so that the user can put it right.
        return both(controls.dnsiptxt);
    default:
        return true;
    }
}

bool AdvancedSettingsEngine::inputAccepted() {
    if (controls.aclcheck && controls.redialcheck) {
        warn(BothAutomaticText());
        return false;
    }
    // Both intervals are checked whether or not their feature is on: they are saved either
    // way.
    if (controls.acltime.isEmpty()) {
        warn(IntervalEmptyText());
        return false;
    }
    const std::optional<int> change = typedSeconds(controls.acltime);
    if (!change) {
        warn(IntervalNotNumberText());
        return false;
    }
    if (*change < 30) {
        warn(IntervalTooShortText());
        return false;
    }
    if (controls.redialtime.isEmpty()) {
        warn(RedialIntervalEmptyText());
        return false;
    }
    const std::optional<int> redial = typedSeconds(controls.redialtime);
    if (!redial) {
        warn(RedialIntervalNotNumberText());
        return false;
    }
    if (*redial < 15) {
        warn(RedialIntervalTooShortText());
        return false;
    }
    return true;
}

void AdvancedSettingsEngine::saveHotKeyPass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry || !writeBool(*registry, "shortcutdelcheck", controls.shortcutdelcheck) ||
        !writeBool(*registry, "shortcutkeycheck", controls.shortcutkeycheck) ||
        !writeString(*registry, "shortcutname", controls.shortcutname))
        return;
    AdvancedSettings& settings = Advanced();
    if (controls.shortcutkeycheck) {
        settings.HotKeyEnabled = QStringLiteral("2");
        settings.HotKeyName = controls.shortcutname;
        // A key chosen earlier stays registered with it until the hot key is switched off.
        registerNamedKey();
    } else {
        settings.HotKeyEnabled = QStringLiteral("1");
        hotKey_.RemoveHotKey();
    }
}

void AdvancedSettingsEngine::saveAutoChangePass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry || !writeBool(*registry, "taskmincheck", controls.taskmincheck) ||
        !writeBool(*registry, "acldelcheck", controls.acldelcheck) ||
        !writeBool(*registry, "aclcheck", controls.aclcheck) ||
        !writeString(*registry, "acltime", controls.acltime))
        return;
    AdvancedSettings& settings = Advanced();
    if (controls.aclcheck) {
        settings.AutoChangeEnabled = QStringLiteral("2");
        settings.AutoChangeSeconds = controls.acltime;
    } else {
        settings.AutoChangeEnabled = QStringLiteral("1");
    }
}

void AdvancedSettingsEngine::saveRedialPass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry || !writeBool(*registry, "redialcheck", controls.redialcheck) ||
        !writeString(*registry, "redialtime", controls.redialtime))
        return;
    AdvancedSettings& settings = Advanced();
    if (controls.redialcheck) {
        settings.AutoRedialEnabled = QStringLiteral("2");
        settings.AutoRedialSeconds = controls.redialtime;
    } else {
        settings.AutoRedialEnabled = QStringLiteral("1");
    }
}

void AdvancedSettingsEngine::saveLeakProtectionPass() {
    std::optional<strings4> registry = openSettingsKey();
    if (!registry || !writeBool(*registry, "killswitchcheck", controls.killswitchcheck) ||
        !writeBool(*registry, "killswitchlancheck", controls.killswitchlancheck))
        return;
    AdvancedSettings& settings = Advanced();
    settings.KillSwitch = onOff(controls.killswitchcheck);
    settings.KillSwitchLocalNetwork = onOff(controls.killswitchlancheck);
}

bool AdvancedSettingsEngine::sButton1Click() {
    if (!carryOutDnsChoice())
        return false;
    if (!inputAccepted())
        return false;
    saveHotKeyPass();
    Advanced().HotKeyCleanCache = onOff(controls.shortcutdelcheck);
    saveAutoChangePass();
    Advanced().AutoChangeCleanCache = onOff(controls.acldelcheck);
    Advanced().MinimizeOnConnect = onOff(controls.taskmincheck);
    saveRedialPass();
    saveLeakProtectionPass();
    return true;
}

} // namespace kvt
