/*
 * Shows, resumes or dismisses the action that was put off on a cinema channel. Each request takes
 * its channel from the query, opens its own session and works on the newest stored row. A row has
 * one of two forms, told apart by its cause: a coach priority row names a video or playlist still
 * to be launched, and any other row names a video and the position to return to. Resuming reads
 * the database first, then drives the playback manager on the loop, and deletes the row last.
 */
#include "live/interrupted_playback.hpp"

#include "core/db/time_text.hpp"
#include "core/playback/channel.hpp"
#include "core/service/loop_hop.hpp"
#include "core/playback/json_values.hpp"
#include "live/library_records.hpp"
#include "live/live_messages.hpp"
#include "core/store/playback_state_store.hpp"

namespace zorvel::live {

namespace {

using http::ordered_json;
using http::Request;
using http::Response;

core::Channel channel_of(const Request& req) {
    return core::cinema_channel_or_cable(req.query.get("channel").value_or(""));
}

std::optional<store::PlaybackStateRow> newest_row(db::Session& session, core::Channel channel) {
    return store::newest_deferred_action(session, core::channel_name(channel));
}

// Commits at once, because the resume route may throw a 404 right after the call and the deletion
// has to be complete by then.
void delete_row(db::Session& session, std::int64_t id) {
    store::delete_playback_state(session, id);
    session.commit();
}

/// The title of a deferred target: the video's title or the playlist's name.
std::optional<std::string> target_title(db::Session& session, const std::string& type, std::int64_t id) {
    // Any type other than "video" is looked up as a playlist. The resume route makes the same
    // choice, and the two must agree for the title shown to be that of what gets launched.
    if (type == "video") {
        if (auto video = find_video(session, id)) return video->title;
        return std::nullopt;
    }
    if (auto playlist = find_playlist(session, id)) return playlist->name;
    return std::nullopt;
}

bool coach_form(const store::PlaybackStateRow& row) { return row.cause == store::CAUSE_COACH_PRIORITY; }

Response message(std::string_view text) { return Response::json(ordered_json{{"message", text}}); }

}  // namespace

ordered_json interrupted_state(db::Session& session, core::Channel channel) {
    const auto row = newest_row(session, channel);
    // Nothing to resume is a normal answer here, sent as JSON null, whereas the resume route turns
    // the same case into a 404.
    if (!row) return nullptr;
    ordered_json j;
    j["id"] = row->id;
    const bool coach = coach_form(*row);
    j["cause"] = core::or_null(row->cause);
    j["channel"] = core::or_null(row->channel);
    j["interrupted_at"] = db::iso_utc_z(row->interrupted_at);
    // Both branches write the same members in the same order, with null for those of the other
    // form, so a client can read every key without knowing the form.
    if (coach) {
        const auto type = row->target_type.value_or("");
        const auto id = row->target_id.value_or(0);
        j["video_id"] = nullptr;
        j["title"] = core::or_null(target_title(session, type, id));
        j["position_seconds"] = nullptr;
        j["target_type"] = core::or_null(row->target_type);
        j["target_id"] = core::or_null(row->target_id);
    } else {
        const auto video_id = row->video_id;
        const auto video = video_id ? find_video(session, *video_id) : std::nullopt;
        // The id is reported even if its video no longer exists; only the title is then null.
        j["video_id"] = core::or_null(video_id);
        j["title"] = video ? ordered_json(video->title) : ordered_json(nullptr);
        j["position_seconds"] = core::or_null(row->position_seconds);
        j["target_type"] = nullptr;
        j["target_id"] = nullptr;
    }
    return j;
}

// The handlers hold their own copies of engine, loop and managers, since they run after this
// function has returned.
void add_interrupted_playback_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine,
                                     boost::asio::any_io_executor loop, ChannelManager managers) {
    group.get("/api/playback/interrupted", [engine](Request& req) {
        db::Session session(engine);
        return Response::json(interrupted_state(session, channel_of(req)));
    });

    group.post(
        "/api/playback/interrupted/resume",
        [engine, loop, managers](Request& req) {
            const auto channel = channel_of(req);
            db::Session session(engine);
            const auto row = newest_row(session, channel);
            if (!row) throw http::HttpError(404, std::string(messages::NOTHING_TO_RESUME));
            const auto id = row->id;
            if (coach_form(*row)) {
                const auto target_id = row->target_id.value_or(0);
                if (row->target_type == "video") {
                    const auto video = find_video(session, target_id);
                    if (!video) {
                        // A row whose target is gone cannot be resumed later either. Without this
                        // deletion it would be found again by the next request and give the same
                        // 404.
                        delete_row(session, id);
                        throw http::HttpError(404, std::string(messages::SCHEDULED_VIDEO_GONE));
                    }
                    // The lambda refers to local variables, so this relies on call_on_loop
                    // returning only once it has run. The video was read beforehand, which keeps
                    // the query off the loop.
                    core::call_on_loop(loop, [&] { managers(channel).load(*video); });
                } else {
                    const auto playlist = find_playlist(session, target_id);
                    if (!playlist) {
                        delete_row(session, id);
                        throw http::HttpError(404, std::string(messages::SCHEDULED_PLAYLIST_GONE));
                    }
                    core::call_on_loop(loop, [&] {
                        managers(channel).load_playlist(playlist->id, playlist->name, playlist->videos);
                    });
                }
                // Deleted only after the launch: if call_on_loop throws, the row is still there
                // for another attempt.
                delete_row(session, id);
                return message(messages::SCHEDULE_RELAUNCHED);
            }
            const auto video_id = row->video_id;
            const auto video = video_id ? find_video(session, *video_id) : std::nullopt;
            // A row without a video_id is handled like one whose video was deleted: it is removed
            // and answered with a 404.
            if (!video) {
                delete_row(session, id);
                throw http::HttpError(404, std::string(messages::INTERRUPTED_VIDEO_GONE));
            }
            // The class was already under way: no launch animation, straight back to the position.
            core::call_on_loop(loop, [&] {
                auto& manager = managers(channel);
                manager.load(*video, {}, false);
                // The seek comes after the load so that it acts on the restored video. A row
                // without a position starts at 0.0.
                manager.seek(row->position_seconds.value_or(0.0));
            });
            delete_row(session, id);
            return message(messages::PLAYBACK_RESUMED);
        });

    group.del("/api/playback/interrupted", [engine](Request& req) {
        db::Session session(engine);
        // Dismissing when there is no row is not an error and gets the same answer, so the request
        // can be repeated.
        if (const auto row = newest_row(session, channel_of(req))) delete_row(session, row->id);
        return message(messages::INTERRUPTED_DISMISSED);
    });
}

}  // namespace zorvel::live
