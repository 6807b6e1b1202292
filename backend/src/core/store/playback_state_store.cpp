/*
 * Stores deferred actions and class marks in one table and keeps them apart by the `cause` column
 * alone. Every statement on deferred actions excludes the mark's cause, and every statement on
 * marks requires it, so neither group disturbs the other. Replacing a row of either kind deletes
 * the channel's old rows of that kind first, then inserts the new one.
 */
#include "core/store/playback_state_store.hpp"

namespace zorvel::store {

namespace {

// Ends after the table name with a space, so that callers can append their WHERE clause directly.
constexpr const char* COLUMNS =
    "SELECT id, video_id, position_seconds, target_type, target_id, cause, channel, interrupted_at FROM playback_state ";

PlaybackStateRow row_from(const db::Row& row) {
    return {row.get_int("id"),
            row.get_opt_int("video_id"),
            row.get_opt_double("position_seconds"),
            row.get_opt_text("target_type"),
            row.get_opt_int("target_id"),
            row.get_opt_text("cause"),
            row.get_opt_text("channel"),
            row.get_text("interrupted_at")};
}

std::string mark_cause() { return std::string(CAUSE_SCHEDULED_CLASS_PLAYING); }

// The cause is passed separately and `row.cause` is not read, which lets a class mark be written
// with its fixed cause whatever the caller put in the row.
void insert(db::Session& session, const NewPlaybackState& row, std::string cause) {
    session.execute("INSERT INTO playback_state (video_id, position_seconds, target_type, target_id, cause, channel, "
                    "interrupted_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {db::nullable(row.video_id), db::nullable(row.position_seconds), db::nullable(row.target_type),
                     db::nullable(row.target_id), std::move(cause), row.channel, row.interrupted_at});
}

}  // namespace

// The NULL test is needed because in SQL `NULL <> ?` is not true: without it, rows with no cause
// would be skipped. The highest id counts as the newest; `interrupted_at` plays no part.
std::optional<PlaybackStateRow> newest_deferred_action(db::Session& session, std::string_view channel) {
    auto row = session.query_one(std::string(COLUMNS) +
                                     "WHERE channel = ? AND (cause IS NULL OR cause <> ?) ORDER BY id DESC LIMIT 1",
                                 {std::string(channel), mark_cause()});
    if (!row) return std::nullopt;
    return row_from(*row);
}

// The delete uses the same condition as `newest_deferred_action`, so after the insert the new row
// is the only one that function can find for the channel. An action carrying the mark's cause
// would be stored as a second mark instead.
void replace_deferred_action(db::Session& session, const NewPlaybackState& action) {
    session.execute("DELETE FROM playback_state WHERE channel = ? AND (cause IS NULL OR cause <> ?)",
                    {action.channel, mark_cause()});
    insert(session, action, action.cause);
}

// Deletes by id alone, so it removes a row of either kind.
void delete_playback_state(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM playback_state WHERE id = ?", {id});
}

void replace_class_mark(db::Session& session, const NewPlaybackState& mark) {
    delete_class_mark(session, mark.channel);
    insert(session, mark, mark_cause());
}

// Changes an existing mark only: with no mark on the channel nothing is written. An empty optional
// overwrites the stored value with NULL rather than leaving it as it was.
void update_class_mark(db::Session& session, std::string_view channel, std::optional<std::int64_t> video_id,
                       std::optional<double> position_seconds) {
    session.execute("UPDATE playback_state SET video_id = ?, position_seconds = ? WHERE channel = ? AND cause = ?",
                    {db::nullable(video_id), db::nullable(position_seconds), std::string(channel), mark_cause()});
}

void delete_class_mark(db::Session& session, std::string_view channel) {
    session.execute("DELETE FROM playback_state WHERE channel = ? AND cause = ?", {std::string(channel), mark_cause()});
}

void delete_class_marks(db::Session& session) {
    session.execute("DELETE FROM playback_state WHERE cause = ?", {mark_cause()});
}

std::vector<PlaybackStateRow> class_marks(db::Session& session) {
    std::vector<PlaybackStateRow> marks;
    for (const auto& row : session.query(std::string(COLUMNS) + "WHERE cause = ? ORDER BY id", {mark_cause()})) {
        marks.push_back(row_from(row));
    }
    return marks;
}

}  // namespace zorvel::store
