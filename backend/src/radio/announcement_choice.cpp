/*
 * Settles which announcement plays, either drawn from the enabled ones or looked up by a requested
 * id. The end-of-track check and a manual request without an id end in the same draw. An empty
 * optional means that nothing is to be played, so callers test it before use.
 */
#include "radio/announcement_choice.hpp"

#include "core/db/enums.hpp"
#include "core/playback/command_params.hpp"
#include "core/store/announcement_store.hpp"

#include <algorithm>
#include <string>

namespace zorvel::radio {

std::vector<AnnouncementRef> enabled_announcements(db::Session& session) {
    std::vector<AnnouncementRef> list;
    for (const auto& announcement : store::enabled_announcements(session))
        list.push_back({.id = announcement.id, .description = announcement.description});
    return list;
}

std::optional<AnnouncementRef> random_enabled_announcement(db::Session& session, const RandomSource& random) {
    auto candidates = enabled_announcements(session);
    if (candidates.empty()) return std::nullopt;
    // The early return above keeps the bound at one or more, and the index must stay below the
    // size. With three candidates it is 0, 1 or 2.
    return candidates[draw_below(random, candidates.size())];
}

std::optional<AnnouncementRef> due_wait_end_announcement(db::Session& session, std::int64_t tracks_since_announcement,
                                                         const RandomSource& random) {
    const auto rules =
        store::enabled_announcement_rules(session, {db::radio_announcement_rule_type::every_n_tracks});
    // Any rule reached makes the announcement due, so the smallest threshold decides.
    const bool due = std::any_of(rules.begin(), rules.end(), [&](const store::AnnouncementRule& rule) {
        const auto n_tracks = rule.n_tracks.value_or(0);
        // Comparing with >= keeps a rule due once its threshold has been passed: with N = 3 a
        // count of 3 is due, and so is 4 if nothing was played at 3.
        return tracks_since_announcement >= (n_tracks == 0 ? 1 : n_tracks);
    });
    // Without an enabled rule any_of answers false, so nothing is drawn.
    if (!due) return std::nullopt;
    return random_enabled_announcement(session, random);
}

std::optional<AnnouncementRef> resolve_announcement(db::Session& session, const nlohmann::ordered_json* announcement_id,
                                                    const RandomSource& random) {
    if (!core::truth_value(announcement_id)) return random_enabled_announcement(session, random);
    // A named announcement is played or nothing is: no random stand-in for a missing or disabled one.
    const auto id = core::id_value(announcement_id);
    if (!id) return std::nullopt;
    const auto announcement = store::find_enabled_announcement(session, *id);
    if (!announcement) return std::nullopt;
    return AnnouncementRef{.id = announcement->id, .description = announcement->description};
}

}  // namespace zorvel::radio
