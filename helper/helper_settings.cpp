#include "helper_settings.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

namespace kvt::helperd {

bool ReadConfigFile(const QString& path, HelperSettings& settings, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (equals > 0 && key == u"group" && !value.isEmpty()) {
            settings.group = value;
            continue;
        }
        *error = QStringLiteral("%1:%2: not understood: %3").arg(path).arg(number).arg(line);
        return false;
    }
    return true;
}

std::optional<HelperSettings> HelperSettings::fromCommandLine(const QStringList& arguments,
                                                              QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The kvt-client connection service: starts and ends the dial programs "
                       "(pppd, pptp, xl2tpd) for root and the members of one group."));
    parser.addHelpOption();
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Configuration file (default %1).").arg(QLatin1String(DefaultConfigFile)),
        QStringLiteral("file"));
    const QCommandLineOption group(QStringLiteral("group"),
                                   QStringLiteral("The group whose members may dial (default "
                                                  "netdev, or the configuration's)."),
                                   QStringLiteral("name"));
    const QCommandLineOption socket(QStringLiteral("socket"),
                                    QStringLiteral("Listen on this Unix socket instead of the "
                                                   "one systemd passes."),
                                    QStringLiteral("path"));
    const QCommandLineOption stateDir(QStringLiteral("state-dir"),
                                      QStringLiteral("Folder of the dial entries and run "
                                                     "folders (default /run/kvt)."),
                                      QStringLiteral("dir"));
    parser.addOptions({config, group, socket, stateDir});
    parser.process(arguments);

    HelperSettings settings;
    const QString configFile =
        parser.isSet(config) ? parser.value(config) : QLatin1String(DefaultConfigFile);
    if ((parser.isSet(config) || QFileInfo::exists(configFile)) &&
        !ReadConfigFile(configFile, settings, error))
        return std::nullopt;
    if (parser.isSet(group))
        settings.group = parser.value(group);
    if (parser.isSet(socket))
        settings.socketPath = parser.value(socket);
    if (parser.isSet(stateDir))
        settings.stateDir = parser.value(stateDir);
    if (!settings.stateDir.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("the state folder must be an absolute path");
        return std::nullopt;
    }
    return settings;
}

} // namespace kvt::helperd
