/*
 * Says which audience each HTTP route and each playback command requires; whether a given caller
 * belongs to it is decided elsewhere. One table serves two uses: it is indexed by method and
 * pattern for lookups, and it is compared with the router's routes in both directions, so that a
 * route without a right or a right without a route raises an error. Commands have no such check: a
 * short list names those a screen may send, and any other name asks for a coach.
 */
#include "access/access_policy.hpp"

#include <fmt/format.h>

#include <array>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace zorvel::access {

namespace {

using A = Audience;

// Screens read what they play (the library they list, its streams, the state, the look); coaches
// also read the schedule and run classes, which takes making and editing playlists but never
// deleting; the manager does the rest. What cannot be undone also takes the password again.
const std::vector<RouteAccess> TABLE = {
    // videos
    {"POST", "/api/videos/upload", A::manager},
    {"GET", "/api/videos", A::screen},
    {"GET", "/api/videos/programs", A::screen},
    {"GET", "/api/videos/{video_id:int}", A::screen},
    {"PUT", "/api/videos/{video_id:int}", A::manager},
    {"DELETE", "/api/videos/{video_id:int}", A::manager},
    {"POST", "/api/videos/{video_id:int}/normalize", A::manager},
    // playback
    {"GET", "/api/playback/state", A::screen},
    {"GET", "/api/playback/interrupted", A::coach},
    {"POST", "/api/playback/interrupted/resume", A::coach},
    {"DELETE", "/api/playback/interrupted", A::coach},
    // playlists
    {"GET", "/api/playlists", A::screen},
    {"GET", "/api/playlists/{playlist_id:int}", A::screen},
    {"POST", "/api/playlists", A::coach},
    {"PUT", "/api/playlists/{playlist_id:int}", A::coach},
    {"DELETE", "/api/playlists/{playlist_id:int}", A::manager},
    {"POST", "/api/playlists/{playlist_id:int}/duplicate", A::coach},
    // schedule
    {"GET", "/api/schedule", A::coach},
    {"GET", "/api/schedule/occurrences", A::screen},  // the kiosk reads its next class there
    {"GET", "/api/schedule/next", A::screen},
    {"GET", "/api/schedule/{schedule_id:int}", A::coach},
    {"POST", "/api/schedule", A::manager},
    {"PUT", "/api/schedule/{schedule_id:int}", A::manager},
    {"DELETE", "/api/schedule/{schedule_id:int}", A::manager},
    {"POST", "/api/schedule/{schedule_id:int}/overrides", A::manager},
    {"DELETE", "/api/schedule/{schedule_id:int}/overrides/{override_id:int}", A::manager},
    // backgrounds
    {"POST", "/api/backgrounds/upload", A::manager},
    {"GET", "/api/backgrounds", A::screen},
    {"GET", "/api/backgrounds/{background_id:int}", A::screen},
    {"PUT", "/api/backgrounds/{background_id:int}", A::manager},
    {"DELETE", "/api/backgrounds/{background_id:int}", A::manager},
    // audio courses
    {"GET", "/api/audio", A::screen},
    {"GET", "/api/audio/tracks", A::screen},
    {"GET", "/api/audio/{course_id:int}", A::screen},
    {"POST", "/api/audio/upload", A::manager},
    {"POST", "/api/audio/upload-zip", A::manager},
    {"PUT", "/api/audio/{course_id:int}", A::manager},
    {"PUT", "/api/audio/{course_id:int}/tracks/reorder", A::manager},
    {"DELETE", "/api/audio/{course_id:int}", A::manager},
    // audio playlists
    {"GET", "/api/audio-playlists", A::screen},
    {"GET", "/api/audio-playlists/{playlist_id:int}", A::screen},
    {"POST", "/api/audio-playlists", A::coach},
    {"PUT", "/api/audio-playlists/{playlist_id:int}", A::coach},
    {"DELETE", "/api/audio-playlists/{playlist_id:int}", A::manager},
    {"POST", "/api/audio-playlists/{playlist_id:int}/duplicate", A::coach},
    // radio library
    {"GET", "/api/radio/state", A::screen},
    {"GET", "/api/radio/tracks", A::screen},
    {"GET", "/api/radio/tracks/{track_id:int}", A::screen},
    {"POST", "/api/radio/tracks/upload", A::manager},
    {"POST", "/api/radio/tracks/upload-zip", A::manager},
    {"PUT", "/api/radio/tracks/{track_id:int}", A::manager},
    {"POST", "/api/radio/tracks/{track_id:int}/cover", A::manager},
    {"DELETE", "/api/radio/tracks/{track_id:int}", A::manager},
    {"GET", "/api/radio/artists", A::screen},
    {"GET", "/api/radio/albums", A::screen},
    {"GET", "/api/radio/tags", A::screen},
    {"POST", "/api/radio/tags", A::manager},
    {"PUT", "/api/radio/tags/{tag_id:int}", A::manager},
    {"DELETE", "/api/radio/tags/{tag_id:int}", A::manager},
    // radio playlists
    {"GET", "/api/radio/playlists", A::screen},
    {"GET", "/api/radio/playlists/{playlist_id:int}", A::screen},
    {"POST", "/api/radio/playlists", A::coach},
    {"PUT", "/api/radio/playlists/{playlist_id:int}", A::coach},
    {"POST", "/api/radio/playlists/{playlist_id:int}/tracks", A::coach},
    {"PUT", "/api/radio/playlists/{playlist_id:int}/default", A::manager},
    {"DELETE", "/api/radio/playlists/{playlist_id:int}/default", A::manager},
    {"DELETE", "/api/radio/playlists/{playlist_id:int}", A::manager},
    // radio announcements
    {"GET", "/api/radio/announcements", A::screen},
    {"POST", "/api/radio/announcements/upload", A::manager},
    {"POST", "/api/radio/announcements/upload-batch", A::manager},
    {"POST", "/api/radio/announcements/play-now", A::coach},
    {"PUT", "/api/radio/announcements/{announcement_id:int}", A::manager},
    {"DELETE", "/api/radio/announcements/{announcement_id:int}", A::manager},
    {"GET", "/api/radio/announcement-rules", A::coach},
    {"POST", "/api/radio/announcement-rules", A::manager},
    {"PUT", "/api/radio/announcement-rules/{rule_id:int}", A::manager},
    {"DELETE", "/api/radio/announcement-rules/{rule_id:int}", A::manager},
    // settings and system
    {"GET", "/api/settings", A::screen},
    {"PUT", "/api/settings", A::manager},
    {"GET", "/api/settings/storage", A::manager},
    {"GET", "/api/settings/system", A::manager},
    {"POST", "/api/settings/logo", A::manager},
    {"DELETE", "/api/settings/logo", A::manager},
    {"GET", "/api/settings/display-output", A::screen},
    {"PUT", "/api/settings/display-output", A::manager},
    {"GET", "/api/settings/backup/export", A::manager},
    {"POST", "/api/settings/backup/restore", A::manager_confirmed},
    {"POST", "/api/settings/system/reset", A::manager_confirmed},
    {"POST", "/api/settings/system/reset-data", A::manager_confirmed},
    {"POST", "/api/settings/system/uninstall", A::manager_confirmed},
    // logs, imports, updates
    {"GET", "/api/logs/activity", A::manager},
    {"GET", "/api/logs/activity/event-types", A::manager},
    {"GET", "/api/logs/technical", A::manager},
    {"GET", "/api/logs/technical/download", A::manager},
    {"DELETE", "/api/logs/activity", A::manager},
    {"DELETE", "/api/logs/technical", A::manager},
    {"GET", "/api/import-jobs", A::manager},
    {"GET", "/api/updates/check", A::manager},
    {"POST", "/api/updates/apply", A::manager_confirmed},
    // access
    {"GET", "/api/access", A::anyone},
    {"POST", "/api/access/enable", A::anyone},
    {"POST", "/api/access/disable", A::manager},
    {"POST", "/api/access/login", A::anyone},
    {"POST", "/api/access/logout", A::anyone},
    {"POST", "/api/access/confirm", A::manager},
    {"PUT", "/api/access/password", A::manager},
    {"POST", "/api/access/pairing-codes", A::manager},
    {"POST", "/api/access/pair", A::anyone},
    {"GET", "/api/access/devices", A::manager},
    {"DELETE", "/api/access/devices/{device_id:int}", A::manager},
    {"POST", "/api/access/unlock", A::machine},
    // health, time and the media streams
    {"GET", "/api/health", A::anyone},
    {"GET", "/api/time", A::anyone},
    {"GET", "/api/videos/{video_id:int}/stream", A::screen},
    {"GET", "/api/backgrounds/{background_id:int}/stream", A::screen},
    {"GET", "/api/audio/tracks/{track_id:int}/stream", A::screen},
    {"GET", "/api/radio/tracks/{track_id:int}/stream", A::screen},
    {"GET", "/api/radio/tracks/{track_id:int}/cover", A::screen},
    {"GET", "/api/radio/announcements/{announcement_id:int}/stream", A::screen},
};

// Joins the two with a single space, as in "GET /api/videos/{video_id:int}". The pattern counts as
// plain text, parameter name and type included, so the table has to spell it exactly as the route
// does: "{id:int}" in place of "{video_id:int}" would make another key.
std::string key(std::string_view method, std::string_view pattern) {
    std::string k(method);
    k += ' ';
    k += pattern;
    return k;
}

// The map is built on the first call and never changed afterwards. C++ guarantees that a local
// static is initialised once even when threads race to it, so concurrent lookups need no lock.
// TABLE has to be constructed by then, which rules out calls from the static initialisers of other
// source files.
const std::unordered_map<std::string, Audience>& index() {
    static const auto built = [] {
        std::unordered_map<std::string, Audience> map;
        // emplace leaves an existing key alone, so if a route were listed twice, the upper entry
        // would decide its audience.
        for (const auto& entry : TABLE) map.emplace(key(entry.method, entry.pattern), entry.audience);
        return map;
    }();
    return built;
}

// What the screen pages send: who they are, where they are, and what ended.
constexpr std::array<std::string_view, 9> SCREEN_COMMANDS = {
    "identify",           "pong",         "report_position",    "audio_report_position", "video_ended",
    "audio_track_ended",  "cinema_report", "radio_track_ended", "announcement_ended",
};

}  // namespace

