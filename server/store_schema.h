#pragma once

// The tables of the service's database and how an older database is brought up to date.

#include "sqlite_db.h"

namespace kvt::server {

inline constexpr int SchemaVersion = 2;

int schemaVersion(SqliteDb& db);

// Creates every table in an empty database, or applies the changes since the version an
// existing one was made with. Call inside a transaction. Returns true when the database was
// empty, so that the caller seeds it.
bool prepareSchema(SqliteDb& db);

} // namespace kvt::server
