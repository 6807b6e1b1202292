#include "scheduling/target_lookup.hpp"

#include "core/db/enums.hpp"

namespace zorvel::scheduling {

namespace {

const char* table_of(std::string_view target_type) {
    if (target_type == db::schedule_target_type::video) return "videos";
    if (target_type == db::schedule_target_type::radio_playlist) return "radio_playlists";
    return "playlists";
}

}  // namespace

TargetTitle resolve_target_title(db::Session& session, std::string_view target_type, std::int64_t target_id) {
    if (target_type == db::schedule_target_type::video) {
        auto row = session.query_one("SELECT title, program FROM videos WHERE id = ?", {target_id});
        if (!row) return {};
        return {row->get_opt_text("title"), row->get_opt_text("program")};
    }
    auto row = session.query_one(std::string("SELECT name FROM ") + table_of(target_type) + " WHERE id = ?", {target_id});
    if (!row) return {};
    return {row->get_opt_text("name"), std::nullopt};
}

bool target_exists(db::Session& session, std::string_view target_type, std::int64_t target_id) {
    return session.query_one(std::string("SELECT id FROM ") + table_of(target_type) + " WHERE id = ?", {target_id})
        .has_value();
}

}  // namespace zorvel::scheduling
