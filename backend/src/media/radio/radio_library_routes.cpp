// Routes of /api/radio: the radio state, the track library with its uploads, edits, covers and
// deletions, and the artists, albums and tags derived from it.
#include "core/db/enums.hpp"
#include "core/config/library_paths.hpp"
#include "core/db/session.hpp"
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

db::Row require_track(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_tracks WHERE id = ?", {id});
    if (!row) throw http::HttpError(404, std::string(msg::TRACK_NOT_FOUND));
    return std::move(*row);
}

json track_answer(db::Session& session, std::int64_t id) {
    auto track = find_radio_track_json(session, id);
    if (!track) throw http::HttpError(404, std::string(msg::TRACK_NOT_FOUND));
    return std::move(*track);
}

std::optional<std::string> query_text(const Request& req, const char* name) {
    auto value = req.query.get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

Response list_tracks(const RadioRouteDeps& deps, Request& req) {
    std::string where = " WHERE 1 = 1";
    std::vector<db::Value> params;
    // The user's text only ever reaches SQL as a bound value; "%" and "_" inside it stay wildcards.
    if (const auto q = query_text(req, "q")) {
        const auto pattern = "%" + trim_white_space(*q) + "%";
        where += " AND (t.title LIKE ? OR t.artist LIKE ? OR t.album LIKE ?)";
        params.insert(params.end(), {pattern, pattern, pattern});
    }
    if (const auto artist = query_text(req, "artist")) {
        where += " AND (t.artist = ? OR t.album_artist = ?)";
        params.insert(params.end(), {*artist, *artist});
    }
    if (const auto album = query_text(req, "album")) {
        where += " AND t.album = ?";
        params.push_back(*album);
    }
    if (const auto genre = query_text(req, "genre")) {
        where += " AND t.genre = ?";
        params.push_back(*genre);
    }
    if (const auto tag = query_text(req, "tag")) {
        where += " AND t.id IN (SELECT tt.radio_track_id FROM radio_track_tags tt JOIN radio_tags g ON g.id = tt.tag_id "
                 "WHERE g.name = ?)";
        params.push_back(*tag);
    }
    db::Session session(deps.engine);
    std::map<std::int64_t, std::vector<std::string>> tags;
    for (const auto& row : session.query("SELECT tt.radio_track_id AS id, g.name FROM radio_track_tags tt "
                                         "JOIN radio_tags g ON g.id = tt.tag_id"))
        tags[row.get_int("id")].push_back(row.get_text("name"));
    http::JsonTextWriter body;
    body.begin_array();
    for (const auto& row : session.query(std::string("SELECT ") + kRadioTrackColumns + " FROM radio_tracks t" + where +
                                             " ORDER BY COALESCE(t.album_artist, t.artist), t.album, t.disc_number, "
                                             "t.track_number, t.title",
                                         std::move(params))) {
        const auto it = tags.find(row.get_int("id"));
        write_radio_track(body, row, it == tags.end() ? std::vector<std::string>{} : it->second);
    }
    body.end_array();
    return Response::json_text(200, body.take());
}

// Text fields: trimmed, null when nothing is left.
std::optional<std::string> trimmed_or_null(const json& value) {
    if (!value.is_string()) return std::nullopt;
    auto text = trim_white_space(value.get<std::string>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::int64_t tag_id_for(db::Session& session, const std::string& name) {
    if (const auto row = session.query_one("SELECT id FROM radio_tags WHERE name = ?", {name})) return row->get_int("id");
    return session.execute("INSERT INTO radio_tags (name) VALUES (?)", {name}).last_insert_id;
}

Response update_track(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("track_id");
    const auto& body = *req.json;
    db::Session session(deps.engine);
    require_track(session, id);
    for (const char* field : {"title", "artist", "album", "album_artist", "genre"}) {
        if (!body.contains(field)) continue;
        const auto value = trimmed_or_null(body[field]);
        if (std::string_view(field) == "title" && !value) throw http::HttpError(400, std::string(msg::TITLE_EMPTY));
        session.execute(fmt::format("UPDATE radio_tracks SET {} = ? WHERE id = ?", field), {db::nullable(value), id});
    }
    for (const char* field : {"track_number", "disc_number", "year"}) {
        if (!body.contains(field)) continue;
        const auto& v = body[field];
        session.execute(fmt::format("UPDATE radio_tracks SET {} = ? WHERE id = ?", field),
                        {v.is_null() ? db::Value() : db::Value(v.get<std::int64_t>()), id});
    }
    if (body.contains("tags") && body["tags"].is_array()) {
        std::vector<std::int64_t> tag_ids;
        for (const auto& entry : body["tags"]) {
            const auto name = trim_white_space(entry.get<std::string>());
            if (name.empty()) continue;
            const auto tag = tag_id_for(session, name);
            if (std::find(tag_ids.begin(), tag_ids.end(), tag) == tag_ids.end()) tag_ids.push_back(tag);
        }
        session.execute("DELETE FROM radio_track_tags WHERE radio_track_id = ?", {id});
        for (const auto tag : tag_ids)
            session.execute("INSERT INTO radio_track_tags (radio_track_id, tag_id) VALUES (?, ?)", {id, tag});
    }
    session.commit();
    return Response::json(track_answer(session, id));
}

Response upload_cover(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("track_id");
    db::Session session(deps.engine);
    const auto previous = require_track(session, id).get_opt_text("cover_path");
    const auto upload = take_upload(req, "Erreur lors de la réception de la pochette radio");
    fs::path cover;
    try {
        cover = save_cover_image(upload.path, deps.settings.radio_covers_dir, random_hex_id());
    } catch (const std::exception& e) {
        remove_if_present(upload.path);
        throw http::HttpError(400, msg::invalid_image(e.what()));
    }
    remove_if_present(upload.path);
    try {
        session.execute("UPDATE radio_tracks SET cover_path = ?, cover_source = ? WHERE id = ?",
                        {cover.string(), std::string(db::radio_cover_source::manual), id});
        session.commit();
    } catch (...) {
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

Response delete_track(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("track_id");
    db::Session session(deps.engine);
    const auto row = require_track(session, id);
    const auto what = fmt::format("morceau {}", id);
    // Both paths are checked before anything is removed: the row stays whole or goes whole.
    std::vector<fs::path> files{library_file_or_404(row.get_text("file_path"), deps.settings.radio_dir, what)};
    if (const auto cover = row.get_opt_text("cover_path"))
        files.push_back(library_file_or_404(*cover, deps.settings.radio_covers_dir, what));
    session.execute("DELETE FROM radio_playlist_items WHERE radio_track_id = ?", {id});
    session.execute("DELETE FROM radio_track_tags WHERE radio_track_id = ?", {id});
    session.execute("DELETE FROM radio_tracks WHERE id = ?", {id});
    session.commit();
    // The row goes first: a failed commit must not leave a track whose file is gone.
    for (const auto& file : files) {
        if (const auto error = remove_if_present(file); !error.empty())
            log()->error("Suppression de fichier radio impossible ({}) : {}", file.string(), error);
    }
    return Response::json({{"message", msg::TRACK_DELETED}});
}

Response list_artists(const RadioRouteDeps& deps) {
    db::Session session(deps.engine);
    json body = json::array();
    for (const auto& row : session.query(
             "SELECT COALESCE(album_artist, artist) AS name, COUNT(*) AS track_count, COUNT(DISTINCT album) AS "
             "album_count FROM radio_tracks WHERE COALESCE(album_artist, artist) IS NOT NULL "
             "GROUP BY COALESCE(album_artist, artist) ORDER BY name"))
        body.push_back({{"name", row.get_text("name")},
                        {"track_count", row.get_int("track_count")},
                        {"album_count", row.get_int("album_count")}});
    return Response::json(body);
}

Response list_albums(const RadioRouteDeps& deps) {
    struct Album {
        std::string album;
        std::optional<std::string> artist;
        std::int64_t count = 0;
        std::optional<std::int64_t> year, cover_track_id;
    };
    db::Session session(deps.engine);
    std::map<std::pair<std::optional<std::string>, std::string>, Album> groups;
    for (const auto& row : session.query("SELECT id, album, album_artist, artist, year, cover_path IS NOT NULL AS "
                                         "has_cover FROM radio_tracks WHERE album IS NOT NULL "
                                         "ORDER BY disc_number, track_number")) {
        auto artist = row.get_opt_text("album_artist");
        if (!artist || artist->empty()) artist = row.get_opt_text("artist");
        const auto album = row.get_text("album");
        auto [it, fresh] = groups.try_emplace({artist, album}, Album{album, artist, 0, row.get_opt_int("year"), {}});
        auto& entry = it->second;
        ++entry.count;
        if (!entry.cover_track_id && row.get_int("has_cover")) entry.cover_track_id = row.get_int("id");
        if (!entry.year) entry.year = row.get_opt_int("year");
    }
    // Case is folded once per album, not at every comparison of the sort.
    struct Sorted {
        std::string artist_key, album_key;
        const Album* album;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(groups.size());
    for (const auto& [key, album] : groups)
        sorted.push_back({fold_case(album.artist.value_or("")), fold_case(album.album), &album});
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
    for (const auto& row : session.query("SELECT g.id, g.name, COUNT(tt.radio_track_id) AS track_count FROM radio_tags g "
                                         "LEFT JOIN radio_track_tags tt ON tt.tag_id = g.id GROUP BY g.id ORDER BY g.name"))
        body.push_back(
            {{"id", row.get_int("id")}, {"name", row.get_text("name")}, {"track_count", row.get_int("track_count")}});
    return Response::json(body);
}

std::string tag_name(const Request& req) {
    auto name = trim_white_space((*req.json)["name"].get<std::string>());
    if (name.empty()) throw http::HttpError(400, std::string(msg::TAG_NAME_REQUIRED));
    return name;
}

void refuse_taken_name(db::Session& session, const std::string& name, std::int64_t except_id) {
    if (session.query_one("SELECT id FROM radio_tags WHERE name = ? AND id != ?", {name, except_id}))
        throw http::HttpError(409, std::string(msg::TAG_EXISTS));
}

void require_tag(db::Session& session, std::int64_t id) {
    if (!session.query_one("SELECT id FROM radio_tags WHERE id = ?", {id}))
        throw http::HttpError(404, std::string(msg::TAG_NOT_FOUND));
}

}  // namespace

void add_radio_library_routes(http::RouteGroup& group, const RadioRouteDeps& deps) {
    using http::Field;
    using http::FieldType;
    const http::BodySchema update_schema{{http::label_field("title"), http::label_field("artist"),
                                          http::label_field("album"), http::label_field("album_artist"),
                                          http::label_field("genre"), Field{"track_number", FieldType::integer},
                                          Field{"disc_number", FieldType::integer}, Field{"year", FieldType::integer},
                                          http::label_field("tags", FieldType::string_list)}};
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
    group.post("/api/radio/tracks/upload", [deps](Request& r) {
        auto spooled = spool_file_parts(deps, r, "files", "Erreur lors de la réception de l'upload radio");
        const auto first = spooled.sources.front().name;
        auto sources = spooled.sources;
        const auto job = queue_radio_import(
            deps, "radio", first, first, "Import radio",
            [sources](const ImportContext& ctx, const std::string& job_id) {
                return import_radio_tracks_from_files(ctx, sources, db::import_source::upload, job_id);
            },
            spooled.dir);
        return Response::json(202, {{"job_id", job}});
    }, {.body = http::BodyKind::multipart});
    group.post("/api/radio/tracks/upload-zip", [deps](Request& r) {
        const auto upload = take_upload(r, "Erreur lors de la réception de l'archive radio");
        const auto job = queue_radio_import(
            deps, "radio", upload.filename.empty() ? "archive.zip" : upload.filename,
            upload.filename.empty() ? std::nullopt : std::optional(upload.filename), "Import radio ZIP",
            [archive = upload.path](const ImportContext& ctx, const std::string& job_id) {
                return import_radio_tracks_from_zip(ctx, archive, job_id);
            },
            upload.path);
        return Response::json(202, {{"job_id", job}});
    }, {.body = http::BodyKind::multipart});
    group.put("/api/radio/tracks/{track_id:int}", [deps](Request& r) { return update_track(deps, r); },
              {.body = http::BodyKind::json, .schema = update_schema});
    group.post("/api/radio/tracks/{track_id:int}/cover", [deps](Request& r) { return upload_cover(deps, r); },
               {.executor = deps.image_lane, .body = http::BodyKind::multipart});
    group.del("/api/radio/tracks/{track_id:int}", [deps](Request& r) { return delete_track(deps, r); });
    group.get("/api/radio/artists", [deps](Request&) { return list_artists(deps); });
    group.get("/api/radio/albums", [deps](Request&) { return list_albums(deps); });
    group.get("/api/radio/tags", [deps](Request&) { return list_tags(deps); });
    group.post("/api/radio/tags", [deps](Request& r) {
        const auto name = tag_name(r);
        db::Session session(deps.engine);
        refuse_taken_name(session, name, 0);
        const auto id = session.execute("INSERT INTO radio_tags (name) VALUES (?)", {name}).last_insert_id;
        session.commit();
        return Response::json({{"id", id}, {"name", name}});
    }, {.body = http::BodyKind::json, .schema = tag_schema});
    group.put("/api/radio/tags/{tag_id:int}", [deps](Request& r) {
        const auto id = r.path_int("tag_id");
        db::Session session(deps.engine);
        require_tag(session, id);
        const auto name = tag_name(r);
        refuse_taken_name(session, name, id);
        session.execute("UPDATE radio_tags SET name = ? WHERE id = ?", {name, id});
        session.commit();
        return Response::json({{"id", id}, {"name", name}});
    }, {.body = http::BodyKind::json, .schema = tag_schema});
    group.del("/api/radio/tags/{tag_id:int}", [deps](Request& r) {
        const auto id = r.path_int("tag_id");
        db::Session session(deps.engine);
        require_tag(session, id);
        session.execute("DELETE FROM radio_track_tags WHERE tag_id = ?", {id});
        session.execute("DELETE FROM radio_tags WHERE id = ?", {id});
        session.commit();
        return Response::json({{"message", msg::TAG_DELETED}});
    });
}

}  // namespace zorvel::media
