/*
 * Carries out playback commands received from a connection. The entry point notes heartbeats,
 * bounds the client's time stamp, picks the channel, and either hands the command to the radio
 * branch or packs what it needs into one call object for the cinema handlers. Two name tables hold
 * those handlers: plain functions that finish without suspending, and coroutines that wait for
 * database work. A loading handler runs its guards if it has some, looks the record up, changes
 * the playback manager, then writes an activity row, so a refused command or an unknown record
 * leaves the playback untouched.
 */
#include "live/command_dispatch.hpp"

#include "core/db/activity_log.hpp"
#include "core/playback/channel.hpp"
#include "core/playback/command_params.hpp"
#include "live/display_output.hpp"
#include "live/library_records.hpp"
#include "platform/http/label_text.hpp"
#include "platform/logging/logging.hpp"
#include "platform/logging/rate_limit.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <unordered_map>

namespace zorvel::live {

using nlohmann::ordered_json;
using boost::asio::awaitable;

namespace {

auto log() {
    static auto logger = logging::get("zorvel.playback");
    return logger;
}

// A client can send thousands of bad commands a second: its warnings are rate-limited per address,
// and what it named is cut short in the log.
void warn_client(const CommandSender& sender, std::string_view kind, std::string_view message) {
    // One limiter serves all connections. Its key joins the kind and the address, so a flood of
    // unknown commands does not use up the same address's client_ts warnings.
    static logging::RateLimit limit;
    logging::log_limited(*log(), spdlog::level::warn, limit, std::string(kind) + ' ' + sender.connection->remote_address(),
                         message);
}

// client_ts is echoed in every broadcast the command causes, to every client: a client that sends
// a megabyte there would multiply it by the number of screens. A time stamp or a short tag is plenty.
constexpr std::size_t kMaxClientTsBytes = 256;

// The limit applies to the serialized JSON, quotes included: a plain string of 254 ASCII letters
// makes 256 bytes and passes, one of 255 is refused.
bool acceptable_client_ts(const ordered_json& value) {
    return value.dump().size() <= kMaxClientTsBytes;
}

// Everything one cinema command works with.
struct CinemaCall {
    // Borrowed, like the other reference members: the caller of handle must keep the command, the
    // worker session and the sender alive until the coroutine ends.
    const std::string& command;
    const core::CommandParams params;
    const ClientTs& client_ts;
    const core::WorkerSession& db;
    const CommandSender& sender;
    // Never the radio: handle returns for that channel before a call is built.
    core::Channel channel;
    PlaybackManager& manager;
    ConnectionManager& connections;
};

using CinemaHandler = awaitable<void> (*)(CinemaCall&);

// To the sender alone: the others saw nothing happen, and nothing did.
void send_rejection(const CommandSender& sender, const std::string& command, std::string_view reason,
                    core::Channel channel) {
    sender.connection->send(ordered_json{{"event", "command_rejected"},
                                         {"command", command},
                                         {"reason", reason},
                                         {"channel", core::channel_name(channel)}}
                                .dump());
}

void reject(CinemaCall& call, const char* reason) { send_rejection(call.sender, call.command, reason, call.channel); }

// Reads the channel's display output from the database and returns true when it is in cinema mode.
// The rejection has then already been sent, so the caller only has to return without touching the
// manager.
awaitable<bool> cinema_locked(CinemaCall& call) {
    const auto output = co_await call.db(
        [&](db::Session& s) { return get_display_output_value(s, core::channel_name(call.channel)); });
    if (output != "cinema") co_return false;
    log()->info("Commande {} ignorée : le canal '{}' est en mode cinéma (verrouillé)", call.command,
                core::channel_name(call.channel));
    reject(call, "cinema_locked");
    co_return true;
}

// The detail is taken by value so that it lives in this coroutine's frame while the worker pool
// runs the lambda that borrows it. The event is only a view and must outlast the wait; the callers
// pass literals.
awaitable<void> log_activity(CinemaCall& call, std::string_view event, std::optional<std::string> detail) {
    co_await call.db([event, &detail](db::Session& s) { db::log_activity(s, event, detail); });
}

/// The record `name` designates, looked up on the worker pool; nothing when the parameter is absent.
template <typename Find>
auto find_record(CinemaCall& call, const char* name, Find find)
    -> awaitable<std::invoke_result_t<Find&, db::Session&, std::int64_t>> {
    // Without an id no query is started, and the empty result looks like that of an unknown
    // record, so callers handle both with one test.
    const auto id = call.params.optional_integer(name);
    if (!id) co_return std::nullopt;
    co_return co_await call.db([&find, id = *id](db::Session& s) { return find(s, id); });
}

// Returns true after telling the sender, like the cinema lock check, but needs no database.
// Callers test it first, so a coach refusal costs no query.
bool coach_refused(CinemaCall& call) {
    if (call.channel != core::Channel::network) return false;
    log()->info("Commande {} ignorée : le mode coach est réservé au canal câblé", call.command);
    reject(call, "coach_cable_only");
    return true;
}

// Applies to position reports only. A kiosk that is not the primary one is ignored, so that kiosks
// do not overwrite each other's position; a sender that is no kiosk is still listened to.
bool ignored_position(CinemaCall& call) {
    return call.sender.is_kiosk && !call.connections.is_primary_kiosk(*call.sender.connection);
}

ChainOptions chain_options(const core::CommandParams& params) {
    ChainOptions chain;
    // A mode that is no chain mode leaves the channel's as it is.
    if (const auto mode = params.text("chain_mode")) chain.mode = AUDIO_CHAIN_MODE_NAMES.find(*mode);
    chain.timer_seconds = params.optional_number("chain_timer_seconds");
    return chain;
}

// Logs "audio_track_started" when the command moved the coach to another valid track.
template <typename Operation>
awaitable<void> with_track_log(CinemaCall& call, Operation operation) {
    // The operation runs between the two reads of the state without suspending, so a difference in
    // the index comes from this command and not from another one on the loop.
    const auto before = call.manager.state().audio_track_index;
    operation();
    const auto& state = call.manager.state();
    const auto index = state.audio_track_index;
    // With three tracks, a move from 1 to 2 logs the title at index 2. A jump to the current index
    // logs nothing, and the next check drops an index of 3 or -1 before it is used on the list.
    if (!index || index == before || !state.audio_tracks) co_return;
    if (*index < 0 || *index >= static_cast<std::int64_t>(state.audio_tracks->size())) co_return;
    // The title is copied into the argument, so a command that replaces the track list during the
    // write cannot pull it away.
    co_await log_activity(call, "audio_track_started", (*state.audio_tracks)[static_cast<std::size_t>(*index)].title);
}

awaitable<void> cmd_load(CinemaCall& call) {
    if (co_await cinema_locked(call)) co_return;
    auto video = co_await find_record(call, "video_id", find_video);
    // Reached for an absent id as well as an unknown one, so the raw parameter is logged. The
    // sender hears nothing, unlike on a locked channel.
    if (!video) {
        log()->warn("Commande load : vidéo {} introuvable", call.params.member_or_null("video_id").dump());
        co_return;
    }
    call.manager.load(*video, call.client_ts, true);
    co_await log_activity(call, "video_started", video->title);
}

awaitable<void> cmd_load_background(CinemaCall& call) {
    auto background = co_await find_record(call, "background_id", find_background);
    if (!background) {
        log()->warn("Commande load_background : fond animé {} introuvable",
                    call.params.member_or_null("background_id").dump());
        co_return;
    }
    call.manager.load_background(*background, call.client_ts);
    co_await log_activity(call, "background_started", background->title);
}

awaitable<void> cmd_load_audio_course(CinemaCall& call) {
    if (coach_refused(call)) co_return;
    if (co_await cinema_locked(call)) co_return;
    auto course = co_await find_record(call, "audio_course_id", find_audio_course);
    if (!course) {
        log()->warn("Commande load_audio_course : cours audio {} introuvable",
                    call.params.member_or_null("audio_course_id").dump());
        co_return;
    }
    call.manager.load_audio_course(*course, chain_options(call.params), call.client_ts);
    co_await log_activity(call, "audio_course_started", course->title);
}

awaitable<void> cmd_load_audio_playlist(CinemaCall& call) {
    if (coach_refused(call)) co_return;
    if (co_await cinema_locked(call)) co_return;
    auto playlist = co_await find_record(call, "audio_playlist_id", find_audio_playlist);
    if (!playlist) {
        log()->warn("Commande load_audio_playlist : playlist audio {} introuvable",
                    call.params.member_or_null("audio_playlist_id").dump());
        co_return;
    }
    call.manager.load_audio_playlist(playlist->id, playlist->name, playlist->tracks, chain_options(call.params),
                                     call.client_ts);
    co_await log_activity(call, "audio_playlist_started", playlist->name);
}

// An absent id and 0 both mean no background, and value_or(0) sends either to the clearing branch.
// Another id must exist, else the manager is not called and the current background stays. No
// activity row is written here.
awaitable<void> cmd_audio_set_background(CinemaCall& call) {
    const auto& raw = call.params.member_or_null("background_id");
    const auto id = call.params.optional_integer("background_id").value_or(0);
    if (id == 0) {
        call.manager.audio_set_background(std::nullopt, std::nullopt, false, call.client_ts);
        co_return;
    }
    auto background = co_await call.db([id](db::Session& s) { return find_background(s, id); });
    if (!background) {
        log()->warn("Commande audio_set_background : fond animé {} introuvable", raw.dump());
        co_return;
    }
    call.manager.audio_set_background(background->id, background->title, background->is_image, call.client_ts);
}

awaitable<void> cmd_load_playlist(CinemaCall& call) {
    if (co_await cinema_locked(call)) co_return;
    auto playlist = co_await find_record(call, "playlist_id", find_playlist);
    if (!playlist) {
        log()->warn("Commande load_playlist : playlist {} introuvable", call.params.member_or_null("playlist_id").dump());
        co_return;
    }
    call.manager.load_playlist(playlist->id, playlist->name, playlist->videos, call.client_ts);
    co_await log_activity(call, "playlist_started", playlist->name);
}

awaitable<void> cmd_stop(CinemaCall& call) {
    // Without a title the stop is still carried out, but no activity row is written.
    const auto title = loaded_title(call.manager.state());
    // The title is noted before the stop; the row is written after it, so that a database busy elsewhere
    // never holds the screens on what they were asked to stop.
    call.manager.stop(call.client_ts);
    if (title) co_await log_activity(call, "playback_stopped", *title);
}

awaitable<void> cmd_video_ended(CinemaCall& call) {
    // Read before the manager handles the end, so the row names the video that ended even if the
    // call changes the current one.
    const auto video = call.manager.state().current_video;
    call.manager.video_ended(call.client_ts);
    if (video) co_await log_activity(call, "video_ended", video->title);
}

ordered_json number_or_zero(const core::CommandParams& params, const char* name) {
    const double d = params.optional_number(name).value_or(0.0);
    // Negative zero compares equal to 0.0, so this test catches it and returns the positive one.
    return d == 0.0 ? 0.0 : d;  // no -0 in a broadcast
}

// A name a screen reports, relayed to every client: bounded like the library's names, so that one
// report cannot send a megabyte to every screen.
ordered_json reported_label(const core::CommandParams& params, const char* name) {
    // A value that is not text becomes null instead of raising an error, so the field is still
    // present in the report.
    const auto& value = params.member_or_null(name);
    return value.is_string() ? ordered_json(http::bounded_label(value.get_ref<const std::string&>())) : ordered_json();
}

// Relays a screen's own report to the connections without involving the playback manager. The time
// is the server's wall clock in seconds, so reports from screens with different clocks can be
// compared.
void cmd_cinema_report(CinemaCall& call) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ordered_json data;
    data["title"] = reported_label(call.params, "title");
    data["program"] = reported_label(call.params, "program");
    data["position_seconds"] = number_or_zero(call.params, "position_seconds");
    data["duration_seconds"] = number_or_zero(call.params, "duration_seconds");
    data["playing"] = call.params.truth("playing");
    data["reported_at"] = now;
    call.connections.broadcast(
        {{"event", "cinema_state"}, {"channel", core::channel_name(call.channel)}, {"data", data}});
}

void cmd_cinema_command(CinemaCall& call) {
    const auto& action = call.params.member_or_null("action");
    // The type test comes first, so an action of another JSON type is never compared as text and
    // is dumped for the log. Only these four names are broadcast; anything else ends here, without
    // a rejection.
    const bool known = action.is_string() && (action == "play" || action == "pause" || action == "seek" || action == "stop");
    if (!known) {
        log()->warn("cinema_command : action inconnue {}", action.is_string() ? action.get<std::string>() : action.dump());
        return;
    }
    // The position goes out with all four actions, not just "seek", and is 0 when absent.
    call.connections.broadcast({{"event", "cinema_command"},
                                {"channel", core::channel_name(call.channel)},
                                {"action", action},
                                {"position_seconds", number_or_zero(call.params, "position_seconds")}});
}

// Shared by the moves that take nothing but the time stamp: next, previous and track ended. The
// member pointer selects the move, and the logging wrapper finds out whether the track changed.
awaitable<void> cmd_track_move(CinemaCall& c, void (PlaybackManager::*move)(const ClientTs&)) {
    co_await with_track_log(c, [&] { (c.manager.*move)(c.client_ts); });
}

/// Commands that need the database: coroutines whose lookups and activity rows run on the worker pool.
const std::unordered_map<std::string_view, CinemaHandler>& database_commands() {
    // Entries are plain function pointers, so a lambda here must capture nothing. One that is no
    // coroutine itself, as for "audio_next_track", simply returns the awaitable of another.
    static const std::unordered_map<std::string_view, CinemaHandler> table{
        {"load", cmd_load},
        {"load_background", cmd_load_background},
        {"load_audio_course", cmd_load_audio_course},
        {"load_audio_playlist", cmd_load_audio_playlist},
        {"audio_set_background", cmd_audio_set_background},
        {"audio_next_track", [](CinemaCall& c) { return cmd_track_move(c, &PlaybackManager::audio_next_track); }},
        {"audio_previous_track",
         [](CinemaCall& c) { return cmd_track_move(c, &PlaybackManager::audio_previous_track); }},
        {"audio_jump_to_track",
         [](CinemaCall& c) -> awaitable<void> {
             // Converted before the move starts, so a bad value throws with the track unchanged;
             // an absent index means 0, the first track.
             const auto index = c.params.integer("index", 0);
             co_await with_track_log(c, [&] { c.manager.audio_jump_to_track(index, c.client_ts); });
         }},
        {"audio_track_ended", [](CinemaCall& c) { return cmd_track_move(c, &PlaybackManager::audio_track_ended); }},
        {"load_playlist", cmd_load_playlist},
        {"stop", cmd_stop},
        {"video_ended", cmd_video_ended},
    };
    return table;
}

/// Commands carried out on the loop alone.
const std::unordered_map<std::string_view, void (*)(CinemaCall&)>& state_commands() {
    // These handlers return void and cannot wait: each runs to its end before the loop serves
    // anything else. A command that needs a lookup or an activity row belongs in the other table.
    static const std::unordered_map<std::string_view, void (*)(CinemaCall&)> table{
        {"audio_restart_track", [](CinemaCall& c) { c.manager.audio_restart_track(c.client_ts); }},
        {"audio_set_chain_mode",
         [](CinemaCall& c) {
             // Absent means automatic; a mode that is not text, or no chain mode, changes nothing.
             const auto mode = c.params.contains("mode")
                                   ? AUDIO_CHAIN_MODE_NAMES.find(c.params.text("mode").value_or(""))
                                   : AudioChainMode::automatic;
             if (mode) c.manager.audio_set_chain_mode(*mode, c.client_ts);
         }},
        {"audio_set_chain_timer",
         [](CinemaCall& c) { c.manager.audio_set_chain_timer(c.params.number("seconds", 20), c.client_ts); }},
        {"audio_report_position",
         [](CinemaCall& c) {
             // Read before the kiosk test, so a value that cannot be converted throws even when
             // the report would be ignored.
             const double position = c.params.number("position_seconds", 0);
             if (!ignored_position(c)) c.manager.audio_report_position(position);
         }},
        {"play", [](CinemaCall& c) { c.manager.play(c.client_ts); }},
        {"pause", [](CinemaCall& c) { c.manager.pause(c.client_ts); }},
        {"seek", [](CinemaCall& c) { c.manager.seek(c.params.number("position_seconds", 0), c.client_ts); }},
        {"volume", [](CinemaCall& c) { c.manager.set_volume(c.params.number("volume", 100), c.client_ts); }},
        {"speed", [](CinemaCall& c) { c.manager.set_speed(c.params.number("speed", 1.0), c.client_ts); }},
        {"next_video", [](CinemaCall& c) { c.manager.next_video(c.client_ts); }},
        {"previous_video", [](CinemaCall& c) { c.manager.previous_video(c.client_ts); }},
        {"skip_waiting", [](CinemaCall& c) { c.manager.skip_waiting(c.client_ts); }},
        {"report_position",
         [](CinemaCall& c) {
             const double position = c.params.number("position_seconds", 0);
             if (!ignored_position(c)) c.manager.report_position(position);
         }},
        {"cinema_report", cmd_cinema_report},
        {"cinema_command", cmd_cinema_command},
    };
    return table;
}

}  // namespace

