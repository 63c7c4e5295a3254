#include "store_rows.h"

#include "digests.h"

namespace kvt::server {

std::string isoDate(QDate date) {
    return date.toString(Qt::ISODate).toStdString();
}

QDate dateFromIso(const std::string& text) {
    return QDate::fromString(QString::fromStdString(text), Qt::ISODate);
}

void insertCard(SqliteDb& db, const PrepaidCard& card) {
    SqliteStatement insert(db, "INSERT INTO prepaid_cards (card_id, password_md5, days,"
                               " valid_until) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, card.cardId)
        .bind(2, passwordMd5(card.password))
        .bind(3, card.days)
        .bind(4, isoDate(card.validUntil))
        .run();
}

} // namespace kvt::server
