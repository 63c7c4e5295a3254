#pragma once

// Everything the backend keeps, in one SQLite file: accounts, prepaid cards, areas and their
// lines, the dial schemes of the line mark numbers with their pool accounts, and the online
// sessions of the status reports. All methods are safe to call from the HTTP worker threads,
// and every change that reads before it writes runs in one write transaction (BEGIN
// IMMEDIATE), so two servers sharing one file decide races the same way.
//
// Accounts keep no password: only md5Hex(user + password), which proves a password at the
// user check and yields the server-list token, and md5Hex(password), from which the
// password digest of the client's key chain follows.

#include "catalogue.h"
#include "sqlite_db.h"

#include <QDate>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::server {

enum class AccountState {
    Normal,
    UseUp,    // a free-test account whose test time has run out
    Disabled, // blocked by the service; every check answers "error"
};

struct Account {
    std::int64_t id = 0;
    std::string userName;
    std::string credentialDigest; // md5Hex(user + password)
    std::string passwordMd5;      // md5Hex(password)
    QDate expiresOn;              // last day on which the account is valid
    AccountState state = AccountState::Normal;
    int onlineLimit = 1; // computers online at once
    bool trial = false;  // a free-test account: past its expiry it is used up, not expired
    // The success answer of the user check, shown after the user name. Without one the
    // answer names the expiry date in the language of the script variant.
    std::optional<std::string> answerText;
};

struct NewAccount {
    std::string userName;
    std::string password;
    QDate expiresOn;
    AccountState state = AccountState::Normal;
    int onlineLimit = 1;
    std::optional<std::string> answerText;
};

struct PrepaidCard {
    std::string cardId;
    std::string password;
    int days = 30;    // days the card adds to an account
    QDate validUntil; // last day on which the card can be used
};

// What the store knows of a card (its password only as a digest).
struct CardRecord {
    std::string cardId;
    int days = 0;
    QDate validUntil;
    std::optional<std::string> usedBy; // user name; none while unused (or the account is gone)
    std::optional<std::string> usedAt; // "YYYY-MM-DD HH:MM:SS" UTC; set once used
};

// A registration as the registration script received it, already checked.
struct Registration {
    std::string userName;
    std::string password;
    std::string trueName;
    std::string mobile;
    std::string email;
    std::string qq;
    std::string address;
};

enum class RegistrationResult { Created, NameTaken };

struct TopUpRequest {
    std::string userName;
    std::string password;
    std::string cardId;
    std::string cardPassword;
};

enum class TopUpResult {
    ToppedUp,
    WrongAccount, // unknown user, wrong password or a blocked account
    WrongCard,    // unknown card, wrong card password, or a card already used
    ExpiredCard,  // the card's last valid day has passed
};

struct TopUpOutcome {
    TopUpResult result = TopUpResult::WrongAccount;
    QDate expiresOn; // the account's new last valid day when topped up
};

enum class PasswordChangeResult { Changed, WrongAccount };

// One status report of the client, as the status script received it.
struct StatusReport {
    std::string serverIp;   // the server the client dialled
    std::string userPeerIp; // the client's public address as the main node saw it at login
    std::string clientIp;   // the client's own address in the tunnel; may be empty
    std::string uniqueId;   // one per dial: reports with the same id are one session
    std::string userName;
    std::int64_t xmitBytes = 0;
    std::int64_t recvBytes = 0;
    std::int64_t onlineMs = 0;
};

enum class ReportVerdict {
    Accepted,       // the session holds one of the account's places
    OverLimit,      // every place is held by other sessions
    UnknownAccount, // no such account, or a blocked one
};

struct OnlineSession {
    StatusReport lastReport;
    bool accepted = false; // the last report was accepted
    int reports = 0;
    std::int64_t firstReportMs = 0;
    std::int64_t lastReportMs = 0;
};
// How the pre-dial query answers for lines of one mark number.
enum class MarkKind {
    Own,   // dial with the login's own account
    Pool,  // dial with a pool account of this mark
    Named, // dial with namePrefix + login user and the login password
};

struct MarkScheme {
    std::string markNum;
    MarkKind kind = MarkKind::Own;
    std::string namePrefix;
};

struct PoolAccount {
    std::string markNum;
    std::optional<std::string> serverAddress; // none: any server of the mark
    std::string dialUser;
    std::string dialPassword; // sent to the client, so it is kept as it is
};

class ServiceStore {
public:
    // Opens the database; a new file gets the schema and the demo data of demo_data.h.
    // Throws SqliteError.
    explicit ServiceStore(const std::string& path);

    std::optional<Account> findAccount(std::string_view userName);
    std::int64_t addAccount(const NewAccount& account); // throws SqliteError on a taken name

    Catalogue catalogue();
    // Replaces all areas and lines. Throws std::invalid_argument when checkCatalogue fails.
    void replaceCatalogue(const Catalogue& areas);
    // Each given area replaces the lines of the area of that name (a new area goes last);
    // an area given without lines is removed. Throws std::invalid_argument.
    void replaceAreas(const Catalogue& areas);

    // Status reports (store_online_sessions.cpp). A session is online while its last report
    // is younger than windowMs at nowMs (milliseconds since 1970). A report is accepted when
    // its session is online and accepted already, when an online session of the same account
    // and the same public address (`userPeerIp`, not empty) holds a place (the new session
    // takes it over), or when fewer online sessions of the account than its limit hold a
    // place; either way it is recorded.
    ReportVerdict reportStatus(const StatusReport& report, std::int64_t nowMs,
                               std::int64_t windowMs);
    // The account's recorded sessions, oldest first.
    std::vector<OnlineSession> sessionsOf(std::string_view userName);

    // Account self-service (store_self_service.cpp).
    // Creates a trial account unless the name is taken, also in another letter case.
    RegistrationResult registerAccount(const Registration& registration, QDate expiresOn,
                                       int onlineLimit);
    // Uses the card for the account: its days are added to the account's expiry, counted from
    // `today` when the account has expired already; the account is then no longer a trial
    // account nor used up. A card is used once.
    TopUpOutcome topUp(const TopUpRequest& request, QDate today);
    // Replaces the account's digests when the old password proves the account.
    PasswordChangeResult changePassword(std::string_view userName, std::string_view oldPassword,
                                        std::string_view newPassword);

    // Administration (store_administration.cpp).
    void addPrepaidCard(const PrepaidCard& card);
    // Makes `count` new cards with random numbers ("KVT" and 15 digits) and passwords (12
    // letters and digits) and returns them, the only time their passwords are known.
    std::vector<PrepaidCard> makeCards(int count, int days, QDate validUntil);
    std::optional<CardRecord> findCard(std::string_view cardId);
    // False when there is no such account.
    bool setOnlineLimit(std::string_view userName, int onlineLimit);
    bool setExpiresOn(std::string_view userName, QDate expiresOn);
    void setMarkScheme(const MarkScheme& scheme);
    void addPoolAccount(const PoolAccount& account);

    // The mark number of the first line (in list order) served at `address`; none when no
    // line has that address.
    std::optional<std::string> markOfServer(std::string_view address);
    std::optional<MarkScheme> findMarkScheme(std::string_view markNum);
    // A pool account of the mark for that server: one kept for this server first, else one
    // for any server of the mark; the oldest of them.
    std::optional<PoolAccount> findPoolAccount(std::string_view markNum,
                                               std::string_view serverAddress);

private:
    std::mutex mutex_;
    SqliteDb db_;
};

} // namespace kvt::server
