#include "radio/announcement_choice.hpp"

#include "core/db/enums.hpp"
#include "core/playback/command_params.hpp"

#include <algorithm>
#include <string>

namespace zorvel::radio {

std::vector<AnnouncementRef> enabled_announcements(db::Session& session) {
    std::vector<AnnouncementRef> list;
    for (const auto& row :
         session.query("SELECT id, description FROM radio_announcements WHERE enabled = 1 ORDER BY id")) {
        list.push_back({.id = row.get_int("id"), .description = row.get_text("description")});
    }
    return list;
}

std::optional<AnnouncementRef> random_enabled_announcement(db::Session& session, const RandomSource& random) {
    auto candidates = enabled_announcements(session);
    if (candidates.empty()) return std::nullopt;
    return candidates[draw_below(random, candidates.size())];
}

std::optional<AnnouncementRef> due_wait_end_announcement(db::Session& session, std::int64_t tracks_since_announcement,
                                                         const RandomSource& random) {
    const auto rules = session.query("SELECT n_tracks FROM radio_announcement_rules WHERE enabled = 1 AND rule_type = ?",
                                     {std::string(db::radio_announcement_rule_type::every_n_tracks)});
    // Any rule reached makes the announcement due, so the smallest threshold decides.
    const bool due = std::any_of(rules.begin(), rules.end(), [&](const db::Row& rule) {
        const auto n_tracks = rule.get_opt_int("n_tracks").value_or(0);
        return tracks_since_announcement >= (n_tracks == 0 ? 1 : n_tracks);
    });
    if (!due) return std::nullopt;
    return random_enabled_announcement(session, random);
}

std::optional<AnnouncementRef> resolve_announcement(db::Session& session, const nlohmann::ordered_json* announcement_id,
                                                    const RandomSource& random) {
    if (!core::truth_value(announcement_id)) return random_enabled_announcement(session, random);
    // A named announcement is played or nothing is: no random stand-in for a missing or disabled one.
    const auto id = core::id_value(announcement_id);
    if (!id) return std::nullopt;
    const auto row = session.query_one("SELECT id, description FROM radio_announcements WHERE id = ? AND enabled = 1",
                                       {*id});
    if (!row) return std::nullopt;
    return AnnouncementRef{.id = row->get_int("id"), .description = row->get_text("description")};
}

}  // namespace zorvel::radio
