#pragma once

// kvt-server's command line: without a command it serves; the commands change the database
// for an operator and end.
//
//   kvt-server [options]
//   kvt-server [--db FILE] make-cards [--count N] [--days D] [--valid-until YYYY-MM-DD]
//   kvt-server [--db FILE] set-account USER [--online-limit N] [--expires-on YYYY-MM-DD]

#include "server_config.h"

#include <QDate>
#include <QStringList>

#include <optional>
#include <string>

namespace kvt::server {

enum class Command { Serve, MakeCards, SetAccount };

struct MakeCardsOptions {
    int count = 1;
    int days = 30;
    QDate validUntil; // default: a year from today
};

struct SetAccountOptions {
    std::string userName;
    std::optional<int> onlineLimit;
    std::optional<QDate> expiresOn;
};

struct CommandLine {
    Command command = Command::Serve;
    ServerConfig config;
    std::string portFile; // empty: none
    MakeCardsOptions makeCards;
    SetAccountOptions setAccount;
    bool helpRequested = false;
    std::string helpText;
    std::string error; // empty when the arguments were understood
};

// arguments[0] is the program name.
CommandLine parseCommandLine(const QStringList& arguments);

} // namespace kvt::server
