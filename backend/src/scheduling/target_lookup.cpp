/*
 * Reads the title of a schedule's target, or whether it exists, from the library. Both public
 * functions handle "video" themselves and give other types to playlist_name, which tells radio
 * playlists from video playlists, so they look in the same place for a given type. A missing row
 * comes back as empty optionals or as false, not as an error.
 */
#include "scheduling/target_lookup.hpp"

#include "core/db/enums.hpp"
#include "core/store/playlist_store.hpp"
#include "core/store/radio_playlist_store.hpp"
#include "core/store/video_store.hpp"

namespace zorvel::scheduling {

namespace {

/// The name of a playlist target, by its kind: a radio playlist, else a video playlist.
std::optional<std::string> playlist_name(db::Session& session, std::string_view target_type, std::int64_t id) {
    if (target_type == db::schedule_target_type::radio_playlist) {
        if (auto playlist = store::find_radio_playlist(session, id)) return std::move(playlist->name);
        return std::nullopt;
    }
    if (auto playlist = store::find_playlist(session, store::PlaylistTable::video, id)) return std::move(playlist->name);
    return std::nullopt;
}

}  // namespace

TargetTitle resolve_target_title(db::Session& session, std::string_view target_type, std::int64_t target_id) {
    if (target_type == db::schedule_target_type::video) {
        auto video = store::find_video(session, target_id);
        if (!video) return {};
        return {std::move(video->title), std::move(video->program)};
    }
    return {playlist_name(session, target_type, target_id), std::nullopt};
}

bool target_exists(db::Session& session, std::string_view target_type, std::int64_t target_id) {
    if (target_type == db::schedule_target_type::video) return store::video_exists(session, target_id);
    // Tests the optional and not the text, so a playlist with an empty name still exists.
    return playlist_name(session, target_type, target_id).has_value();
}

}  // namespace zorvel::scheduling
