#include "command_line.h"

#include <QCommandLineParser>

namespace kvt::server {

namespace {

constexpr int MaxCardsAtOnce = 10000;
constexpr int MaxCardDays = 3650;

QCommandLineOption valueOption(const char* name, const char* description, const char* valueName) {
    return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description),
                              QString::fromLatin1(valueName));
}

std::optional<std::string> optional(const QCommandLineParser& parser, const char* name) {
    if (!parser.isSet(QString::fromLatin1(name)))
        return std::nullopt;
    return parser.value(QString::fromLatin1(name)).toStdString();
}

// Reads a whole number option into `value` when it is set; false with `error` set when it is
// not a number from `low` to `high`.
bool readNumber(const QCommandLineParser& parser, const char* name, int low, int high, int& value,
                std::string& error, const char* what) {
    if (!parser.isSet(QString::fromLatin1(name)))
        return true;
    bool ok = false;
    const int number = parser.value(QString::fromLatin1(name)).toInt(&ok);
    if (!ok || number < low || number > high) {
        error = std::string("--") + name + " needs " + what + " from " + std::to_string(low) +
                " to " + std::to_string(high);
        return false;
    }
    value = number;
    return true;
}

bool readDate(const QCommandLineParser& parser, const char* name, QDate& date, std::string& error) {
    if (!parser.isSet(QString::fromLatin1(name)))
        return true;
    date = QDate::fromString(parser.value(QString::fromLatin1(name)), Qt::ISODate);
    if (!date.isValid()) {
        error = std::string("--") + name + " needs a date YYYY-MM-DD";
        return false;
    }
    return true;
}

bool readServeOptions(const QCommandLineParser& parser, CommandLine& result) {
    ServerConfig& config = result.config;
    std::string& error = result.error;
    if (auto listen = optional(parser, "listen"))
        config.listenAddress = *listen;
    if (!readNumber(parser, "main-port", 0, 65535, config.mainPort, error, "a port number") ||
        !readNumber(parser, "fallback-port", 0, 65535, config.fallbackPort, error,
                    "a port number") ||
        !readNumber(parser, "online-window", 1, MaxOnlineWindowSeconds, config.onlineWindowSeconds,
                    error, "seconds") ||
        !readNumber(parser, "trial-days", 0, MaxTrialDays, config.trialDays, error, "days") ||
        !readNumber(parser, "trial-limit", 0, MaxOnlineLimit, config.trialOnlineLimit, error,
                    "a number of computers"))
        return false;
    config.linesFile = optional(parser, "lines-file");
    result.portFile = optional(parser, "port-file").value_or(std::string());
    config.backendHost = optional(parser, "backend-host");
    config.version = optional(parser, "version").value_or(config.version);
    config.updateMode = optional(parser, "update-mode").value_or(config.updateMode);
    config.updateUrl = optional(parser, "update-url");
    config.directRoute = optional(parser, "direct-route");
    config.changeFlag = optional(parser, "change-flag").value_or(config.changeFlag);
    config.adminEnabled = !parser.isSet(QStringLiteral("no-admin"));
    config.registrationOpen = !parser.isSet(QStringLiteral("no-registration"));
    config.logRequests = parser.isSet(QStringLiteral("log"));
    error = checkConfig(config);
    return error.empty();
}

bool readMakeCardsOptions(const QCommandLineParser& parser, CommandLine& result) {
    MakeCardsOptions& options = result.makeCards;
    options.validUntil = QDate::currentDate().addYears(1);
    if (!readNumber(parser, "count", 1, MaxCardsAtOnce, options.count, result.error,
                    "a number of cards") ||
        !readNumber(parser, "days", 1, MaxCardDays, options.days, result.error, "days") ||
        !readDate(parser, "valid-until", options.validUntil, result.error))
        return false;
    if (options.validUntil < QDate::currentDate()) {
        result.error = "--valid-until must not lie in the past";
        return false;
    }
    return true;
}

