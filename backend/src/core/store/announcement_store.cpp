/*
 * Reads and writes the two announcement tables through the caller's session. Queries return rows
 * that the helpers below turn into structs, and writes bind their values as parameters in the
 * order of the SQL text. The functions keep no state of their own, and the update and delete
 * functions do not report whether a row matched.
 */
#include "core/store/announcement_store.hpp"

#include "core/db/time_text.hpp"

namespace zorvel::store {

namespace {

// The values are matched to the fields by position, so their order must follow the declaration of
// Announcement. The two text fields side by side, file_path and description, could be swapped
// without a compile error.
Announcement announcement_from(const db::Row& row) {
    return {row.get_int("id"), row.get_text("file_path"), row.get_text("description"),
            row.get_opt_double("duration_seconds"), row.get_bool("enabled"), row.get_text("imported_at")};
}

std::vector<Announcement> announcements(const std::vector<db::Row>& rows) {
    std::vector<Announcement> out;
    for (const auto& row : rows) out.push_back(announcement_from(row));
    return out;
}

// Positional as well: n_tracks and interval_minutes have the same type, so only their order here
// keeps them apart. The optional getters let a rule leave unset the settings its type does not
// use.
AnnouncementRule rule_from(const db::Row& row) {
    return {row.get_int("id"),
            row.get_text("rule_type"),
            row.get_opt_int("n_tracks"),
            row.get_opt_int("interval_minutes"),
            row.get_opt_text("times_of_day"),
            row.get_bool("enabled"),
            row.get_text("created_at")};
}

std::vector<AnnouncementRule> rules(const std::vector<db::Row>& rows) {
    std::vector<AnnouncementRule> out;
    for (const auto& row : rows) out.push_back(rule_from(row));
    return out;
}

// The five values in the order in which both the INSERT and the UPDATE of a rule name their
// columns. Each caller appends its own last parameter, so a new setting must be added here and in
// both statements at the same place.
std::vector<db::Value> settings_values(const RuleSettings& rule) {
    return {rule.rule_type, db::nullable(rule.n_tracks), db::nullable(rule.interval_minutes),
            db::nullable(rule.times_of_day), std::int64_t{rule.enabled}};
}

}  // namespace

std::optional<Announcement> find_announcement(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_announcements WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return announcement_from(*row);
}

std::vector<Announcement> list_announcements(db::Session& session) {
    // The id settles the order of imports recorded with the same time, the later insert first.
    return announcements(session.query("SELECT * FROM radio_announcements ORDER BY imported_at DESC, id DESC"));
}

std::vector<Announcement> enabled_announcements(db::Session& session) {
    return announcements(session.query("SELECT * FROM radio_announcements WHERE enabled = 1 ORDER BY id"));
}

std::optional<Announcement> find_enabled_announcement(db::Session& session, std::int64_t id) {
    // A disabled announcement gives nullopt just like a missing one; use find_announcement to tell
    // them apart.
    auto row = session.query_one("SELECT * FROM radio_announcements WHERE id = ? AND enabled = 1", {id});
    if (!row) return std::nullopt;
    return announcement_from(*row);
}

std::optional<std::string> announcement_file_path(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT file_path FROM radio_announcements WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return row->get_text("file_path");
}

// Takes disabled announcements too, and in no set order.
std::vector<std::string> announcement_file_paths(db::Session& session) {
    std::vector<std::string> paths;
    for (const auto& row : session.query("SELECT file_path FROM radio_announcements"))
        paths.push_back(row.get_text("file_path"));
    return paths;
}

// The literal 1 enables the row, so the four parameters fill the other four columns. An unknown
// duration is stored as NULL. Returns the id of the new row.
std::int64_t insert_announcement(db::Session& session, const NewAnnouncement& a) {
    return session
        .execute("INSERT INTO radio_announcements (file_path, description, duration_seconds, enabled, imported_at) "
                 "VALUES (?, ?, ?, 1, ?)",
                 {a.file_path, a.description, db::nullable(a.duration_seconds), db::utc_now_text()})
        .last_insert_id;
}

void set_announcement_description(db::Session& session, std::int64_t id, const std::string& description) {
    session.execute("UPDATE radio_announcements SET description = ? WHERE id = ?", {description, id});
}

void set_announcement_enabled(db::Session& session, std::int64_t id, bool enabled) {
    session.execute("UPDATE radio_announcements SET enabled = ? WHERE id = ?", {std::int64_t{enabled}, id});
}

// Removes the row only. A caller that also wants the file gone needs its path from
// announcement_file_path before this call, as the row no longer gives it afterwards.
void delete_announcement(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM radio_announcements WHERE id = ?", {id});
}

std::optional<AnnouncementRule> find_announcement_rule(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_announcement_rules WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return rule_from(*row);
}

std::vector<AnnouncementRule> list_announcement_rules(db::Session& session) {
    return rules(session.query("SELECT * FROM radio_announcement_rules ORDER BY created_at, id"));
}

std::vector<AnnouncementRule> enabled_announcement_rules(db::Session& session,
                                                         const std::vector<std::string_view>& types) {
    // Without types there is nothing to match, and the text built below would hold one mark with
    // no value to bind.
    if (types.empty()) return {};
    std::string marks = "?";
    // Starts at 1 because the first mark is already there: three types give "?, ?, ?", one mark
    // per parameter. Only marks are joined into the SQL; the types themselves are bound.
    for (std::size_t i = 1; i < types.size(); ++i) marks += ", ?";
    std::vector<db::Value> params;
    for (const auto type : types) params.emplace_back(std::string(type));
    return rules(session.query(
        "SELECT * FROM radio_announcement_rules WHERE enabled = 1 AND rule_type IN (" + marks + ") ORDER BY id",
        std::move(params)));
}

std::int64_t insert_announcement_rule(db::Session& session, const RuleSettings& rule) {
    auto values = settings_values(rule);
    // Sixth value, for created_at, which stands last in the column list.
    values.emplace_back(db::utc_now_text());
    return session
        .execute("INSERT INTO radio_announcement_rules (rule_type, n_tracks, interval_minutes, "
                 "times_of_day, enabled, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                 std::move(values))
        .last_insert_id;
}

// Overwrites all five settings: an optional left empty in rule clears the stored value, so pass
// the complete rule and not just the changes. created_at stays as it was, which keeps the rule's
// place in list_announcement_rules.
void update_announcement_rule(db::Session& session, std::int64_t id, const RuleSettings& rule) {
    auto values = settings_values(rule);
    // Must come last, for the mark in the WHERE clause.
    values.emplace_back(id);
    session.execute("UPDATE radio_announcement_rules SET rule_type = ?, n_tracks = ?, interval_minutes = ?, "
                    "times_of_day = ?, enabled = ? WHERE id = ?",
                    std::move(values));
}

void delete_announcement_rule(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM radio_announcement_rules WHERE id = ?", {id});
}

}  // namespace zorvel::store
