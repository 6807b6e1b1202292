/*
 * Starts what a schedule names on the player that can play it. launch_target passes radio
 * playlists to launch_radio_playlist and other types to a cinema channel. There it takes one
 * snapshot of the channel's state, applies the collision rules to it, looks the target up on the
 * calling thread, then loads it through the loop. A target that cannot be found is logged as a
 * warning and nothing is loaded. The radio functions read their tracks from the store first and
 * then call RadioControl directly.
 */
#include "scheduling/target_launch.hpp"

#include "core/db/enums.hpp"
#include "core/playback/whole_library.hpp"
#include "core/service/loop_hop.hpp"
#include "core/store/radio_playlist_store.hpp"
#include "core/store/radio_track_store.hpp"
#include "live/library_records.hpp"
#include "live/playback_state.hpp"
#include "platform/logging/logging.hpp"
#include "scheduling/deferred_action.hpp"

namespace zorvel::scheduling {

namespace {

auto log() { return logging::get("zorvel.scheduler"); }

constexpr const char* REPEAT_PLAYLIST = "playlist";

bool radio_ready(const RadioControl& radio) {
    if (radio.available()) return true;
    log()->error("Radio indisponible : lancement radio ignoré");
    return false;
}

/// A video counts as current while it is shown or paused, not during a waiting screen.
bool video_current(const live::CinemaState& state) {
    using live::CinemaStateName;
    return state.current_video && state.state != CinemaStateName::waiting && state.state != CinemaStateName::offline &&
           state.state != CinemaStateName::playlist_waiting;
}

// Runs inside the same loop call as the load, so the state it passes on is the one the load just
// left. Calling an empty std::function would throw, hence the test.
void tell_launched(const LaunchContext& context, const live::PlaybackManager& manager, std::string_view target_type,
                   std::int64_t target_id) {
    if (context.launched) context.launched(manager.channel(), target_type, target_id, manager.state());
}

}  // namespace

void launch_target(db::Session& session, const LaunchContext& context, std::string_view target_type,
                   std::int64_t target_id, core::Channel channel) {
    // Radio is sorted out before the channel lookup: it plays on no cinema channel, so the
    // collision rules and `channel` do not apply to it.
    if (target_type == db::schedule_target_type::radio_playlist) {
        launch_radio_playlist(session, context.radio, target_id);
        return;
    }
    auto& manager = context.cinema(channel);
    // The lambda returns by value, so the checks below read one consistent copy without going back
    // to the loop.
    const auto snapshot = core::call_on_loop(context.loop, [&] { return manager.state(); });
    // Tested before the current video, so coach mode defers a target even on the network channel,
    // where a video would drop it.
    if (snapshot.state == live::CinemaStateName::coach_mode) {
        defer_for_coach(session, core::channel_name(manager.channel()), target_type, target_id);
        log()->info("Programmation ({} {}) reportée : mode audio coach actif (réf. F10.7)", target_type, target_id);
        return;
    }
    if (video_current(snapshot)) {
        if (manager.channel() == core::Channel::network) {
            log()->info("Programmation ({} {}) annulée : lecture manuelle en cours sur le canal réseau (priorité au "
                        "manuel, réf. retour utilisateur 2026-07-21)",
                        target_type, target_id);
            return;
        }
        // This has to come before the load, which replaces the video; the id and position are
        // those of the snapshot.
        remember_interrupted_video(session, core::channel_name(manager.channel()), snapshot.current_video->id,
                                   snapshot.position_seconds);
    }
    if (target_type == db::schedule_target_type::video) {
        auto video = live::find_video(session, target_id);
        if (!video) {
            log()->warn("Cible programmée introuvable : vidéo {}", target_id);
            return;
        }
        core::call_on_loop(context.loop, [&] {
            manager.load(*video);
            tell_launched(context, manager, target_type, target_id);
        });
        return;
    }
    auto playlist = live::find_playlist(session, target_id);
    if (!playlist) {
        log()->warn("Cible programmée introuvable : playlist {}", target_id);
        return;
    }
    core::call_on_loop(context.loop, [&] {
        manager.load_playlist(playlist->id, playlist->name, playlist->videos);
        tell_launched(context, manager, target_type, target_id);
    });
}

bool launch_radio_playlist(db::Session& session, const RadioControl& radio, std::int64_t playlist_id) {
    auto playlist = store::find_radio_playlist(session, playlist_id);
    if (!playlist) {
        log()->warn("Cible programmée introuvable : playlist radio {}", playlist_id);
        return false;
    }
    if (!radio_ready(radio)) return false;
    // The join leaves out the items whose track was deleted.
    std::vector<store::RadioTrackInfo> tracks;
    for (auto& item : store::radio_playlist_items(session, playlist_id)) tracks.push_back(std::move(item.track));
    if (tracks.empty()) {
        log()->warn("Playlist radio {} vide, rien à lancer", playlist_id);
        return false;
    }
    radio.load_playlist(playlist_id, playlist->name, tracks, std::nullopt, REPEAT_PLAYLIST);
    return true;
}

std::optional<std::string> launch_radio_shuffle_all(db::Session& session, const RadioControl& radio) {
    const auto tracks = store::radio_tracks_by_id(session);
    // The library is checked first, so the radio's error is logged only when there was something
    // to play.
    if (tracks.empty() || !radio_ready(radio)) return std::nullopt;
    const std::string name(core::WHOLE_LIBRARY_PLAYLIST_NAME);
    // The whole library is not a stored playlist, so it has no id to give. Shuffle is set to true
    // here, while launch_radio_playlist leaves it unset.
    radio.load_playlist(std::nullopt, name, tracks, true, REPEAT_PLAYLIST);
    return name;
}

std::optional<std::pair<std::int64_t, std::string>> default_radio_playlist(db::Session& session) {
    auto playlist = store::default_radio_playlist(session);
    if (!playlist) return std::nullopt;
    return std::make_pair(playlist->id, std::move(playlist->name));
}

}  // namespace zorvel::scheduling
