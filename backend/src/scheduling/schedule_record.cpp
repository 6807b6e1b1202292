/*
 * Reads schedules from the database into ScheduleRecord values on the session of the caller. The
 * finders put their own WHERE and ORDER BY behind one shared SELECT, and each row passes through
 * one mapper, so a lookup by id and a list fill a record alike.
 */
#include "scheduling/schedule_record.hpp"

#include "core/db/enums.hpp"
#include "core/playback/channel.hpp"

namespace zorvel::scheduling {

namespace {

// The mapper below reads columns by name, so a column it needs must be listed here too.
constexpr const char* COLUMNS =
    "SELECT id, target_type, target_id, schedule_type, recurrence_rule, run_at, active, channel FROM schedules";

// A NULL run_at stays empty, and so does a text that ensure_utc cannot read.
ScheduleRecord from_row(const db::Row& row) {
    ScheduleRecord s;
    s.id = row.get_int("id");
    s.target_type = row.get_text("target_type");
    s.target_id = row.get_int("target_id");
    s.schedule_type = row.get_text("schedule_type");
    s.recurrence_rule = row.get_opt_text("recurrence_rule");
    if (auto run_at = row.get_opt_text("run_at")) s.run_at = ensure_utc(*run_at);
    s.active = row.get_bool("active");
    auto channel = row.get_opt_text("channel");
    // A NULL or empty channel keeps the default of the member, so a row with "" reads as "cable".
    if (channel && !channel->empty()) s.channel = *channel;
    return s;
}

std::vector<ScheduleRecord> read(db::Session& session, std::string sql, std::vector<db::Value> params) {
    std::vector<ScheduleRecord> out;
    for (const auto& row : session.query(sql, std::move(params))) out.push_back(from_row(row));
    return out;
}

}  // namespace

// Any other type counts as one-time, which is how the timer then treats it.
bool ScheduleRecord::recurring() const { return schedule_type == db::schedule_type::recurring; }

bool is_schedule_channel(std::string_view channel) {
    return core::find_channel(channel).has_value();
}

std::optional<ScheduleRecord> find_schedule(db::Session& session, std::int64_t id) {
    auto row = session.query_one(std::string(COLUMNS) + " WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return from_row(*row);
}

// A channel that is_schedule_channel refuses drops the filter instead of failing or giving an
// empty list: the caller gets the active schedules of all channels, as with no channel.
std::vector<ScheduleRecord> active_schedules(db::Session& session, const std::optional<std::string>& channel) {
    if (channel && is_schedule_channel(*channel)) {
        return read(session, std::string(COLUMNS) + " WHERE active = 1 AND channel = ? ORDER BY id", {*channel});
    }
    return read(session, std::string(COLUMNS) + " WHERE active = 1 ORDER BY id", {});
}

std::vector<ScheduleRecord> all_schedules_newest_first(db::Session& session, const std::optional<std::string>& channel) {
    if (channel && is_schedule_channel(*channel)) {
        return read(session, std::string(COLUMNS) + " WHERE channel = ? ORDER BY id DESC", {*channel});
    }
    return read(session, std::string(COLUMNS) + " ORDER BY id DESC", {});
}

}  // namespace zorvel::scheduling
