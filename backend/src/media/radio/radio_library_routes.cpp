// Routes of /api/radio: the radio state, the track library with its uploads, edits, covers and
// deletions, and the artists, albums and tags derived from it.
#include "core/db/enums.hpp"
#include "core/config/library_paths.hpp"
#include "core/db/session.hpp"
#include "core/store/radio_track_store.hpp"
#include "media/audio/track_names.hpp"
#include "media/library_files.hpp"
#include "media/radio/radio_cover.hpp"
#include "media/radio/radio_importer.hpp"
#include "media/radio/radio_messages.hpp"
#include "media/radio/radio_routes.hpp"
#include "media/radio/radio_track_json.hpp"
#include "media/radio/radio_uploads.hpp"
#include "media/random_id.hpp"
#include "media/upload_spool.hpp"
#include "media/utf8_text.hpp"
#include "platform/images/image_tool.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>
#include <map>
#include <tuple>

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = radio_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.radio"); }

// Answers 404 by exception, so handlers can call it first and go on with a row that was there.
store::RadioTrack require_track(db::Session& session, std::int64_t id) {
    auto track = store::find_radio_track(session, id);
    if (!track) throw http::HttpError(404, std::string(msg::TRACK_NOT_FOUND));
    return *std::move(track);
}

// Reads the track afresh, so handlers that call it after their commit answer with the stored
// values. A track deleted in between gives 404.
json track_answer(db::Session& session, std::int64_t id) {
    auto track = find_radio_track_json(session, id);
    if (!track) throw http::HttpError(404, std::string(msg::TRACK_NOT_FOUND));
    return std::move(*track);
}