// Falls back to the sender's default when `channel` is absent, not text or an empty string. Other
// text is resolved by name, so a sender can address a channel that is not its own.
core::Channel CommandDispatch::target_channel(const CommandSender& sender, const ordered_json& params) {
    const auto& channel = core::CommandParams(params, core::CINEMA_PARAM_RULES).member_or_null("channel");
    if (!channel.is_string() || channel.get_ref<const std::string&>().empty()) return sender.default_channel;
    return core::channel_or_cable(channel.get_ref<const std::string&>());
}

awaitable<void> CommandDispatch::handle(const CommandSender& sender, const core::WorkerSession& db,
                                        const std::string& command, const ordered_json& params) {
    // A heartbeat is noted and ends here, before the time stamp or the channel is looked at.
    if (command == "pong") {
        connections_.note_pong(*sender.connection);
        co_return;
    }
    // Checked before a handler runs, since handlers pass the value on. A stamp that is too long
    // drops the whole command, not just the stamp, and the sender gets no rejection.
    if (params.contains("client_ts") && !acceptable_client_ts(params["client_ts"])) {
        warn_client(sender, "client_ts",
                    fmt::format("Commande WebSocket {} refusée : client_ts trop long", command.substr(0, 100)));
        co_return;
    }
    const ClientTs client_ts = params.contains("client_ts") ? ClientTs(params["client_ts"]) : ClientTs();
    const auto channel = target_channel(sender, params);
    if (channel == core::Channel::radio) {
        // Until a radio branch is set, radio commands are logged as unknown, because calling an
        // empty std::function would throw.
        if (radio_) {
            const auto refusal = co_await radio_(command, params, client_ts, db, sender.is_kiosk,
                                                 connections_.is_primary_kiosk(*sender.connection));
            if (refusal) send_rejection(sender, command, *refusal, channel);
        } else {
            warn_client(sender, "unknown", "Commande WebSocket inconnue reçue : " + command.substr(0, 100));
        }
        co_return;
    }
    // Built in this coroutine's frame, which lives until the awaited handler returns, so handlers
    // can use it on both sides of a co_await. The manager is that of the target channel, so no
    // handler has to choose one.
    CinemaCall call{command, core::CommandParams(params, core::CINEMA_PARAM_RULES), client_ts, db, sender, channel, states_.get(channel), connections_};
    if (const auto found = state_commands().find(command); found != state_commands().end()) {
        found->second(call);
    } else if (const auto waits = database_commands().find(command); waits != database_commands().end()) {
        // Awaited rather than spawned, so an exception from a lookup or an activity row reaches
        // the caller of handle.
        co_await waits->second(call);
    } else {
        warn_client(sender, "unknown", "Commande WebSocket inconnue reçue : " + command.substr(0, 100));
    }
}

}  // namespace zorvel::live
