/*
 * Reads override rows and indexes them by schedule and day, so that a run's exception is found by
 * a map lookup. The single-day lookup goes through the same batch query, which keeps the choice
 * between duplicate rows identical for both. The day in the key is plain text, so callers must
 * write it in exactly the form the rows are given here.
 */
#include "scheduling/override_record.hpp"

#include "scheduling/schedule_time.hpp"

namespace zorvel::scheduling {

namespace {

constexpr const char* COLUMNS = "SELECT id, schedule_id, occurrence_date, action, replacement_target_type, "
                                "replacement_target_id FROM schedule_overrides";

OverrideRecord from_row(const db::Row& row) {
    OverrideRecord o;
    o.id = row.get_int("id");
    o.schedule_id = row.get_int("schedule_id");
    const auto stored = row.get_text("occurrence_date");
    const auto instant = ensure_utc(stored);
    // Only the calendar date counts; a value that is not a date-time keeps its leading date text.
    o.date = instant ? date_text(local_date(*instant, nullptr)) : stored.substr(0, 10);
    o.action = row.get_text("action");
    o.replacement_target_type = row.get_opt_text("replacement_target_type");
    o.replacement_target_id = row.get_opt_int("replacement_target_id");
    return o;
}

}  // namespace

std::map<OverrideKey, OverrideRecord> overrides_by_day(db::Session& session, const std::vector<std::int64_t>& schedule_ids) {
    std::map<OverrideKey, OverrideRecord> out;
    // Without ids the query would hold an empty IN list, so the database is not asked at all.
    if (schedule_ids.empty()) return out;
    std::string sql = std::string(COLUMNS) + " WHERE schedule_id IN (";
    std::vector<db::Value> params;
    for (std::size_t i = 0; i < schedule_ids.size(); ++i) {
        // One placeholder per id, bound in the same order: ids 4 and 7 give "(?,?)".
        sql += i ? ",?" : "?";
        params.emplace_back(schedule_ids[i]);
    }
    // The ascending order matters to the loop below, where a later row overwrites an earlier one
    // with the same key.
    sql += ") ORDER BY id";
    for (const auto& row : session.query(sql, std::move(params))) {
        auto o = from_row(row);
        out.insert_or_assign({o.schedule_id, o.date}, std::move(o));
    }
    return out;
}

std::optional<OverrideRecord> find_override_on(db::Session& session, std::int64_t schedule_id, const std::string& date) {
    auto found = overrides_by_day(session, {schedule_id});
    auto it = found.find({schedule_id, date});
    if (it == found.end()) return std::nullopt;
    return it->second;
}

// The date is not checked or padded, so it must already be "YYYY-MM-DD".
std::string midnight_text(const std::string& date) { return date + " 00:00:00.000000"; }

}  // namespace zorvel::scheduling
