#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kvt::helperd {

// What an administrator sets: who may dial, and (for tests and the demo) where the helper
// listens and keeps its files.
struct HelperSettings {
    QString group = QStringLiteral("netdev");      // besides root, its members may use the helper
    QString socketPath;                            // empty: the socket systemd passes (fd 3)
    QString stateDir = QStringLiteral("/run/kvt"); // peers/ and run/ (0700), the lock file

    // The configuration file (`group = NAME`; blank lines and lines starting with "#" are
    // ignored), then the command line (--config FILE, --group NAME, --socket PATH,
    // --state-dir DIR). A missing default file is no error; anything it does not know is.
    static std::optional<HelperSettings> fromCommandLine(const QStringList& arguments,
                                                         QString* error);
};

inline constexpr const char* DefaultConfigFile = "/etc/kvt/helperd.conf";

// Reads `path` into `settings`; false with the reason when it cannot be read or holds a line
// it does not know.
bool ReadConfigFile(const QString& path, HelperSettings& settings, QString* error);

} // namespace kvt::helperd