// A reference to the table itself, in the order written above, valid until the program's statics
// are destroyed.
const std::vector<RouteAccess>& route_table() { return TABLE; }

// Expects the pattern of a matched route, not the path of a request: "/api/videos/{video_id:int}"
// is found, "/api/videos/12" is not. An undeclared pair gives nothing rather than a default, which
// leaves the choice to the caller; the gate falls back to Audience::manager.
std::optional<Audience> route_audience(std::string_view method, std::string_view pattern) {
    const auto& map = index();
    const auto it = map.find(key(method, pattern));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Compares the table with the router in both directions and throws std::logic_error naming every
// difference at once. Call it when all routes are registered: one added later goes unchecked, and
// one still to come is reported as absent.
void check_route_table(const http::Router& router) {
    std::string missing;
    std::unordered_map<std::string, bool> answered;
    // Each declared right starts as unanswered; a flag still false after the walk over the router
    // belongs to a route that does not exist.
    for (const auto& entry : TABLE) answered.emplace(key(entry.method, entry.pattern), false);
    for (const auto* route : router.routes()) {
        const auto k = key(route->method, route->pattern);
        const auto it = answered.find(k);
        if (it == answered.end()) {
            // Collected rather than thrown at once, so that a single start shows every route still
            // to be declared.
            missing += "\n  " + k;
        } else {
            // Setting the flag again changes nothing, so two registered routes with the same key
            // both count as declared.
            it->second = true;
        }
    }
    std::string unknown;
    // Walks TABLE instead of the map, whose order is unspecified, so the message follows the order
    // of the table. at() cannot throw here, since its keys came from the same entries.
    for (const auto& entry : TABLE) {
        const auto k = key(entry.method, entry.pattern);
        if (!answered.at(k)) unknown += "\n  " + k;
    }
    if (missing.empty() && unknown.empty()) return;
    std::string text = "Table des droits d'accès incomplète.";
    // Each part appears only when it has something to list. If the sole difference is a declared
    // "GET /api/time" that the router lacks, the text is the opening sentence, then the second
    // heading with that key on an indented line of its own.
    if (!missing.empty()) text += " Routes sans droit déclaré :" + missing;
    if (!unknown.empty()) text += " Droits déclarés pour des routes absentes :" + unknown;
    throw std::logic_error(text);
}

// Names must match exactly, case included: "pong" gives screen, while "Pong" or an empty name
// gives coach. Unknown names are not reported here, they simply take the coach's audience. A new
// message sent by the screen pages therefore has to be added to SCREEN_COMMANDS, along with the
// array's size, or it will be treated as a coach's command.
Audience command_audience(std::string_view command) {
    for (const auto name : SCREEN_COMMANDS) {
        if (name == command) return Audience::screen;
    }
    return Audience::coach;
}

}  // namespace zorvel::access
