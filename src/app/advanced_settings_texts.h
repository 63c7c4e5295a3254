#pragma once

#include "common/text_choice.h"

#include <QList>
#include <QString>

namespace kvt {

// Texts of the advanced settings dialog `TForm7`, set each time it is shown.
struct AdvancedSettingsWindowTexts {
    QString caption;            // window caption
    QString sGroupBox1;         // automatic change group
    QString aclcheck;           // enable automatic change
    QString sLabel1;            // "interval" before acltime
    QString sLabel2;            // "seconds" after acltime
    QString acldelcheck;        // clean the browser cache on automatic change
    QString sGroupBox2;         // hot key group
    QString shortcutkeycheck;   // enable the hot key
    QString shortcutdelcheck;   // clean the browser cache on a hot key change
    QString sButton1;           // OK
    QString sButton2;           // Cancel
    QString sGroupBox3;         // redial group
    QString redialcheck;        // enable automatic redial
    QString sLabel3;            // "redial interval" before redialtime
    QString sLabel4;            // "seconds" after redialtime
    QString sGroupBox4;         // other
    QString taskmincheck;       // minimise to the tray after connecting
    QString killswitchcheck;    // the kill switch
    QString killswitchlancheck; // the kill switch lets the local network through
    QString sGroupBox5;         // DNS group
    QString sRadioButton1;      // keep the current DNS servers
    QString sRadioButton2;      // restore the local ones
    QString sRadioButton3;      // Google
    QString sRadioButton4;      // OpenDNS
    QString sRadioButton5;      // the security servers
    QString sRadioButton6;      // custom list
};

// The texts for a language (0 and other values: simplified; 3: the simplified ones converted,
// the two interval labels from their half-width-colon forms).
AdvancedSettingsWindowTexts AdvancedSettingsTexts(int language);
AdvancedSettingsWindowTexts AdvancedSettingsTexts(); // in UiLanguage

// The texts with their control names; "caption" stands for the window caption.
QList<NamedText> Entries(const AdvancedSettingsWindowTexts& texts);

// Hints, the same in every language.
QString SecurityDnsHint(); // sRadioButton5
QString CustomDnsHint();   // dnsiptxt

// The messages of OK, in the current language.
QString DnsListEmptyText();
QString BothAutomaticText();
QString IntervalEmptyText();
QString IntervalTooShortText();
QString IntervalNotNumberText();
QString RedialIntervalEmptyText();
QString RedialIntervalTooShortText();
QString RedialIntervalNotNumberText();

// The fixed DNS server lists of sRadioButton3 … sRadioButton5.
inline constexpr char GoogleDnsList[] = "8.8.8.8,8.8.4.4";
inline constexpr char OpenDnsList[] = "208.67.222.222,208.67.220.220";
inline constexpr char SecurityDnsList[] = "114.114.114.119,114.114.115.119";

} // namespace kvt