bool readSetAccountOptions(const QCommandLineParser& parser, CommandLine& result) {
    SetAccountOptions& options = result.setAccount;
    if (parser.isSet(QStringLiteral("online-limit"))) {
        int limit = 0;
        if (!readNumber(parser, "online-limit", 0, MaxOnlineLimit, limit, result.error,
                        "a number of computers"))
            return false;
        options.onlineLimit = limit;
    }
    if (parser.isSet(QStringLiteral("expires-on"))) {
        QDate date;
        if (!readDate(parser, "expires-on", date, result.error))
            return false;
        options.expiresOn = date;
    }
    if (!options.onlineLimit && !options.expiresOn) {
        result.error = "set-account needs --online-limit or --expires-on";
        return false;
    }
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reference service backend of the kvt client: answers the backend scripts under "
        "/sysadmin/useradmin/ and serves the pages under /kvtclient/.\n\n"
        "Commands (each changes the database given by --db and ends):\n"
        "  make-cards [--count N] [--days D] [--valid-until YYYY-MM-DD]\n"
        "      make prepaid cards and print their numbers and passwords\n"
        "  set-account USER [--online-limit N] [--expires-on YYYY-MM-DD]\n"
        "      change an account's online limit or last valid day"));
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("make-cards or set-account (none: serve)."),
                                 QStringLiteral("[command]"));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOptions({
        valueOption("listen", "Address to listen on (default 127.0.0.1).", "address"),
        valueOption("main-port", "Port of the main node (default 8006; 0: any free port).", "port"),
        valueOption("fallback-port", "Port of the fallback node (default 8005; 0: any free port).",
                    "port"),
        valueOption("db", "Database file (default $XDG_DATA_HOME/kvt-server/kvt.db).", "file"),
        valueOption("lines-file", "Replace all areas and lines with this file at start.", "file"),
        valueOption("port-file", "Write the ports actually listened on to this file.", "file"),
        valueOption("backend-host",
                    "Host the main node sends clients to (default: the host the client "
                    "reached, with the main port).",
                    "host:port"),
        valueOption("version", "Latest client version announced (default 8.0.2).", "version"),
        valueOption("update-mode", "Update mode announced; 3 forces the update (default 1).",
                    "mode"),
        valueOption("update-url",
                    "Download address of the update (default "
                    "http://<backend host>/kvtclient/news.htm).",
                    "url"),
        valueOption("direct-route",
                    "Address the client routes outside the tunnel (default: the address the "
                    "client reached).",
                    "address"),
        valueOption("change-flag", "Address-change flag announced (default 2).", "flag"),
        valueOption("online-window",
                    "A session stays online this long after its last status report "
                    "(default 480; keep it above twice the client's report interval).",
                    "seconds"),
        valueOption("trial-days", "Days a newly registered account is valid (default 3).", "days"),
        valueOption("trial-limit",
                    "Computers a newly registered account may have online (default 1).", "n"),
        QCommandLineOption(QStringLiteral("no-registration"),
                           QStringLiteral("Refuse registrations (the client shows that "
                                          "registration has stopped).")),
        QCommandLineOption(QStringLiteral("no-admin"),
                           QStringLiteral("Do not serve /admin/lines.")),
        QCommandLineOption(QStringLiteral("log"),
                           QStringLiteral("Log every request on standard error.")),
        valueOption("count", "make-cards: number of cards (default 1).", "n"),
        valueOption("days", "make-cards: days each card adds (default 30).", "days"),
        valueOption("valid-until",
                    "make-cards: last day the cards can be used (default a year from today).",
                    "date"),
        valueOption("online-limit", "set-account: computers the account may have online.", "n"),
        valueOption("expires-on", "set-account: the account's last valid day.", "date"),
    });
    result.helpText = parser.helpText().toStdString();
    if (!parser.parse(arguments)) {
        result.error = parser.errorText().toStdString();
        return result;
    }
    if (parser.isSet(help)) {
        result.helpRequested = true;
        return result;
    }

    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    qsizetype expectedArguments = 0;
    if (command == QStringLiteral("make-cards")) {
        result.command = Command::MakeCards;
        expectedArguments = 1;
    } else if (command == QStringLiteral("set-account")) {
        result.command = Command::SetAccount;
        expectedArguments = 2;
        if (positional.size() < 2 || positional.at(1).isEmpty()) {
            result.error = "set-account needs a user name";
            return result;
        }
        result.setAccount.userName = positional.at(1).toStdString();
    }
    if (positional.size() > expectedArguments) {
        result.error = "unexpected argument " + positional.at(expectedArguments).toStdString();
        return result;
    }
    // An option of one command given to another (or to the server) is a mistake the
    // operator should hear of, not an option silently ignored.
    const auto misplaced = [&](std::initializer_list<const char*> names, Command owner,
                               const char* ownerName) {
        for (const char* name : names) {
            if (result.command != owner && parser.isSet(QString::fromLatin1(name))) {
                result.error = std::string("--") + name + " belongs to " + ownerName;
                return true;
            }
        }
        return false;
    };
    if (misplaced({"count", "days", "valid-until"}, Command::MakeCards, "make-cards") ||
        misplaced({"online-limit", "expires-on"}, Command::SetAccount, "set-account"))
        return result;

    if (auto db = optional(parser, "db"))
        result.config.databasePath = *db;
    if (result.config.databasePath.empty())
        result.config.databasePath = defaultDatabasePath();
    switch (result.command) {
    case Command::Serve:
        readServeOptions(parser, result);
        break;
    case Command::MakeCards:
        readMakeCardsOptions(parser, result);
        break;
    case Command::SetAccount:
        readSetAccountOptions(parser, result);
        break;
    }
    return result;
}

} // namespace kvt::server
