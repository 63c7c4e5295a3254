#pragma once

#include <QString>

#include <optional>

namespace kvt {

// The advanced settings as the program uses them while it runs. The on/off settings are texts:
// "2" on, "1" off (an empty text counts as off); the intervals and the hot key's name are the
// texts exactly as the user typed them. Only the settings dialog writes them (when it loads
// the stored values and when its OK is pressed); the connection, the redial watchdog and the
// line change only read them. All start empty, so nothing is on before the first load.
struct AdvancedSettings {
    QString HotKeyEnabled;
    QString HotKeyName;
    QString HotKeyCleanCache;
    QString AutoChangeEnabled;
    QString AutoChangeSeconds;
    QString AutoChangeCleanCache;
    QString AutoRedialEnabled;
    QString AutoRedialSeconds;
    QString MinimizeOnConnect;
    // Leak protection: the kill switch (the network blocked outside the tunnel from the first
    // connect until the user's disconnect), whether it lets the local network through, and the
    // global IPv6 block while connected.
    QString KillSwitch;
    QString KillSwitchLocalNetwork;
    QString Ipv6Block;
};

// The settings of this process.
AdvancedSettings& Advanced();
// Back to the values of a new process.
void ResetAdvancedSettings();

// An interval setting's whole number of seconds (AutoChangeSeconds, AutoRedialSeconds),
// bounded to what a timer can hold; none for a text that is not a number.
std::optional<int> SettingSeconds(const QString& text);

} // namespace kvt
