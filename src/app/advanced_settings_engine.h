#pragma once

#include <QString>

namespace kvt {

class DnsActions;
class HotKeyRegistration;

// What the controls of the advanced settings dialog `TForm7` hold; a new dialog starts with
// these values, before its creation loads the stored ones.
struct AdvancedSettingsControls {
    bool shortcutdelcheck = false;
    bool shortcutkeycheck = false;
    QString shortcutname = QStringLiteral("F6"); // the drop-down's text, as typed
    bool taskmincheck = false;
    bool acldelcheck = false;
    bool aclcheck = false;
    QString acltime = QStringLiteral("180");
    bool redialcheck = false;
    QString redialtime = QStringLiteral("30");
    // Which DNS choice is selected: 1 … 6 for sRadioButton1 … sRadioButton6 (keep, restore,
    // Google, OpenDNS, the security servers, the list in dnsiptxt).
    int dnsChoice = 1;
    QString dnsiptxt = QStringLiteral("202.96.209.5,202.96.128.143");
    // Leak protection: the kill switch and its local-network exception.
    bool killswitchcheck = false;
    bool killswitchlancheck = true;
};

// The behaviour of the advanced settings dialog without its widgets. Its creation (FormCreate)
// loads the stored settings into the controls, publishes them as Advanced() and registers the
// line-change hot key; OK carries out the DNS choice, checks the input, stores it under
// HKEY_CURRENT_USER "Software\vpnclient", publishes it and (un)registers the hot key.
//
// Stored values: "shortcutdelcheck", "shortcutkeycheck", "taskmincheck", "acldelcheck",
// "aclcheck", "redialcheck" as DWORD 0/1; "shortcutname", "acltime", "redialtime" as strings.
// The interval and the key name are read back only while their feature is stored as on.
//
// Leak protection: "killswitchcheck" (off when never stored) and "killswitchlancheck" (on when
// never stored) as DWORD 0/1, stored by OK; "ipv6blockcheck" (on when never stored) is read
// only, for whoever must let IPv6 through while connected.
//
// Loading and storing run in passes (hot key; automatic change; redial; minimising; leak
// protection). A
// value that cannot be read or written (a Boolean stored as a string, a file that cannot be
// written) ends its pass there: the rest of that pass, including what it would publish, is
// skipped, and the next pass runs.
class AdvancedSettingsEngine {
public:
    AdvancedSettingsEngine(HotKeyRegistration& hotKey, DnsActions& dns);

    AdvancedSettingsControls controls;

    // Creation: loads the four passes.
    void FormCreate();

    // Show rules. The automatic change and hot key groups are offered only to accounts that
    // may change their address (IpChangeAllowed "2"); hidden, their settings are still loaded,
    // checked and saved. While the tunnel is up only the DNS choice can be changed.
    bool ipChangeOffered() const;
    bool settingsEditable() const;

    // OK: the DNS choice, the checks, then the three storing passes. True when the dialog is
    // to close; false when a check failed (its message has been shown) and the dialog stays
    // open with the user's input, nothing saved.
    bool sButton1Click();

private:
    void loadHotKeyPass();
    void loadAutoChangePass();
    void loadRedialPass();
    void loadMinimizePass();
    void loadLeakProtectionPass();
    // False when OK is to end here.
    bool carryOutDnsChoice();
    bool inputAccepted();
    void saveHotKeyPass();
    void saveAutoChangePass();
    void saveRedialPass();
    void saveLeakProtectionPass();
    void registerNamedKey();

    HotKeyRegistration& hotKey_;
    DnsActions& dns_;
};

} // namespace kvt
