#pragma once

// Row helpers that several parts of ServiceStore share. Internal to the store: callers hold
// the store's lock.

#include "service_store.h"
#include "sqlite_db.h"

#include <QDate>

#include <string>

namespace kvt::server {

std::string isoDate(QDate date);
QDate dateFromIso(const std::string& text); // invalid for anything else

// Inserts a card, keeping only the digest of its password. Throws SqliteError, also when the
// card number is taken.
void insertCard(SqliteDb& db, const PrepaidCard& card);

} // namespace kvt::server
