/*
 * Registers one GET route per entry of a table and serves them all through one function. For a
 * request, the entry's lookup turns the id in the path into a stored file path, that path is
 * checked against the library folder the entry names, and the range responder builds the answer. A
 * new kind of streamed record therefore needs only a new table entry.
 */
#include "core/streaming/stream_routes.hpp"

#include "core/config/library_paths.hpp"
#include "core/db/session.hpp"
#include "core/store/announcement_store.hpp"
#include "core/store/audio_course_store.hpp"
#include "core/store/background_store.hpp"
#include "core/store/radio_track_store.hpp"
#include "core/store/video_store.hpp"
#include "core/streaming/media_stream.hpp"
#include "core/streaming/not_found_messages.hpp"

#include <fmt/format.h>

#include <functional>
#include <string>

namespace zorvel::core {
namespace {

// One streamed kind of record: where its file path is stored and how its answers read.
struct StreamSource {
    const char* path;
    // Must match the placeholder name inside `path`, since the id is read back from the request by
    // this name.
    const char* param;
    /// The stored file of the record with that id; none when there is no record or it names no file.
    std::optional<std::string> (*stored_file)(db::Session&, std::int64_t);
    // A pointer to member, so the folder is read from the settings at request time rather than
    // copied when the table is built.
    std::string config::Settings::*folder;  // where the file must lie
    std::string_view not_found;
    std::function<std::string(const std::filesystem::path&)> content_type;
};

std::string fixed(std::string_view type) { return std::string(type); }

// The route handlers keep references to these entries, which works because the array has static
// storage.
const StreamSource SOURCES[] = {
    {"/api/videos/{video_id:int}/stream", "video_id", &store::video_file_path,
     &config::Settings::media_dir, messages::VIDEO_NOT_FOUND, [](const auto&) { return fixed("video/mp4"); }},
    {"/api/backgrounds/{background_id:int}/stream", "background_id",
     &store::background_file_path, &config::Settings::backgrounds_dir, messages::BACKGROUND_NOT_FOUND,
     [](const auto& f) { return fixed(background_content_type(f)); }},
    {"/api/audio/tracks/{track_id:int}/stream", "track_id", &store::audio_track_file_path,
     &config::Settings::audio_dir, messages::AUDIO_TRACK_NOT_FOUND, [](const auto&) { return fixed("audio/mpeg"); }},
    {"/api/radio/tracks/{track_id:int}/stream", "track_id", &store::radio_track_file_path,
     &config::Settings::radio_dir, messages::RADIO_TRACK_NOT_FOUND, [](const auto& f) { return fixed(content_type_for(f)); }},
    {"/api/radio/tracks/{track_id:int}/cover", "track_id", &store::radio_track_cover_path,
     &config::Settings::radio_covers_dir, messages::COVER_NOT_FOUND, [](const auto&) { return fixed("image/jpeg"); }},
    {"/api/radio/announcements/{announcement_id:int}/stream", "announcement_id",
     &store::announcement_file_path, &config::Settings::radio_announcements_dir,
     messages::ANNOUNCEMENT_NOT_FOUND,
     [](const auto& f) { return fixed(content_type_for(f)); }},
};

http::Response stream_record(const StreamSource& source, const config::Settings& settings,
                             const std::shared_ptr<db::Engine>& engine, http::Request& req) {
    std::optional<std::string> file;
    {
        // The session lives only in this block and is gone before the file response is built, so a
        // stream does not hold it.
        db::Session session(engine);
        file = source.stored_file(session, req.path_int(source.param));
    }
    if (!file) return http::Response::error(404, source.not_found);
    // A row naming a file elsewhere on the machine gets the answer of a file that is not there.
    const auto path = config::library_file(*file, settings.*source.folder,
                                           fmt::format("{} {}", source.param, req.path_int(source.param)));
    if (!path) return http::Response::error(404, messages::FILE_MISSING);
    // A missing range header becomes an empty string, which the responder takes as a request for
    // the whole file. The content type comes from the checked path, not the stored text.
    return range_stream_response(*path, req.header("range").value_or(""), source.content_type(*path));
}

}  // namespace

void add_stream_routes(http::RouteGroup& group, const config::Settings& settings, std::shared_ptr<db::Engine> engine) {
    for (const auto& source : SOURCES) {
        // The engine pointer is copied, so each handler shares its ownership and keeps the engine
        // alive.
        group.get(source.path, [&source, &settings, engine](http::Request& req) {
            return stream_record(source, settings, engine, req);
        });
    }
}

}  // namespace zorvel::core
