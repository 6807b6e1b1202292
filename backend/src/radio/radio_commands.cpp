/*
 * Carries out the radio commands by name. handle_radio_command packs the request into a Command
 * and looks the name up in two tables: plain functions that act on the radio at once, and
 * coroutines that first wait for the database. Playback is touched only after the lookup has
 * succeeded, so a missing record leaves it as it was. A full queue is the one case that fills in
 * the refusal; missing records and unknown names are only logged.
 */
#include "radio/radio_commands.hpp"

#include "core/db/activity_log.hpp"
#include "core/playback/command_params.hpp"
#include "core/playback/whole_library.hpp"
#include "core/store/radio_playlist_store.hpp"
#include "platform/logging/logging.hpp"
#include "platform/logging/rate_limit.hpp"
#include "radio/announcement_choice.hpp"
#include "radio/radio_tracks.hpp"

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace zorvel::radio {

using nlohmann::ordered_json;
using boost::asio::awaitable;

namespace {

// The context of one request, handed to the handlers by const reference, which is why the refusal
// has to be mutable. Most members are references themselves, so whatever the caller passed in must
// stay alive until the command's coroutine has finished.
struct Command {
    RadioPlaybackManager& radio;
    const core::WorkerSession& db;
    const core::CommandParams params;
    const core::ClientTs& client_ts;
    bool is_kiosk;
    bool is_primary_kiosk;
    const RandomSource& random;
    /// Set by a command refused for a reason its sender should hear.
    mutable Refusal refusal;

    const ordered_json* param(std::string_view name) const { return params.find(name); }
};

auto log() { return logging::get("zorvel.radio"); }

// The detail is taken by value so that it lives in this coroutine's frame while the database work
// refers to it. The event is only a view, which suits the literals passed here.
awaitable<void> log_activity(const Command& c, std::string_view event, std::string detail) {
    co_await c.db([event, &detail](db::Session& s) { db::log_activity(s, event, detail); });
}

awaitable<void> load_radio_playlist(const Command& c) {
    const auto* requested = c.param("playlist_id");
    const auto id = core::id_value(requested);
    struct Found {
        std::string name;
        std::vector<RadioTrackEntry> tracks;
    };
    std::optional<Found> found;
    if (id) {
        // The name and the tracks are read in the same piece of work and come back as one value,
        // so the loop needs no second wait before loading.
        found = co_await c.db([id = *id](db::Session& s) -> std::optional<Found> {
            const auto playlist = store::find_radio_playlist(s, id);
            if (!playlist) return std::nullopt;
            return Found{playlist->name, playlist_track_entries(s, id)};
        });
    }
    // An unusable id and an id without a playlist both arrive here, since neither fills in the
    // result.
    if (!found) {
        log()->warn("Commande load_radio_playlist : playlist radio {} introuvable", core::display_value(requested));
        co_return;
    }
    // Three states reach load_playlist: no value when the member is absent or null, otherwise true
    // or false. An explicit false therefore differs from sending nothing.
    const auto* shuffle = c.param("shuffle");
    c.radio.load_playlist(*id, found->name, found->tracks,
                          shuffle == nullptr || shuffle->is_null() ? std::nullopt
                                                                   : std::optional<bool>(core::truth_value(shuffle)),
                          c.client_ts, RepeatMode::playlist);
    co_await log_activity(c, "radio_playlist_started", found->name);
}

awaitable<void> radio_shuffle_all(const Command& c) {
    const auto tracks = co_await c.db([](db::Session& s) { return library_track_entries(s); });
    // An empty library ends the command before the radio is touched, and no activity row is
    // written.
    if (tracks.empty()) {
        log()->info("Commande radio_shuffle_all : bibliothèque radio vide");
        co_return;
    }
    // The whole library has no playlist id, and shuffle is passed as true whatever the client
    // sent.
    c.radio.load_playlist(std::nullopt, core::WHOLE_LIBRARY_PLAYLIST_NAME, tracks, true, c.client_ts,
                          RepeatMode::playlist);
    co_await log_activity(c, "radio_shuffle_all_started", fmt::format("{} morceau(x)", tracks.size()));
}

/// Looks the named track up and hands its entry to `place`; a missing track is only logged, a full queue
/// refuses the addition.
awaitable<void> with_track(const Command& c, std::string_view command,
                           bool (RadioPlaybackManager::*place)(const RadioTrackEntry&, const core::ClientTs&)) {
    const auto* requested = c.param("track_id");
    const auto id = core::id_value(requested);
    std::optional<RadioTrackEntry> entry;
    if (id) entry = co_await c.db([id = *id](db::Session& s) { return find_track_entry(s, id); });
    if (!entry) {
        log()->warn("Commande {} : morceau {} introuvable", command, core::display_value(requested));
        co_return;
    }
    // The member pointer lets both queue commands share this lookup. True means that the track was
    // placed; false is taken as a full queue.
    if ((c.radio.*place)(*entry, c.client_ts)) co_return;
    // One client repeating the command must not flood the log either.
    static logging::RateLimit limit;
    // The limit is static, so it carries over from one call to the next, whichever client sends
    // them.
    logging::log_limited(*log(), spdlog::level::info, limit, command,
                         fmt::format("Commande {} refusée : la file d'attente de la radio est pleine ({} morceaux "
                                     "ajoutés au plus)",
                                     command, MAX_QUEUED_TRACKS));
    // Set for each refused command, even when the log line is held back, so the sender still gets
    // the reason.
    c.refusal = std::string(QUEUE_FULL_REASON);
}

awaitable<void> radio_track_ended(const Command& c) {
    // Counted first, whatever the radio is doing, so that the count is the number of tracks since the last
    // announcement of any kind.
    const auto count = c.radio.count_ended_track();
    // The count is copied before the wait, so the rules are judged on this track even if other
    // commands run meanwhile. With a rule of 3 tracks, a count of 2 goes on to the next track and
    // a count of 3 asks for an announcement.
    const auto announcement =
        co_await c.db([count, &c](db::Session& s) { return due_wait_end_announcement(s, count, c.random); });
    if (announcement) {
        // The finished track stays current; the next one starts when the announcement has ended.
        c.radio.play_announcement(*announcement, AnnouncementMode::wait_end, c.client_ts, true);
        co_return;
    }
    // Reached only when no announcement was chosen. Advancing in the other case too would start
    // the next track without waiting for the announcement to end.
    c.radio.track_ended(c.client_ts);
}

awaitable<void> radio_play_announcement(const Command& c) {
    const auto* requested = c.param("announcement_id");
    // The requested value is passed as a pointer into the parameters. It stays valid during the
    // wait because the Command outlives this coroutine.
    const auto announcement =
        co_await c.db([requested, &c](db::Session& s) { return resolve_announcement(s, requested, c.random); });
    // Covers both a named announcement that cannot be played and a draw with none enabled.
    if (!announcement) {
        log()->warn("Commande radio_play_announcement : aucun rappel disponible");
        co_return;
    }
    // A requested announcement plays in duck mode, as the timer's do; wait_end is kept for the one
    // that follows a finished track.
    c.radio.play_announcement(*announcement, AnnouncementMode::duck, c.client_ts);
}

void report_position(const Command& c) {
    // Mirror kiosks play along but only the primary one speaks for the radio's position.
    if (c.is_kiosk && !c.is_primary_kiosk) return;
    // Clients that are not kiosks get this far as well, since the test above turns away only
    // secondary kiosks.
    c.radio.report_position(c.params.number("position_seconds", 0.0));
}

/// Commands that need the database: coroutines whose lookups and activity rows run on the worker pool.
const std::unordered_map<std::string_view, awaitable<void> (*)(const Command&)>& database_handlers() {
    // Built at the first call and kept. The lambdas capture nothing, so they convert to plain
    // function pointers, and they merely pass on the awaitable of with_track.
    static const std::unordered_map<std::string_view, awaitable<void> (*)(const Command&)> table{
        {"load_radio_playlist", &load_radio_playlist},
        {"radio_shuffle_all", &radio_shuffle_all},
        {"radio_add_to_queue",
         [](const Command& c) { return with_track(c, "radio_add_to_queue", &RadioPlaybackManager::add_to_queue); }},
        {"radio_play_next",
         [](const Command& c) { return with_track(c, "radio_play_next", &RadioPlaybackManager::play_next); }},
        {"radio_track_ended", &radio_track_ended},
        {"radio_play_announcement", &radio_play_announcement},
    };
    return table;
}

/// Commands carried out on the loop alone.
const std::unordered_map<std::string_view, void (*)(const Command&)>& handlers() {
    // This table is searched first, so a name entered in both would never reach its database
    // handler.
    static const std::unordered_map<std::string_view, void (*)(const Command&)> table{
        {"play", [](const Command& c) { c.radio.play(c.client_ts); }},
        {"pause", [](const Command& c) { c.radio.pause(c.client_ts); }},
        {"stop", [](const Command& c) { c.radio.stop(c.client_ts); }},
        {"radio_next_track", [](const Command& c) { c.radio.next_track(c.client_ts); }},
        {"radio_previous_track", [](const Command& c) { c.radio.previous_track(c.client_ts); }},
        {"radio_jump_to_track",
         [](const Command& c) { c.radio.jump_to(c.params.integer("index", 0), c.client_ts); }},
        {"radio_seek",
         [](const Command& c) { c.radio.seek(c.params.number("position_seconds", 0.0), c.client_ts); }},
        {"volume", [](const Command& c) { c.radio.set_volume(c.params.number("volume", 100.0), c.client_ts); }},
        {"radio_set_shuffle", [](const Command& c) { c.radio.set_shuffle(core::truth_value(c.param("on")), c.client_ts); }},
        {"radio_set_repeat",
         [](const Command& c) {
             // Absent means off; a mode that is not text, or no repeat mode, changes nothing.
             const auto* mode = c.param("mode");
             const auto repeat = mode == nullptr ? std::optional(RepeatMode::off)
                                 : mode->is_string() ? REPEAT_MODE_NAMES.find(mode->get_ref<const std::string&>())
                                                     : std::nullopt;
             if (repeat) c.radio.set_repeat(*repeat, c.client_ts);
         }},
        {"radio_remove_from_queue",
         [](const Command& c) { c.radio.remove_from_order(c.params.integer("index", -1), c.client_ts); }},
        {"announcement_ended", [](const Command& c) { c.radio.announcement_ended(c.client_ts); }},
        {"report_position", &report_position},
    };
    return table;
}

}  // namespace

awaitable<Refusal> handle_radio_command(RadioPlaybackManager& radio, const core::WorkerSession& db,
                                        const std::string& command, const ordered_json& params,
                                        const core::ClientTs& client_ts, bool is_kiosk, bool is_primary_kiosk,
                                        const RandomSource& random) {
    // Lives in this coroutine's frame, which keeps it valid for a handler suspended on the
    // database.
    const Command call{radio, db, core::CommandParams(params, core::RADIO_PARAM_RULES), client_ts, is_kiosk, is_primary_kiosk, random};
    if (const auto found = handlers().find(command); found != handlers().end()) {
        found->second(call);
    } else if (const auto waits = database_handlers().find(command); waits != database_handlers().end()) {
        // Calling the handler only creates its coroutine; the body runs once awaited. Waiting here
        // also ensures that the refusal is settled before it is returned.
        co_await waits->second(call);
    } else {
        log()->warn("Commande radio WebSocket inconnue reçue : {}", command);
    }
    co_return call.refusal;
}

}  // namespace zorvel::radio