// An empty parameter counts as absent: "?artist=" does not filter for tracks with an empty artist.
std::optional<std::string> query_text(const Request& req, const char* name) {
    auto value = req.query.get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

Response list_tracks(const RadioRouteDeps& deps, Request& req) {
    store::RadioTrackFilter filter;
    // Only the search text is trimmed; the other filters are passed on exactly as sent.
    if (const auto q = query_text(req, "q")) filter.text = trim_white_space(*q);
    filter.artist = query_text(req, "artist");
    filter.album = query_text(req, "album");
    filter.genre = query_text(req, "genre");
    filter.tag = query_text(req, "tag");
    db::Session session(deps.engine);
    // Loaded once for all tracks and looked up by id below, instead of one query per track.
    const auto tags = store::radio_track_tag_names(session);
    http::JsonTextWriter body;
    body.begin_array();
    for (const auto& track : store::list_radio_tracks(session, filter)) {
        const auto it = tags.find(track.id);
        // A track with no entry in the map is written with an empty list of tags.
        write_radio_track(body, track, it == tags.end() ? std::vector<std::string>{} : it->second);
    }
    body.end_array();
    return Response::json_text(200, body.take());
}

// Text fields: trimmed, null when nothing is left.
std::optional<std::string> trimmed_or_null(const json& value) {
    // "  Jazz " becomes "Jazz", while "   ", JSON null and values that are not strings all become
    // null.
    if (!value.is_string()) return std::nullopt;
    auto text = trim_white_space(value.get<std::string>());
    if (text.empty()) return std::nullopt;
    return text;
}

// A partial update: a field absent from the body keeps its value, and one sent as null is cleared,
// except the title and the tags. Everything is written in one session and committed once at the
// end, so an exception on the way commits nothing.
Response update_track(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("track_id");
    // Dereferenced without a check because the route is registered with a JSON body and a schema.
    const auto& body = *req.json;
    db::Session session(deps.engine);
    require_track(session, id);
    using Text = store::RadioTrackText;
    for (const auto& [field, column] : {std::pair{"title", Text::title}, std::pair{"artist", Text::artist},
                                        std::pair{"album", Text::album}, std::pair{"album_artist", Text::album_artist},
                                        std::pair{"genre", Text::genre}}) {
        // Absent and null differ: {"artist": null} clears the artist, {} leaves it as it is.
        if (!body.contains(field)) continue;
        const auto value = trimmed_or_null(body[field]);
        // The title is the one text that cannot be cleared: null or blanks give 400. It comes
        // first in the list, so no other field has been set by then.
        if (column == Text::title && !value) throw http::HttpError(400, std::string(msg::TITLE_EMPTY));
        store::set_radio_track_text(session, id, column, value);
    }
    using Number = store::RadioTrackNumber;
    for (const auto& [field, column] : {std::pair{"track_number", Number::track_number},
                                        std::pair{"disc_number", Number::disc_number}, std::pair{"year", Number::year}}) {
        if (!body.contains(field)) continue;
        const auto& v = body[field];
        // The schema has already limited these fields to integers, so `get` meets either null or a
        // number.
        store::set_radio_track_number(session, id, column,
                                      v.is_null() ? std::nullopt : std::optional(v.get<std::int64_t>()));
    }
    // Null or a missing field leaves the tags alone; an empty list gets through and replaces them
    // with none.
    if (body.contains("tags") && body["tags"].is_array()) {
        std::vector<std::int64_t> tag_ids;
        for (const auto& entry : body["tags"]) {
            const auto name = trim_white_space(entry.get<std::string>());
            // Blank entries are dropped rather than refused, so ["Jazz", " "] sets one tag.
            if (name.empty()) continue;
            const auto tag = store::radio_tag_for_name(session, name);
            // Keeps each tag id once, in the order of first appearance: ["Jazz", " Jazz "] trims
            // to the same name twice and gives one link.
            if (std::find(tag_ids.begin(), tag_ids.end(), tag) == tag_ids.end()) tag_ids.push_back(tag);
        }
        store::replace_radio_track_tags(session, id, tag_ids);
    }
    session.commit();
    return Response::json(track_answer(session, id));
}

Response upload_cover(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("track_id");
    db::Session session(deps.engine);
    // Read before the row is overwritten; it is the only record of the file to remove later. An
    // unknown track is refused before the upload is taken.
    const auto previous = require_track(session, id).cover_path;
    const auto upload = take_upload(req, "Erreur lors de la réception de la pochette radio");
    fs::path cover;
    try {
        // A new random id gives the cover its own name, so the old file is intact should the
        // database update fail.
        cover = save_cover_image(upload.path, deps.settings.radio_covers_dir, random_hex_id());
    } catch (const std::exception& e) {
        remove_if_present(upload.path);
        // Whatever goes wrong while the cover is written, a folder that cannot be created
        // included, is answered as an invalid image with 400.
        throw http::HttpError(400, msg::invalid_image(e.what()));
    }
    // The uploaded file is no longer needed once the resized copy exists; the failure branch above
    // removes it as well.
    remove_if_present(upload.path);
    try {
        store::set_radio_track_cover(session, id, cover.string(), db::radio_cover_source::manual);
        session.commit();
    } catch (...) {
        // The row still names the previous cover, so the new file would belong to no track.
        remove_if_present(cover);
        throw;
    }
    // A previous cover stored outside the covers folder is only forgotten: the new one replaces the row's path.
    if (previous && fs::path(*previous) != cover) {
        if (const auto inside = config::library_file(*previous, deps.settings.radio_covers_dir, fmt::format("morceau {}", id)))
            remove_if_present(*inside);
    }
    return Response::json(track_answer(session, id));
}

// Checks, then deletes the row, then the files. A path that fails its check ends the request
// before the row is touched.
Response delete_track(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("track_id");
    db::Session session(deps.engine);
    const auto track = require_track(session, id);
    const auto what = fmt::format("morceau {}", id);
    // Both paths are checked before anything is removed: the row stays whole or goes whole.
    std::vector<fs::path> files{library_file_or_404(track.file_path, deps.settings.radio_dir, what)};
    // A track without a cover has only its audio file to remove.
    if (track.cover_path) files.push_back(library_file_or_404(*track.cover_path, deps.settings.radio_covers_dir, what));
    store::delete_radio_track(session, id);
    session.commit();
    // The row goes first: a failed commit must not leave a track whose file is gone.
    for (const auto& file : files) {
        // An empty text means success. A failure is only logged: the row is already gone, so the
        // request still succeeds and the file stays behind on disk.
        if (const auto error = remove_if_present(file); !error.empty())
            log()->error("Suppression de fichier radio impossible ({}) : {}", file.string(), error);
    }
    return Response::json({{"message", msg::TRACK_DELETED}});
}

Response list_artists(const RadioRouteDeps& deps) {
    db::Session session(deps.engine);
    json body = json::array();
    for (const auto& artist : store::list_radio_artists(session))
        body.push_back(
            {{"name", artist.name}, {"track_count", artist.track_count}, {"album_count", artist.album_count}});
    return Response::json(body);
}

// Albums have no table of their own here: they are grouped from the tracks, then sorted by artist
// and title without regard to case.
Response list_albums(const RadioRouteDeps& deps) {
    struct Album {
        std::string album;
        std::optional<std::string> artist;
        std::int64_t count = 0;
        // Each takes the first value found among the album's tracks and stays null when none has
        // one.
        std::optional<std::int64_t> year, cover_track_id;
    };
    db::Session session(deps.engine);
    // A map keeps its elements in place, which lets the sorted list below point into it. The key
    // uses the exact spelling, so "Abba" and "ABBA" form two groups.
    std::map<std::pair<std::optional<std::string>, std::string>, Album> groups;
    for (const auto& track : store::radio_album_tracks(session)) {
        auto artist = track.album_artist;
        // The track's artist stands in for a missing album artist. Two tracks of one album by
        // different artists therefore give two entries, unless both carry the same album artist.
        if (!artist || artist->empty()) artist = track.artist;
        // Does nothing when the group exists. A new one starts at 0 because the count is raised
        // just below for the first track too.
        auto [it, fresh] = groups.try_emplace({artist, track.album}, Album{track.album, artist, 0, track.year, {}});
        auto& entry = it->second;
        ++entry.count;
        if (!entry.cover_track_id && track.has_cover) entry.cover_track_id = track.id;
        // With years null, 1999 and 2001 in that order the album gets 1999; later years do not
        // replace it.
        if (!entry.year) entry.year = track.year;
    }
    // Case is folded once per album, not at every comparison of the sort.
    struct Sorted {
        // Keys used for comparing only; the answer shows the original spelling through `album`.
        std::string artist_key, album_key;
        // Points into `groups`, which must neither lose elements nor go away before the answer is
        // written.
        const Album* album;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(groups.size());
    for (const auto& [key, album] : groups)
        sorted.push_back({fold_case(album.artist.value_or("")), fold_case(album.album), &album});
    // Stable, so albums whose folded keys are equal keep the order of the map. One without an
    // artist has an empty key and comes first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        return std::tie(a.artist_key, a.album_key) < std::tie(b.artist_key, b.album_key);
    });
    http::JsonTextWriter body;
    body.begin_array();
    for (const auto& entry : sorted) {
        const Album& a = *entry.album;
        body.begin_object();
        body.key("album").string(a.album);
        body.key("album_artist").string_or_null(a.artist);
        body.key("track_count").number(a.count);
        body.key("year").number_or_null(a.year);
        body.key("cover_track_id").number_or_null(a.cover_track_id);
        body.end_object();
    }
    body.end_array();
    return Response::json_text(200, body.take());
}

