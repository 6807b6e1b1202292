/*
 * Writes library rows, schedules and overrides straight into the test database and reads schedules
 * back as records. The insert helpers go through one method that commits in its own session and
 * returns the new id, so a test chains them: a video first, then a schedule that points at it,
 * then an override for that schedule. Nothing is validated on the way, which lets tests store an
 * unreadable rule or a target that does not exist. The shared time helpers keep expected instants
 * in UTC while schedules run on Paris time.
 */
#pragma once
//! A fresh database with small helpers to add library rows, schedules and overrides.

#include "core/db/support/db_fixture.hpp"
#include "core/db/time_text.hpp"
#include "scheduling/schedule_store.hpp"

#include "platform/scheduler/time_zone.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace zorvel::scheduling::testing {

/// A UTC instant from its calendar fields.
inline Instant utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return Instant(std::chrono::sys_days(std::chrono::year(y) / m / d) + std::chrono::hours(h) +
                   std::chrono::minutes(mi) + std::chrono::seconds(s));
}

inline const scheduler::TimeZone* paris() { return scheduler::locate_zone("Europe/Paris"); }

class ScheduleDbTest : public zorvel::testing::DbTest {
protected:
    // A derived class with its own SetUp has to call this one, or init() is skipped.
    void SetUp() override { init(); }

    // The values fill the question marks in order. The commit comes before the return so that
    // sessions opened later see the row.
    std::int64_t exec_insert(std::string_view sql, std::vector<db::Value> params) {
        db::Session s(engine);
        auto result = s.execute(sql, std::move(params));
        s.commit();
        return result.last_insert_id;
    }
    // The file and thumbnail paths are built from the title, so "Yoga" gives /videos/Yoga.mp4 and
    // two videos of one title share a path.
    std::int64_t add_video(const std::string& title, std::optional<std::string> program = "Cardio",
                           double duration = 600.0) {
        return exec_insert("INSERT INTO videos (file_path, title, program, duration_seconds, thumbnail_path, "
                           "imported_at, source) VALUES (?, ?, ?, ?, ?, ?, 'upload')",
                           {"/videos/" + title + ".mp4", title, db::nullable(program), duration,
                            "/thumbs/" + title + ".jpg", db::utc_now_text()});
    }
    // Positions count from 0 in the order of the ids passed, and an empty list gives a playlist
    // without items.
    std::int64_t add_playlist(const std::string& name, const std::vector<std::int64_t>& videos = {}) {
        const auto id = exec_insert("INSERT INTO playlists (name, created_at) VALUES (?, ?)", {name, db::utc_now_text()});
        std::int64_t position = 0;
        for (auto v : videos) {
            exec_insert("INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (?, ?, ?)",
                        {id, v, position++});
        }
        return id;
    }
    std::int64_t add_radio_track(const std::string& title) {
        return exec_insert("INSERT INTO radio_tracks (file_path, title, artist, duration_seconds, cover_source, "
                           "source, imported_at) VALUES (?, ?, 'Artiste', 180.0, 'none', 'upload', ?)",
                           {"/radio/" + title + ".mp3", title, db::utc_now_text()});
    }
    // The flag is stored as an integer, 0 or 1, and the tracks are numbered from 0 as in
    // add_playlist.
    std::int64_t add_radio_playlist(const std::string& name, bool is_default,
                                    const std::vector<std::int64_t>& tracks = {}) {
        const auto id = exec_insert("INSERT INTO radio_playlists (name, is_default, created_at) VALUES (?, ?, ?)",
                                    {name, std::int64_t(is_default), db::utc_now_text()});
        std::int64_t position = 0;
        for (auto t : tracks) {
            exec_insert("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (?, ?, ?)",
                        {id, t, position++});
        }
        return id;
    }
    // The rule is stored as the text given, and run_at stays NULL: a recurring row carries a rule
    // and a one-time row carries a time, not both.
    std::int64_t add_weekly(const std::string& target_type, std::int64_t target_id, const std::string& rule,
                            const std::string& channel = "cable", bool active = true) {
        return exec_insert("INSERT INTO schedules (target_type, target_id, schedule_type, recurrence_rule, run_at, "
                           "active, channel) VALUES (?, ?, 'recurring', ?, NULL, ?, ?)",
                           {target_type, target_id, rule, std::int64_t(active), channel});
    }
    // The counterpart of add_weekly: the rule is NULL and the instant is turned into the stored
    // time format.
    std::int64_t add_once(const std::string& target_type, std::int64_t target_id, Instant run_at,
                          const std::string& channel = "cable", bool active = true) {
        return exec_insert("INSERT INTO schedules (target_type, target_id, schedule_type, recurrence_rule, run_at, "
                           "active, channel) VALUES (?, ?, 'once', NULL, ?, ?, ?)",
                           {target_type, target_id, db::format_stored_time(run_at), std::int64_t(active), channel});
    }
    // The day is stored as a full time at midnight, so "2026-06-03" becomes "2026-06-03
    // 00:00:00.000000". The replacement type and id are left empty for a cancellation.
    std::int64_t add_override(std::int64_t schedule_id, const std::string& date, const std::string& action,
                              std::optional<std::string> type = {}, std::optional<std::int64_t> id = {}) {
        return exec_insert("INSERT INTO schedule_overrides (schedule_id, occurrence_date, action, "
                           "replacement_target_type, replacement_target_id) VALUES (?, ?, ?, ?, ?)",
                           {schedule_id, date + " 00:00:00.000000", action, db::nullable(type), db::nullable(id)});
    }
    // The id must belong to a stored schedule, normally one returned by add_weekly or add_once,
    // because the result is dereferenced at once.
    ScheduleRecord schedule(std::int64_t id) {
        db::Session s(engine);
        return *find_schedule(s, id);
    }
};

}  // namespace zorvel::scheduling::testing
