// The online limit: which status reports hold one of their account's places.

#include "service_store.h"

#include <optional>

namespace kvt::server {

namespace {
// Sessions not heard of for this long are forgotten.
constexpr std::int64_t KeepSessionsMs = 30LL * 24 * 3600 * 1000;
} // namespace

ReportVerdict ServiceStore::reportStatus(const StatusReport& report, std::int64_t nowMs,
                                         std::int64_t windowMs) {
    std::lock_guard lock(mutex_);
    // One write transaction from the first read to the last write: two reports that race for
    // the last free place are decided one after the other, also between two processes.
    SqliteTransaction transaction(db_);

    SqliteStatement findAccount(
        db_, "SELECT id, online_limit FROM accounts WHERE user_name = ?1 AND state <> 'disabled'");
    findAccount.bind(1, report.userName);
    if (!findAccount.step())
        return ReportVerdict::UnknownAccount;
    const std::int64_t accountId = findAccount.integer(0);
    const std::int64_t onlineLimit = findAccount.integer(1);
    const std::int64_t onlineSince = nowMs - windowMs;

    // A session that holds a place keeps it while it reports within the window; a lower limit
    // set meanwhile takes effect as sessions end.
    SqliteStatement ownSession(db_, "SELECT accepted FROM online_sessions WHERE account_id = ?1"
                                    " AND unique_id = ?2 AND last_report_ms >= ?3");
    ownSession.bind(1, accountId).bind(2, report.uniqueId).bind(3, onlineSince);
    bool accepted = ownSession.step() && ownSession.integer(0) != 0;
    if (!accepted) {
        // A new dial of a computer that holds a place already: a line change or a redial dials
        // with a new unique id, and the computer's earlier session is over, though it has not
        // aged out yet. Its place counts as free for the new session, which takes it over (of
        // several, the one heard from longest ago). Computers behind one public address look
        // like one computer here, so they share a place.
        std::optional<std::int64_t> sameComputer;
        if (!report.userPeerIp.empty()) {
            SqliteStatement find(
                db_, "SELECT id FROM online_sessions WHERE account_id = ?1 AND accepted = 1"
                     " AND last_report_ms >= ?2 AND unique_id <> ?3 AND user_peer_ip = ?4"
                     " ORDER BY last_report_ms, id LIMIT 1");
            find.bind(1, accountId)
                .bind(2, onlineSince)
                .bind(3, report.uniqueId)
                .bind(4, report.userPeerIp);
            if (find.step())
                sameComputer = find.integer(0);
        }
        SqliteStatement others(db_, "SELECT COUNT(*) FROM online_sessions WHERE account_id = ?1"
                                    " AND accepted = 1 AND last_report_ms >= ?2"
                                    " AND unique_id <> ?3 AND id <> ?4");
        others.bind(1, accountId)
            .bind(2, onlineSince)
            .bind(3, report.uniqueId)
            .bind(4, sameComputer.value_or(0));
        others.step();
        accepted = others.integer(0) < onlineLimit;
        if (accepted && sameComputer) {
            SqliteStatement release(db_, "UPDATE online_sessions SET accepted = 0 WHERE id = ?1");
            release.bind(1, *sameComputer).run();
        }
    }

    SqliteStatement record(
        db_, "INSERT INTO online_sessions (account_id, unique_id, server_ip, user_peer_ip,"
             " client_ip, xmit_bytes, recv_bytes, online_ms, accepted, first_report_ms,"
             " last_report_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)"
             " ON CONFLICT (account_id, unique_id) DO UPDATE SET server_ip = excluded.server_ip,"
             " user_peer_ip = excluded.user_peer_ip, client_ip = excluded.client_ip,"
             " xmit_bytes = excluded.xmit_bytes, recv_bytes = excluded.recv_bytes,"
             " online_ms = excluded.online_ms, accepted = excluded.accepted,"
             " reports = reports + 1, last_report_ms = excluded.last_report_ms");
    record.bind(1, accountId)
        .bind(2, report.uniqueId)
        .bind(3, report.serverIp)
        .bind(4, report.userPeerIp)
        .bind(5, report.clientIp)
        .bind(6, report.xmitBytes)
        .bind(7, report.recvBytes)
        .bind(8, report.onlineMs)
        .bind(9, accepted ? 1 : 0)
        .bind(10, nowMs)
        .run();

    SqliteStatement forget(db_, "DELETE FROM online_sessions WHERE last_report_ms < ?1");
    forget.bind(1, nowMs - KeepSessionsMs).run();

    transaction.commit();
    return accepted ? ReportVerdict::Accepted : ReportVerdict::OverLimit;
}

std::vector<OnlineSession> ServiceStore::sessionsOf(std::string_view userName) {
    std::lock_guard lock(mutex_);
    SqliteStatement query(
        db_, "SELECT s.server_ip, s.user_peer_ip, s.client_ip, s.unique_id, a.user_name,"
             " s.xmit_bytes, s.recv_bytes, s.online_ms, s.accepted, s.reports,"
             " s.first_report_ms, s.last_report_ms"
             " FROM online_sessions s JOIN accounts a ON a.id = s.account_id"
             " WHERE a.user_name = ?1 ORDER BY s.first_report_ms, s.id");
    query.bind(1, userName);
    std::vector<OnlineSession> sessions;
    while (query.step()) {
        OnlineSession session;
        session.lastReport = {query.text(0), query.text(1),    query.text(2),    query.text(3),
                              query.text(4), query.integer(5), query.integer(6), query.integer(7)};
        session.accepted = query.integer(8) != 0;
        session.reports = int(query.integer(9));
        session.firstReportMs = query.integer(10);
        session.lastReportMs = query.integer(11);
        sessions.push_back(std::move(session));
    }
    return sessions;
}

} // namespace kvt::server
