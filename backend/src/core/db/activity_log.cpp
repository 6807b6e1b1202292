/*
 * Writes, reads and prunes the activity_log table through the caller's session. Only
 * log_activity() ends the transaction itself; the deletions leave the commit to the caller, so
 * several can be grouped. Newest means highest id throughout, not latest timestamp.
 */
#include "core/db/activity_log.hpp"

#include "core/db/time_text.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::db {

void log_activity(Session& session, std::string_view event_type, std::optional<std::string> detail) {
    try {
        session.execute("INSERT INTO activity_log (timestamp, event_type, detail) VALUES (?, ?, ?)",
                        {utc_now_text(), std::string(event_type), nullable(detail)});
        session.commit();
    } catch (const std::exception& e) {
        // The rollback also drops whatever the caller had left pending, so work that must survive
        // a failed entry has to be committed before logging.
        session.rollback();
        try {
            logging::get("zorvel.activity")->error("Échec de l'écriture du log d'activité ({}): {}", event_type, e.what());
        } catch (...) {
            // The journal is a convenience: nothing about it may fail the operation that logged.
        }
    }
}

std::vector<ActivityEntry> recent_activity(Session& session, const std::string& event_type, std::int64_t limit) {
    // An empty type selects the statement without a WHERE clause, because each text must have
    // exactly as many placeholders as bound values.
    const auto rows = event_type.empty()
        ? session.query("SELECT id, timestamp, event_type, detail FROM activity_log ORDER BY id DESC LIMIT ?", {limit})
        : session.query("SELECT id, timestamp, event_type, detail FROM activity_log WHERE event_type = ? "
                        "ORDER BY id DESC LIMIT ?",
                        {event_type, limit});
    std::vector<ActivityEntry> entries;
    for (const auto& row : rows) {
        entries.push_back({row.get_int("id"), row.get_text("timestamp"), row.get_text("event_type"),
                           row.get_opt_text("detail")});
    }
    return entries;
}

std::vector<std::string> activity_event_types(Session& session) {
    std::vector<std::string> types;
    for (const auto& row : session.query("SELECT DISTINCT event_type FROM activity_log ORDER BY event_type"))
        types.push_back(row.get_text("event_type"));
    return types;
}

// The result counts rows removed, not ids given: for ids 4, 4 and 9 with no row 9, it is 1. An
// empty list runs no statement and returns 0.
std::int64_t delete_activity(Session& session, const std::vector<std::int64_t>& ids) {
    std::int64_t deleted = 0;
    for (const auto id : ids) deleted += session.execute("DELETE FROM activity_log WHERE id = ?", {id}).changes;
    return deleted;
}

// The count must not be negative, because SQLite reads a negative LIMIT as no limit. A count above
// the number of rows empties the table.
std::int64_t delete_newest_activity(Session& session, std::int64_t count) {
    return session
        .execute("DELETE FROM activity_log WHERE id IN (SELECT id FROM activity_log ORDER BY id DESC LIMIT ?)", {count})
        .changes;
}

std::int64_t delete_all_activity(Session& session) { return session.execute("DELETE FROM activity_log").changes; }

}  // namespace zorvel::db
