#include "admin_commands.h"

#include "service_store.h"

namespace kvt::server {

namespace {

std::string iso(QDate date) {
    return date.toString(Qt::ISODate).toStdString();
}

// One card a line: number, password, days, last valid day; tab-separated, for a spreadsheet
// or a printer.
int makeCards(ServiceStore& store, const MakeCardsOptions& options, std::FILE* out) {
    const std::vector<PrepaidCard> cards =
        store.makeCards(options.count, options.days, options.validUntil);
    for (const PrepaidCard& card : cards)
        std::fprintf(out, "%s\t%s\t%d\t%s\n", card.cardId.c_str(), card.password.c_str(), card.days,
                     iso(card.validUntil).c_str());
    return 0;
}

int setAccount(ServiceStore& store, const SetAccountOptions& options, std::FILE* out,
               std::FILE* err) {
    const std::string& user = options.userName;
    if ((options.onlineLimit && !store.setOnlineLimit(user, *options.onlineLimit)) ||
        (options.expiresOn && !store.setExpiresOn(user, *options.expiresOn))) {
        std::fprintf(err, "kvt-server: no account %s\n", user.c_str());
        return 1;
    }
    const std::optional<Account> account = store.findAccount(user);
    std::fprintf(out, "%s: online limit %d, last valid day %s\n", user.c_str(),
                 account->onlineLimit, iso(account->expiresOn).c_str());
    return 0;
}

} // namespace

int runAdminCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err) {
    const std::string& path = commandLine.config.databasePath;
    try {
        if (std::string error = createDatabaseFolder(path); !error.empty()) {
            std::fprintf(err, "kvt-server: %s\n", error.c_str());
            return 1;
        }
        ServiceStore store(path);
        switch (commandLine.command) {
        case Command::MakeCards:
            return makeCards(store, commandLine.makeCards, out);
        case Command::SetAccount:
            return setAccount(store, commandLine.setAccount, out, err);
        case Command::Serve:
            break;
        }
    } catch (const SqliteError& error) {
        std::fprintf(err, "kvt-server: %s\n", error.what());
    }
    return 1;
}

} // namespace kvt::server
