#pragma once
//! Radio announcements (`radio_announcements`) and the rules that make them due
//! (`radio_announcement_rules`).

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::store {

struct Announcement {
    std::int64_t id = 0;
    std::string file_path{};
    std::string description{};
    std::optional<double> duration_seconds{};
    bool enabled = true;
    std::string imported_at{};
};

/// An announcement as its import records it: enabled, imported now.
struct NewAnnouncement {
    std::string file_path{};
    std::string description{};
    std::optional<double> duration_seconds{};
};

struct AnnouncementRule {
    std::int64_t id = 0;
    std::string rule_type{};  // db::radio_announcement_rule_type
    std::optional<std::int64_t> n_tracks{};
    std::optional<std::int64_t> interval_minutes{};
    std::optional<std::string> times_of_day{};  // JSON text of "HH:MM" entries
    bool enabled = true;
    std::string created_at{};
};

/// What a person sets of a rule.
struct RuleSettings {
    std::string rule_type{};
    std::optional<std::int64_t> n_tracks{};
    std::optional<std::int64_t> interval_minutes{};
    std::optional<std::string> times_of_day{};
    bool enabled = true;
};

std::optional<Announcement> find_announcement(db::Session& session, std::int64_t id);
/// Newest import first.
std::vector<Announcement> list_announcements(db::Session& session);
/// The enabled announcements by id: the pool a random pick draws from.
std::vector<Announcement> enabled_announcements(db::Session& session);
/// The announcement when it exists and is enabled.
std::optional<Announcement> find_enabled_announcement(db::Session& session, std::int64_t id);
/// The stored file of an announcement, for streaming.
std::optional<std::string> announcement_file_path(db::Session& session, std::int64_t id);
std::vector<std::string> announcement_file_paths(db::Session& session);

std::int64_t insert_announcement(db::Session& session, const NewAnnouncement& announcement);
void set_announcement_description(db::Session& session, std::int64_t id, const std::string& description);
void set_announcement_enabled(db::Session& session, std::int64_t id, bool enabled);
void delete_announcement(db::Session& session, std::int64_t id);

std::optional<AnnouncementRule> find_announcement_rule(db::Session& session, std::int64_t id);
/// Oldest first.
std::vector<AnnouncementRule> list_announcement_rules(db::Session& session);
/// The enabled rules of these types, by id.
std::vector<AnnouncementRule> enabled_announcement_rules(db::Session& session, const std::vector<std::string_view>& types);
/// Created now.
std::int64_t insert_announcement_rule(db::Session& session, const RuleSettings& rule);
void update_announcement_rule(db::Session& session, std::int64_t id, const RuleSettings& rule);
void delete_announcement_rule(db::Session& session, std::int64_t id);

}  // namespace zorvel::store
