#include "radio/radio_commands.hpp"

#include "core/db/activity_log.hpp"
#include "core/logging/logging.hpp"
#include "radio/announcement_choice.hpp"
#include "radio/command_params.hpp"
#include "radio/radio_tracks.hpp"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace zorvel::radio {

using nlohmann::ordered_json;

namespace {

struct Command {
    RadioPlaybackManager& radio;
    db::Session& session;
    const ordered_json& params;
    const live::ClientTs& client_ts;
    bool is_kiosk;
    bool is_primary_kiosk;
    const RandomSource& random;

    const ordered_json* param(std::string_view name) const { return find_param(params, name); }
};

auto log() { return logging::get("zorvel.radio"); }

void load_radio_playlist(const Command& c) {
    const auto* requested = c.param("playlist_id");
    const auto id = id_value(requested);
    const auto playlist = id ? c.session.query_one("SELECT id, name FROM radio_playlists WHERE id = ?", {*id})
                             : std::nullopt;
    if (!playlist) {
        log()->warn("Commande load_radio_playlist : playlist radio {} introuvable", display_value(requested));
        return;
    }
    const auto* shuffle = c.param("shuffle");
    const auto name = playlist->get_text("name");
    c.radio.load_playlist(*id, name, playlist_track_entries(c.session, *id),
                          shuffle == nullptr || shuffle->is_null() ? std::nullopt
                                                                   : std::optional<bool>(truth_value(shuffle)),
                          c.client_ts, std::string(RepeatMode::playlist));
    db::log_activity(c.session, "radio_playlist_started", name);
}

void radio_shuffle_all(const Command& c) {
    const auto tracks = library_track_entries(c.session);
    if (tracks.empty()) {
        log()->info("Commande radio_shuffle_all : bibliothèque radio vide");
        return;
    }
    c.radio.load_playlist(std::nullopt, WHOLE_LIBRARY_PLAYLIST_NAME, tracks, true, c.client_ts,
                          std::string(RepeatMode::playlist));
    db::log_activity(c.session, "radio_shuffle_all_started", fmt::format("{} morceau(x)", tracks.size()));
}

/// Looks the named track up and hands its entry to `place`; a missing track is only logged.
void with_track(const Command& c, std::string_view command,
                const std::function<void(const ordered_json&)>& place) {
    const auto* requested = c.param("track_id");
    const auto id = id_value(requested);
    const auto entry = id ? find_track_entry(c.session, *id) : std::nullopt;
    if (!entry) {
        log()->warn("Commande {} : morceau {} introuvable", command, display_value(requested));
        return;
    }
    place(*entry);
}

void radio_track_ended(const Command& c) {
    // Counted first, whatever the radio is doing, so that the count is the number of tracks since the last
    // announcement of any kind.
    const auto count = c.radio.count_ended_track();
    if (const auto announcement = due_wait_end_announcement(c.session, count, c.random)) {
        // The finished track stays current; the next one starts when the announcement has ended.
        c.radio.play_announcement(*announcement, AnnouncementMode::wait_end, c.client_ts, true);
        return;
    }
    c.radio.track_ended(c.client_ts);
}

void radio_play_announcement(const Command& c) {
    const auto announcement = resolve_announcement(c.session, c.param("announcement_id"), c.random);
    if (!announcement) {
        log()->warn("Commande radio_play_announcement : aucun rappel disponible");
        return;
    }
    c.radio.play_announcement(*announcement, AnnouncementMode::duck, c.client_ts);
}

void report_position(const Command& c) {
    // Mirror kiosks play along but only the primary one speaks for the radio's position.
    if (c.is_kiosk && !c.is_primary_kiosk) return;
    c.radio.report_position(number_param(c.params, "position_seconds", 0.0));
}

using Handler = void (*)(const Command&);

const std::unordered_map<std::string_view, Handler>& handlers() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"load_radio_playlist", &load_radio_playlist},
        {"radio_shuffle_all", &radio_shuffle_all},
        {"play", [](const Command& c) { c.radio.play(c.client_ts); }},
        {"pause", [](const Command& c) { c.radio.pause(c.client_ts); }},
        {"stop", [](const Command& c) { c.radio.stop(c.client_ts); }},
        {"radio_next_track", [](const Command& c) { c.radio.next_track(c.client_ts); }},
        {"radio_previous_track", [](const Command& c) { c.radio.previous_track(c.client_ts); }},
        {"radio_jump_to_track",
         [](const Command& c) { c.radio.jump_to(int_param(c.params, "index", 0), c.client_ts); }},
        {"radio_seek",
         [](const Command& c) { c.radio.seek(number_param(c.params, "position_seconds", 0.0), c.client_ts); }},
        {"volume", [](const Command& c) { c.radio.set_volume(number_param(c.params, "volume", 100.0), c.client_ts); }},
        {"radio_set_shuffle", [](const Command& c) { c.radio.set_shuffle(truth_value(c.param("on")), c.client_ts); }},
        {"radio_set_repeat",
         [](const Command& c) {
             // A mode that is not text is no repeat mode: the manager ignores it like any unknown one.
             const auto* mode = c.param("mode");
             c.radio.set_repeat(mode == nullptr ? RepeatMode::off : mode->is_string() ? mode->get<std::string>() : "",
                                c.client_ts);
         }},
        {"radio_add_to_queue",
         [](const Command& c) {
             with_track(c, "radio_add_to_queue", [&](const ordered_json& t) { c.radio.add_to_queue(t, c.client_ts); });
         }},
        {"radio_play_next",
         [](const Command& c) {
             with_track(c, "radio_play_next", [&](const ordered_json& t) { c.radio.play_next(t, c.client_ts); });
         }},
        {"radio_remove_from_queue",
         [](const Command& c) { c.radio.remove_from_order(int_param(c.params, "index", -1), c.client_ts); }},
        {"radio_track_ended", &radio_track_ended},
        {"radio_play_announcement", &radio_play_announcement},
        {"announcement_ended", [](const Command& c) { c.radio.announcement_ended(c.client_ts); }},
        {"report_position", &report_position},
    };
    return table;
}

}  // namespace

void handle_radio_command(RadioPlaybackManager& radio, db::Session& session, const std::string& command,
                          const ordered_json& params, const live::ClientTs& client_ts, bool is_kiosk,
                          bool is_primary_kiosk, const RandomSource& random) {
    const auto found = handlers().find(command);
    if (found == handlers().end()) {
        log()->warn("Commande radio WebSocket inconnue reçue : {}", command);
        return;
    }
    found->second(Command{radio, session, params, client_ts, is_kiosk, is_primary_kiosk, random});
}

}  // namespace zorvel::radio
