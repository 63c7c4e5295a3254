#include "store_schema.h"

#include <string>
#include <string_view>

namespace kvt::server {

namespace {

// Dates are ISO texts ("2025-01-31"); `expires_on` and `valid_until` name the last day on
// which the account or card is valid. Report times are milliseconds since 1970 (UTC).
constexpr std::string_view Schema = R"sql(
CREATE TABLE accounts (
    id                INTEGER PRIMARY KEY,
    user_name         TEXT NOT NULL UNIQUE,
    credential_digest TEXT NOT NULL,
    password_md5      TEXT NOT NULL,
    expires_on        TEXT NOT NULL,
    state             TEXT NOT NULL DEFAULT 'normal'
                      CHECK (state IN ('normal', 'useup', 'disabled')),
    online_limit      INTEGER NOT NULL DEFAULT 1 CHECK (online_limit >= 0),
    answer_text       TEXT,
    true_name         TEXT NOT NULL DEFAULT '',
    mobile            TEXT NOT NULL DEFAULT '',
    email             TEXT NOT NULL DEFAULT '',
    qq                TEXT NOT NULL DEFAULT '',
    postal_address    TEXT NOT NULL DEFAULT '',
    created_at        TEXT NOT NULL DEFAULT (datetime('now')),
    trial             INTEGER NOT NULL DEFAULT 0 CHECK (trial IN (0, 1))
);
CREATE TABLE prepaid_cards (
    id           INTEGER PRIMARY KEY,
    card_id      TEXT NOT NULL UNIQUE,
    password_md5 TEXT NOT NULL,
    days         INTEGER NOT NULL CHECK (days > 0),
    valid_until  TEXT NOT NULL,
    used_by      INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    used_at      TEXT
);
CREATE TABLE areas (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL UNIQUE,
    sort_order INTEGER NOT NULL
);
CREATE TABLE lines (
    id          INTEGER PRIMARY KEY,
    area_id     INTEGER NOT NULL REFERENCES areas(id) ON DELETE CASCADE,
    name        TEXT NOT NULL,
    address     TEXT NOT NULL,
    online_rate TEXT NOT NULL,
    mark_num    TEXT NOT NULL,
    sort_order  INTEGER NOT NULL,
    UNIQUE (area_id, name)
);
CREATE INDEX lines_by_address ON lines(address);
CREATE TABLE mark_schemes (
    mark_num    TEXT PRIMARY KEY,
    kind        TEXT NOT NULL CHECK (kind IN ('own', 'pool', 'named')),
    name_prefix TEXT NOT NULL DEFAULT ''
);
CREATE TABLE pool_accounts (
    id             INTEGER PRIMARY KEY,
    mark_num       TEXT NOT NULL,
    server_address TEXT,
    dial_user      TEXT NOT NULL,
    dial_password  TEXT NOT NULL,
    UNIQUE (mark_num, dial_user)
);
)sql";

// Version 2 keeps report times as numbers and marks the sessions that hold a place. Version 1
// had the table but nothing wrote to it, so it is made anew.
constexpr std::string_view OnlineSessions = R"sql(
CREATE TABLE online_sessions (
    id              INTEGER PRIMARY KEY,
    account_id      INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    unique_id       TEXT NOT NULL,
    server_ip       TEXT NOT NULL,
    user_peer_ip    TEXT NOT NULL,
    client_ip       TEXT NOT NULL,
    xmit_bytes      INTEGER NOT NULL,
    recv_bytes      INTEGER NOT NULL,
    online_ms       INTEGER NOT NULL,
    accepted        INTEGER NOT NULL CHECK (accepted IN (0, 1)),
    reports         INTEGER NOT NULL DEFAULT 1,
    first_report_ms INTEGER NOT NULL,
    last_report_ms  INTEGER NOT NULL,
    UNIQUE (account_id, unique_id)
);
CREATE INDEX online_sessions_by_account ON online_sessions(account_id, last_report_ms);
CREATE INDEX online_sessions_by_age ON online_sessions(last_report_ms);
)sql";

constexpr std::string_view FromVersion1 = R"sql(
ALTER TABLE accounts ADD COLUMN trial INTEGER NOT NULL DEFAULT 0 CHECK (trial IN (0, 1));
DROP TABLE online_sessions;
)sql";

} // namespace

int schemaVersion(SqliteDb& db) {
    SqliteStatement query(db, "PRAGMA user_version");
    return query.step() ? int(query.integer(0)) : 0;
}

bool prepareSchema(SqliteDb& db) {
    const int version = schemaVersion(db);
    if (version >= SchemaVersion)
        return false;
    if (version == 0) {
        db.execute(Schema);
    } else if (version == 1) {
        db.execute(FromVersion1);
    }
    db.execute(OnlineSessions);
    db.execute("PRAGMA user_version = " + std::to_string(SchemaVersion));
    return version == 0;
}

} // namespace kvt::server
