/*
 * Maps rows of `schedules` and `schedule_overrides` to records and back, by SQL run on the session
 * the caller passes in. Schedule reads share one column list and one row converter, and schedule
 * writes share one value list whose order has to match the placeholders. Override days are stored
 * as midnight text and come back as plain dates, which form half of the lookup key. No function
 * here calls commit, unlike those of scheduled_class.cpp, so that step stays with the caller.
 */
#include "scheduling/schedule_store.hpp"

#include "core/db/enums.hpp"
#include "core/db/time_text.hpp"
#include "core/playback/channel.hpp"

namespace zorvel::scheduling {

namespace {

// schedule_from reads these columns by name, so a field added there needs its column here too.
// Callers append their own WHERE and ORDER BY.
constexpr const char* SCHEDULE_COLUMNS =
    "SELECT id, target_type, target_id, schedule_type, recurrence_rule, run_at, active, channel FROM schedules";

ScheduleRecord schedule_from(const db::Row& row) {
    ScheduleRecord s;
    s.id = row.get_int("id");
    s.target_type = row.get_text("target_type");
    s.target_id = row.get_int("target_id");
    s.schedule_type = row.get_text("schedule_type");
    s.recurrence_rule = row.get_opt_text("recurrence_rule");
    // Text that ensure_utc cannot read leaves run_at empty, just as NULL does, so a caller cannot
    // tell the two apart.
    if (auto run_at = row.get_opt_text("run_at")) s.run_at = ensure_utc(*run_at);
    s.active = row.get_bool("active");
    auto channel = row.get_opt_text("channel");
    // NULL and empty text both keep the record's initial value, DEFAULT_CHANNEL.
    if (channel && !channel->empty()) s.channel = *channel;
    return s;
}

std::vector<ScheduleRecord> read(db::Session& session, std::string sql, std::vector<db::Value> params) {
    std::vector<ScheduleRecord> out;
    for (const auto& row : session.query(sql, std::move(params))) out.push_back(schedule_from(row));
    return out;
}

constexpr const char* OVERRIDE_COLUMNS = "SELECT id, schedule_id, occurrence_date, action, replacement_target_type, "
                                "replacement_target_id FROM schedule_overrides";

OverrideRecord override_from(const db::Row& row) {
    OverrideRecord o;
    o.id = row.get_int("id");
    o.schedule_id = row.get_int("schedule_id");
    const auto stored = row.get_text("occurrence_date");
    // The date is taken in UTC, so an offset in the stored text can move the day:
    // "2026-03-30T00:30:00+02:00" is 22:30 UTC the evening before and gives "2026-03-29".
    const auto instant = ensure_utc(stored);
    // Only the calendar date counts; a value that is not a date-time keeps its leading date text.
    o.date = instant ? date_text(local_date(*instant, nullptr)) : stored.substr(0, 10);
    o.action = row.get_text("action");
    o.replacement_target_type = row.get_opt_text("replacement_target_type");
    o.replacement_target_id = row.get_opt_int("replacement_target_id");
    return o;
}

// The order is that of the column lists in both insert_schedule and update_schedule. The values
// are bound by position, so a column moved in one place has to move in all three.
std::vector<db::Value> schedule_values(const ScheduleValues& v) {
    return {v.target_type,
            v.target_id,
            v.schedule_type,
            db::nullable(v.recurrence_rule),
            v.run_at ? db::Value(db::format_stored_time(*v.run_at)) : db::Value(std::monostate{}),
            std::int64_t(v.active),
            v.channel};
}

}  // namespace

bool ScheduleRecord::recurring() const { return schedule_type == db::schedule_type::recurring; }

bool is_schedule_channel(std::string_view channel) {
    return core::find_channel(channel).has_value();
}

std::optional<ScheduleRecord> find_schedule(db::Session& session, std::int64_t id) {
    // There is no filter on active, so a deactivated schedule is still found by its id.
    auto row = session.query_one(std::string(SCHEDULE_COLUMNS) + " WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return schedule_from(*row);
}

std::vector<ScheduleRecord> active_schedules(db::Session& session, const std::optional<std::string>& channel) {
    // A name that is no schedule channel is not an error and does not give an empty list: the
    // filter is dropped and the schedules of all channels come back.
    if (channel && is_schedule_channel(*channel)) {
        return read(session, std::string(SCHEDULE_COLUMNS) + " WHERE active = 1 AND channel = ? ORDER BY id", {*channel});
    }
    return read(session, std::string(SCHEDULE_COLUMNS) + " WHERE active = 1 ORDER BY id", {});
}

std::vector<ScheduleRecord> all_schedules_newest_first(db::Session& session, const std::optional<std::string>& channel) {
    if (channel && is_schedule_channel(*channel)) {
        return read(session, std::string(SCHEDULE_COLUMNS) + " WHERE channel = ? ORDER BY id DESC", {*channel});
    }
    return read(session, std::string(SCHEDULE_COLUMNS) + " ORDER BY id DESC", {});
}

std::int64_t insert_schedule(db::Session& session, const ScheduleValues& values) {
    return session
        .execute("INSERT INTO schedules (target_type, target_id, schedule_type, recurrence_rule, run_at, active, "
                 "channel) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 schedule_values(values))
        .last_insert_id;
}

void update_schedule(db::Session& session, std::int64_t id, const ScheduleValues& values) {
    auto params = schedule_values(values);
    // The id goes last because WHERE id = ? holds the eighth placeholder, after the seven columns
    // being set.
    params.emplace_back(id);
    session.execute("UPDATE schedules SET target_type = ?, target_id = ?, schedule_type = ?, recurrence_rule = ?, "
                    "run_at = ?, active = ?, channel = ? WHERE id = ?",
                    std::move(params));
}

void deactivate_schedule(db::Session& session, std::int64_t id) {
    // The row stays, so find_schedule and all_schedules_newest_first still return it; only
    // active_schedules leaves it out.
    session.execute("UPDATE schedules SET active = 0 WHERE id = ?", {id});
}

void delete_schedule(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM schedules WHERE id = ?", {id});
}

std::map<OverrideKey, OverrideRecord> overrides_by_day(db::Session& session, const std::vector<std::int64_t>& schedule_ids) {
    std::map<OverrideKey, OverrideRecord> out;
    // Without ids there would be no placeholder to put between the parentheses, so the empty map
    // is returned without a query.
    if (schedule_ids.empty()) return out;
    std::string sql = std::string(OVERRIDE_COLUMNS) + " WHERE schedule_id IN (";
    std::vector<db::Value> params;
    for (std::size_t i = 0; i < schedule_ids.size(); ++i) {
        // Three ids give "?,?,?", with the values added in the same order. The ids are bound,
        // never written into the SQL text.
        sql += i ? ",?" : "?";
        params.emplace_back(schedule_ids[i]);
    }
    // The ascending order decides which duplicate survives below: if rows 4 and 9 both fall on
    // schedule 7 and "2026-03-30", 9 is read later and overwrites 4.
    sql += ") ORDER BY id";
    for (const auto& row : session.query(sql, std::move(params))) {
        auto o = override_from(row);
        // The key is a copy made before the call runs, and the record is moved from only inside
        // it, so o.date is still intact when the key is built.
        out.insert_or_assign({o.schedule_id, o.date}, std::move(o));
    }
    return out;
}

std::optional<OverrideRecord> find_override_on(db::Session& session, std::int64_t schedule_id, const std::string& date) {
    // Goes through the grouped query so that the day and the choice between duplicates follow the
    // same rules. The map compares text, so the date must be zero-padded: "2026-3-30" finds
    // nothing.
    auto found = overrides_by_day(session, {schedule_id});
    auto it = found.find({schedule_id, date});
    if (it == found.end()) return std::nullopt;
    return it->second;
}

// "2026-03-30" becomes "2026-03-30 00:00:00.000000". Having no offset, it is read back as UTC
// midnight, so override_from returns the very same date.
std::string midnight_text(const std::string& date) { return date + " 00:00:00.000000"; }

std::int64_t count_overrides(db::Session& session, std::int64_t schedule_id) {
    // A COUNT without GROUP BY gives one row even when nothing matches, which is why the result is
    // dereferenced without a check.
    return session.query_one("SELECT COUNT(*) AS n FROM schedule_overrides WHERE schedule_id = ?", {schedule_id})
        ->get_int("n");
}

std::int64_t replace_override_on(db::Session& session, std::int64_t schedule_id, const std::string& date,
                                 const std::string& action, std::optional<std::string> replacement_target_type,
                                 std::optional<std::int64_t> replacement_target_id) {
    // datetime() on both sides compares moments rather than spelling, so a midnight stored with a
    // "T" or without a fraction is replaced too. The delete has to come first, since it would also
    // match the row inserted below.
    session.execute("DELETE FROM schedule_overrides WHERE schedule_id = ? AND datetime(occurrence_date) = datetime(?)",
                    {schedule_id, midnight_text(date)});
    return session
        .execute("INSERT INTO schedule_overrides (schedule_id, occurrence_date, action, replacement_target_type, "
                 "replacement_target_id) VALUES (?, ?, ?, ?, ?)",
                 {schedule_id, midnight_text(date), action, db::nullable(replacement_target_type),
                  db::nullable(replacement_target_id)})
        .last_insert_id;
}

bool delete_override(db::Session& session, std::int64_t schedule_id, std::int64_t override_id) {
    // Asking for both ids keeps an override of another schedule from being deleted through this
    // one; that case changes no row and returns false.
    return session.execute("DELETE FROM schedule_overrides WHERE id = ? AND schedule_id = ?", {override_id, schedule_id})
               .changes > 0;
}

}  // namespace zorvel::scheduling
