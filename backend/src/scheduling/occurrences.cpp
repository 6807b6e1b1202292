/*
 * Turns schedules into a time-ordered list of runs and renders one run as JSON. The overrides of
 * all the schedules are loaded first in one query; then a one-time schedule gives at most one run,
 * while a weekly one is stepped through its trigger and each run is matched with an override by
 * local day. Titles are looked up last, once the final target is known, through a cache that lives
 * for a single expansion.
 */
#include "scheduling/occurrences.hpp"

#include "core/db/enums.hpp"
#include "core/playback/json_values.hpp"
#include "scheduling/schedule_store.hpp"
#include "scheduling/recurrence_rule.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace zorvel::scheduling {

using core::or_null;

namespace {

/// Titles read once per expansion: a daily schedule over a year asks for the same target 365 times.
class TitleCache {
public:
    explicit TitleCache(db::Session& session) : session_(session) {}
    const TargetTitle& get(const std::string& type, std::int64_t id) {
        auto key = std::make_pair(type, id);
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, resolve_target_title(session_, type, id)).first;
        // The reference stays valid while later titles are added, because std::map does not move
        // its elements on insertion.
        return it->second;
    }

private:
    db::Session& session_;
    std::map<std::pair<std::string, std::int64_t>, TargetTitle> cache_;
};

}  // namespace

std::vector<Occurrence> expand_occurrences(db::Session& session, const std::vector<ScheduleRecord>& schedules,
                                           Instant start, Instant end, const scheduler::TimeZone* zone) {
    std::vector<Occurrence> out;
    if (schedules.empty()) return out;
    std::vector<std::int64_t> ids;
    for (const auto& s : schedules) ids.push_back(s.id);
    const auto overrides = overrides_by_day(session, ids);
    TitleCache titles(session);

    for (const auto& schedule : schedules) {
        const auto base = [&](Instant at, std::string text) {
            Occurrence o;
            o.schedule_id = schedule.id;
            o.channel = schedule.channel;
            o.schedule_type = schedule.schedule_type;
            o.run_at = at;
            o.run_at_text = std::move(text);
            o.target_type = schedule.target_type;
            o.target_id = schedule.target_id;
            return o;
        };
        if (!schedule.recurring()) {
            // Both bounds are inclusive, and a one-time schedule without a run time yields
            // nothing. Overrides are not consulted in this branch.
            if (schedule.run_at && *schedule.run_at >= start && *schedule.run_at <= end) {
                auto o = base(*schedule.run_at, iso_utc(*schedule.run_at));
                o.title = titles.get(o.target_type, o.target_id);
                out.push_back(std::move(o));
            }
            continue;
        }
        // A rule that cannot be read throws here and ends the whole expansion, not just this
        // schedule's part.
        const auto trigger = build_cron_trigger(schedule.recurrence_rule, zone);
        std::size_t produced = 0;
        // The cap counts runs of this schedule alone, so a long window is cut at its latest runs
        // while the other schedules still get theirs.
        for (auto t = trigger->first_at_or_after(start); t && *t <= end && produced < MAX_OCCURRENCES_PER_SCHEDULE;
             t = trigger->next_after(*t), ++produced) {
            auto o = base(*t, iso_local(*t, zone));
            // The day is taken in the zone, not in UTC: at UTC+2, a run at 22:30 UTC on 6 March is
            // 00:30 on 7 March and matches the override of the 7th.
            const auto found = overrides.find({schedule.id, date_text(local_date(*t, zone))});
            if (found != overrides.end()) {
                const auto& ov = found->second;
                o.is_override = true;
                o.override_action = ov.action;
                o.override_id = ov.id;
                // A replacement applies only when both its type and id are present; otherwise the
                // run keeps its own target but is still marked as overridden. A cancelled run also
                // stays in the list, recognisable by its override_action.
                if (ov.action == db::override_action::replaced && ov.replacement_target_type &&
                    ov.replacement_target_id) {
                    o.target_type = *ov.replacement_target_type;
                    o.target_id = *ov.replacement_target_id;
                }
            }
            o.title = titles.get(o.target_type, o.target_id);
            out.push_back(std::move(o));
        }
    }
    // Runs were gathered schedule by schedule, so they are sorted across schedules here; stability
    // keeps the input order for equal instants.
    std::stable_sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) { return a.run_at < b.run_at; });
    return out;
}

nlohmann::ordered_json occurrence_json(const Occurrence& o) {
    nlohmann::ordered_json j;
    j["schedule_id"] = o.schedule_id;
    j["channel"] = o.channel;
    j["schedule_type"] = o.schedule_type;
    j["run_at"] = o.run_at_text;
    j["target_type"] = o.target_type;
    j["target_id"] = o.target_id;
    j["title"] = or_null(o.title.title);
    j["program"] = or_null(o.title.program);
    j["is_override"] = o.is_override;
    j["override_action"] = or_null(o.override_action);
    j["override_id"] = or_null(o.override_id);
    return j;
}

}  // namespace zorvel::scheduling
