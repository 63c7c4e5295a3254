// What an operator changes from the command line: prepaid cards, an account's online limit
// and expiry.

#include "service_store.h"
#include "store_rows.h"

#include <QRandomGenerator>

namespace kvt::server {

namespace {

std::string randomText(std::string_view alphabet, int length) {
    QRandomGenerator* random = QRandomGenerator::system(); // cards are worth money
    std::string text;
    for (int i = 0; i < length; ++i)
        text += alphabet[random->bounded(int(alphabet.size()))];
    return text;
}

bool cardExists(SqliteDb& db, const std::string& cardId) {
    SqliteStatement query(db, "SELECT 1 FROM prepaid_cards WHERE card_id = ?1");
    query.bind(1, cardId);
    return query.step();
}

} // namespace

void ServiceStore::addPrepaidCard(const PrepaidCard& card) {
    std::lock_guard lock(mutex_);
    insertCard(db_, card);
}

std::vector<PrepaidCard> ServiceStore::makeCards(int count, int days, QDate validUntil) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    std::vector<PrepaidCard> cards;
    for (int i = 0; i < count; ++i) {
        PrepaidCard card;
        do {
            card.cardId = "KVT" + randomText("0123456789", 15);
        } while (cardExists(db_, card.cardId));
        // Letters and digits that cannot be mistaken for each other when read off a card.
        card.password = randomText("abcdefghjkmnpqrstuvwxyz23456789", 12);
        card.days = days;
        card.validUntil = validUntil;
        insertCard(db_, card);
        cards.push_back(std::move(card));
    }
    transaction.commit();
    return cards;
}

std::optional<CardRecord> ServiceStore::findCard(std::string_view cardId) {
    std::lock_guard lock(mutex_);
    SqliteStatement query(db_, "SELECT c.card_id, c.days, c.valid_until, a.user_name, c.used_at"
                               " FROM prepaid_cards c LEFT JOIN accounts a ON a.id = c.used_by"
                               " WHERE c.card_id = ?1");
    query.bind(1, cardId);
    if (!query.step())
        return std::nullopt;
    return CardRecord{query.text(0), int(query.integer(1)), dateFromIso(query.text(2)),
                      query.optionalText(3), query.optionalText(4)};
}

bool ServiceStore::setOnlineLimit(std::string_view userName, int onlineLimit) {
    std::lock_guard lock(mutex_);
    SqliteStatement update(db_, "UPDATE accounts SET online_limit = ?2 WHERE user_name = ?1");
    update.bind(1, userName).bind(2, onlineLimit).run();
    return db_.changes() == 1;
}

bool ServiceStore::setExpiresOn(std::string_view userName, QDate expiresOn) {
    std::lock_guard lock(mutex_);
    SqliteStatement update(db_, "UPDATE accounts SET expires_on = ?2 WHERE user_name = ?1");
    update.bind(1, userName).bind(2, isoDate(expiresOn)).run();
    return db_.changes() == 1;
}

} // namespace kvt::server