Response list_tags(const RadioRouteDeps& deps) {
    db::Session session(deps.engine);
    json body = json::array();
    for (const auto& tag : store::list_radio_tags(session))
        body.push_back({{"id", tag.id}, {"name", tag.name}, {"track_count", tag.track_count}});
    return Response::json(body);
}

// The schema guarantees a string, but one of blanks only can still arrive, hence the check after
// trimming.
std::string tag_name(const Request& req) {
    auto name = trim_white_space((*req.json)["name"].get<std::string>());
    if (name.empty()) throw http::HttpError(400, std::string(msg::TAG_NAME_REQUIRED));
    return name;
}

// `except_id` is the tag being renamed, so that its own present name does not count as taken.
// Creation passes 0, having no tag to exempt.
void refuse_taken_name(db::Session& session, const std::string& name, std::int64_t except_id) {
    if (store::radio_tag_name_taken(session, name, except_id))
        throw http::HttpError(409, std::string(msg::TAG_EXISTS));
}

// Lets renaming and deleting answer 404 for an unknown id before they write anything.
void require_tag(db::Session& session, std::int64_t id) {
    if (!store::radio_tag_exists(session, id))
        throw http::HttpError(404, std::string(msg::TAG_NOT_FOUND));
}

}  // namespace

// Each handler holds its own copy of `deps`, because it runs long after this function has
// returned.
void add_radio_library_routes(http::RouteGroup& group, const RadioRouteDeps& deps) {
    using http::Field;
    using http::FieldType;
    const http::BodySchema update_schema{{http::label_field("title"), http::label_field("artist"),
                                          http::label_field("album"), http::label_field("album_artist"),
                                          http::label_field("genre"), Field{"track_number", FieldType::integer},
                                          Field{"disc_number", FieldType::integer}, Field{"year", FieldType::integer},
                                          http::label_field("tags", FieldType::string_list)}};
    // Required and not nullable, which is what lets `tag_name` read the string without checking
    // that it is there.
    const http::BodySchema tag_schema{
        {Field{.name = "name", .type = FieldType::string, .required = true, .nullable = false, .label = true}}};

    // Runs on the loop, which owns the radio state: the copy is consistent without any lock.
    group.get("/api/radio/state", [deps](Request&) { return Response::json(deps.radio_snapshot()); },
              {.run_on = http::RunOn::loop});
    group.get("/api/radio/tracks", [deps](Request& r) { return list_tracks(deps, r); });
    group.get("/api/radio/tracks/{track_id:int}", [deps](Request& r) {
        db::Session session(deps.engine);
        return Response::json(track_answer(session, r.path_int("track_id")));
    });
    // Answers 202 with a job id as soon as the files are received and the import is queued; the
    // caller learns the outcome from the job, not from this answer.
    group.post("/api/radio/tracks/upload", [deps](Request& r) {
        auto spooled = spool_file_parts(deps, r, "files", "Erreur lors de la réception de l'upload radio");
        const auto first = spooled.sources.front().name;
        // Copied into the job, which must not refer to variables of a request that is already
        // answered.
        auto sources = spooled.sources;
        const auto job = queue_radio_import(
            deps, "radio", first, first, "Import radio",
            [sources](const ImportContext& ctx, const std::string& job_id) {
                return first_id(import_radio_tracks_from_files(ctx, sources, db::import_source::upload, job_id));
            },
            spooled.dir);
        return Response::json(202, {{"job_id", job}});
    }, {.body = http::BodyKind::multipart});
    // Same scheme as the plain upload, with the archive's path handed to the job. An archive sent
    // without a name is called "archive.zip" in one argument and left null in the next.
    group.post("/api/radio/tracks/upload-zip", [deps](Request& r) {
        const auto upload = take_upload(r, "Erreur lors de la réception de l'archive radio");
        const auto job = queue_radio_import(
            deps, "radio", upload.filename.empty() ? "archive.zip" : upload.filename,
            upload.filename.empty() ? std::nullopt : std::optional(upload.filename), "Import radio ZIP",
            [archive = upload.path](const ImportContext& ctx, const std::string& job_id) {
                return first_id(import_radio_tracks_from_zip(ctx, archive, job_id));
            },
            upload.path);
        return Response::json(202, {{"job_id", job}});
    }, {.body = http::BodyKind::multipart});
    group.put("/api/radio/tracks/{track_id:int}", [deps](Request& r) { return update_track(deps, r); },
              {.body = http::BodyKind::json, .schema = update_schema});
    // Given its own executor since it decodes and resizes an image, which is heavier than the
    // other handlers' database work.
    group.post("/api/radio/tracks/{track_id:int}/cover", [deps](Request& r) { return upload_cover(deps, r); },
               {.executor = deps.image_lane, .body = http::BodyKind::multipart});
    group.del("/api/radio/tracks/{track_id:int}", [deps](Request& r) { return delete_track(deps, r); });
    group.get("/api/radio/artists", [deps](Request&) { return list_artists(deps); });
    group.get("/api/radio/albums", [deps](Request&) { return list_albums(deps); });
    group.get("/api/radio/tags", [deps](Request&) { return list_tags(deps); });
    group.post("/api/radio/tags", [deps](Request& r) {
        const auto name = tag_name(r);
        db::Session session(deps.engine);
        // Checked in the same session that inserts, and before the insert, so a taken name is
        // answered with 409.
        refuse_taken_name(session, name, 0);
        const auto id = store::insert_radio_tag(session, name);
        session.commit();
        return Response::json({{"id", id}, {"name", name}});
    }, {.body = http::BodyKind::json, .schema = tag_schema});
    group.put("/api/radio/tags/{tag_id:int}", [deps](Request& r) {
        const auto id = r.path_int("tag_id");
        db::Session session(deps.engine);
        // The tag comes first, then the name: an unknown id gives 404 even when the new name is
        // blank or taken.
        require_tag(session, id);
        const auto name = tag_name(r);
        // With its own id exempted, saving a tag under its unchanged name succeeds.
        refuse_taken_name(session, name, id);
        store::rename_radio_tag(session, id, name);
        session.commit();
        return Response::json({{"id", id}, {"name", name}});
    }, {.body = http::BodyKind::json, .schema = tag_schema});
    group.del("/api/radio/tags/{tag_id:int}", [deps](Request& r) {
        const auto id = r.path_int("tag_id");
        db::Session session(deps.engine);
        // Without this, deleting an unknown id would be answered like a real deletion.
        require_tag(session, id);
        store::delete_radio_tag(session, id);
        session.commit();
        return Response::json({{"message", msg::TAG_DELETED}});
    });
}

}  // namespace zorvel::media
