// What the account dialogs of the client change: registration, top-up by prepaid card and the
// password.

#include "digests.h"
#include "service_store.h"
#include "store_rows.h"

namespace kvt::server {

RegistrationResult ServiceStore::registerAccount(const Registration& registration, QDate expiresOn,
                                                 int onlineLimit) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    // "Demo" next to "demo" would be two accounts that users and operators take for one.
    SqliteStatement taken(db_, "SELECT 1 FROM accounts WHERE user_name = ?1 COLLATE NOCASE");
    taken.bind(1, registration.userName);
    if (taken.step())
        return RegistrationResult::NameTaken;
    SqliteStatement insert(
        db_, "INSERT INTO accounts (user_name, credential_digest, password_md5, expires_on,"
             " state, online_limit, trial, true_name, mobile, email, qq, postal_address)"
             " VALUES (?1, ?2, ?3, ?4, 'normal', ?5, 1, ?6, ?7, ?8, ?9, ?10)");
    insert.bind(1, registration.userName)
        .bind(2, credentialDigest(registration.userName, registration.password))
        .bind(3, passwordMd5(registration.password))
        .bind(4, isoDate(expiresOn))
        .bind(5, onlineLimit)
        .bind(6, registration.trueName)
        .bind(7, registration.mobile)
        .bind(8, registration.email)
        .bind(9, registration.qq)
        .bind(10, registration.address)
        .run();
    transaction.commit();
    return RegistrationResult::Created;
}

TopUpOutcome ServiceStore::topUp(const TopUpRequest& request, QDate today) {
    std::lock_guard lock(mutex_);
    // The card is checked and used in one write transaction: of two top-ups racing with the
    // same card, the second finds it used.
    SqliteTransaction transaction(db_);
    TopUpOutcome outcome;

    SqliteStatement account(db_, "SELECT id, credential_digest, expires_on FROM accounts"
                                 " WHERE user_name = ?1 AND state <> 'disabled'");
    account.bind(1, request.userName);
    if (!account.step() ||
        account.text(1) != credentialDigest(request.userName, request.password)) {
        outcome.result = TopUpResult::WrongAccount;
        return outcome;
    }
    const std::int64_t accountId = account.integer(0);
    const QDate expiresOn = dateFromIso(account.text(2));

    // A used card is told apart by when it was used: used_by empties when its account is
    // deleted, and the card must not become usable again.
    SqliteStatement card(db_, "SELECT id, password_md5, days, valid_until, used_at IS NOT NULL"
                              " FROM prepaid_cards WHERE card_id = ?1");
    card.bind(1, request.cardId);
    if (!card.step() || card.text(1) != passwordMd5(request.cardPassword) || card.integer(4) != 0) {
        outcome.result = TopUpResult::WrongCard;
        return outcome;
    }
    const std::int64_t cardId = card.integer(0);
    const std::int64_t days = card.integer(2);
    const QDate validUntil = dateFromIso(card.text(3));
    if (!validUntil.isValid() || validUntil < today) {
        outcome.result = TopUpResult::ExpiredCard;
        return outcome;
    }

    const QDate from = expiresOn.isValid() && expiresOn >= today ? expiresOn : today;
    outcome.expiresOn = from.addDays(days);
    SqliteStatement use(db_, "UPDATE prepaid_cards SET used_by = ?2, used_at = datetime('now')"
                             " WHERE id = ?1 AND used_at IS NULL");
    use.bind(1, cardId).bind(2, accountId).run();
    if (db_.changes() != 1) {
        outcome.result = TopUpResult::WrongCard;
        return outcome;
    }
    // A paid account: no longer a free test, and a used-up test becomes usable again.
    SqliteStatement extend(db_, "UPDATE accounts SET expires_on = ?2, trial = 0,"
                                " state = CASE state WHEN 'useup' THEN 'normal' ELSE state END"
                                " WHERE id = ?1");
    extend.bind(1, accountId).bind(2, isoDate(outcome.expiresOn)).run();
    transaction.commit();
    outcome.result = TopUpResult::ToppedUp;
    return outcome;
}

PasswordChangeResult ServiceStore::changePassword(std::string_view userName,
                                                  std::string_view oldPassword,
                                                  std::string_view newPassword) {
    std::lock_guard lock(mutex_);
    // One statement that both proves the old password and replaces it: of two changes racing
    // from the same old password, the second no longer matches.
    SqliteStatement change(db_, "UPDATE accounts SET credential_digest = ?3, password_md5 = ?4"
                                " WHERE user_name = ?1 AND credential_digest = ?2"
                                " AND state <> 'disabled'");
    change.bind(1, userName)
        .bind(2, credentialDigest(userName, oldPassword))
        .bind(3, credentialDigest(userName, newPassword))
        .bind(4, passwordMd5(newPassword))
        .run();
    return db_.changes() == 1 ? PasswordChangeResult::Changed : PasswordChangeResult::WrongAccount;
}

} // namespace kvt::server
