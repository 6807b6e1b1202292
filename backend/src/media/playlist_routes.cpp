// Routes of /api/playlists: named, ordered sequences of class videos.
#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "media/library_json.hpp"
#include "media/library_messages.hpp"
#include "media/library_routes.hpp"

namespace zorvel::media {

namespace msg = library_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

struct ItemInput {
    std::int64_t video_id = 0;
    std::optional<std::int64_t> position;
};

struct PlaylistInput {
    std::string name;  // trimmed
    std::vector<ItemInput> items;
};

bool integral(const json& value, std::int64_t& out) {
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) {
            out = static_cast<std::int64_t>(d);
            return true;
        }
    }
    return false;
}

// The item list is checked here (422), member by member, before anything is read or written.
PlaylistInput parse_input(const json& body) {
    std::vector<http::ValidationIssue> issues;
    PlaylistInput input;
    const auto& name = body["name"].get_ref<const std::string&>();
    constexpr std::string_view blanks = " \t\r\n\f\v";
    if (const auto first = name.find_first_not_of(blanks); first != std::string::npos) {
        input.name = name.substr(first, name.find_last_not_of(blanks) - first + 1);
    }
    json items = body.contains("items") ? body["items"] : json::array();
    if (!items.is_array()) {
        issues.push_back({"list_type", {"body", "items"}, "Input should be a valid list", items});
        items = json::array();
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto index = std::to_string(i);
        if (!item.is_object()) {
            issues.push_back({"model_type", {"body", "items", index}, "Input should be a valid dictionary", item});
            continue;
        }
        ItemInput parsed;
        if (!item.contains("video_id") || item["video_id"].is_null()) {
            issues.push_back({"missing", {"body", "items", index, "video_id"}, "Field required", nullptr});
        } else if (item["video_id"].is_boolean() || !integral(item["video_id"], parsed.video_id)) {
            issues.push_back({"int_type", {"body", "items", index, "video_id"}, "Input should be a valid integer",
                              item["video_id"]});
        }
        if (item.contains("position") && !item["position"].is_null()) {
            std::int64_t position = 0;
            if (item["position"].is_boolean() || !integral(item["position"], position)) {
                issues.push_back({"int_type", {"body", "items", index, "position"}, "Input should be a valid integer",
                                  item["position"]});
            } else {
                parsed.position = position;
            }
        }
        input.items.push_back(parsed);
    }
    if (!issues.empty()) throw http::ValidationError(std::move(issues));
    return input;
}

void require_name(const PlaylistInput& input) {
    if (input.name.empty()) throw http::HttpError(400, std::string(msg::PLAYLIST_NAME_EMPTY));
}

// Inside the caller's open transaction: a missing video aborts it before anything is committed.
void insert_items(db::Session& session, std::int64_t playlist_id, const std::vector<ItemInput>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!session.query_one("SELECT id FROM videos WHERE id = ?", {item.video_id})) {
            throw http::HttpError(400, msg::video_missing_for_playlist(item.video_id));
        }
        session.execute("INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (?, ?, ?)",
                        {playlist_id, item.video_id, item.position.value_or(static_cast<std::int64_t>(i))});
    }
}

/// Stored UTC instants shown without a zone designator.
std::string created_at_text(const std::string& stored) {
    auto text = db::iso_utc(stored);
    if (text.ends_with("+00:00")) text.resize(text.size() - 6);
    return text;
}

db::Row find_playlist(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT id, name, created_at FROM playlists WHERE id = ?", {id});
    if (!row) throw http::HttpError(404, std::string(msg::PLAYLIST_NOT_FOUND));
    return *row;
}

json playlist_detail(db::Session& session, std::int64_t id) {
    const auto playlist = find_playlist(session, id);
    json items = json::array();
    double total = 0.0;
    for (const auto& row : session.query("SELECT playlist_items.id AS item_id, playlist_items.position, videos.* "
                                         "FROM playlist_items JOIN videos ON videos.id = playlist_items.video_id "
                                         "WHERE playlist_items.playlist_id = ? "
                                         "ORDER BY playlist_items.position, playlist_items.id",
                                         {id})) {
        total += row.get_opt_double("duration_seconds").value_or(0.0);
        items.push_back(
            {{"id", row.get_int("item_id")}, {"position", row.get_int("position")}, {"video", playlist_video_json(row)}});
    }
    return {{"id", playlist.get_int("id")},
            {"name", playlist.get_text("name")},
            {"created_at", created_at_text(playlist.get_text("created_at"))},
            {"items", std::move(items)},
            {"total_duration_seconds", total}};
}

json list_playlists(db::Session& session) {
    json body = json::array();
    for (const auto& row : session.query(
             "SELECT playlists.id, playlists.name, playlists.created_at, COUNT(playlist_items.id) AS item_count, "
             "TOTAL(videos.duration_seconds) AS total_duration_seconds FROM playlists "
             "LEFT JOIN playlist_items ON playlist_items.playlist_id = playlists.id "
             "LEFT JOIN videos ON videos.id = playlist_items.video_id "
             "GROUP BY playlists.id ORDER BY playlists.name, playlists.id")) {
        body.push_back({{"id", row.get_int("id")},
                        {"name", row.get_text("name")},
                        {"created_at", created_at_text(row.get_text("created_at"))},
                        {"item_count", row.get_int("item_count")},
                        {"total_duration_seconds", row.get_double("total_duration_seconds")}});
    }
    return body;
}

Response create_playlist(const std::shared_ptr<db::Engine>& engine, Request& req) {
    const auto input = parse_input(*req.json);
    require_name(input);
    db::Session session(engine);
    const auto id = session
                        .execute("INSERT INTO playlists (name, created_at) VALUES (?, ?)",
                                 {input.name, db::utc_now_text()})
                        .last_insert_id;
    insert_items(session, id, input.items);
    session.commit();
    db::log_activity(session, "playlist_created", fmt::format("{} ({} cours)", input.name, input.items.size()));
    return Response::json(playlist_detail(session, id));
}

Response update_playlist(const std::shared_ptr<db::Engine>& engine, Request& req) {
    const auto id = req.path_int("playlist_id");
    const auto input = parse_input(*req.json);
    db::Session session(engine);
    find_playlist(session, id);
    require_name(input);
    session.execute("UPDATE playlists SET name = ? WHERE id = ?", {input.name, id});
    session.execute("DELETE FROM playlist_items WHERE playlist_id = ?", {id});
    insert_items(session, id, input.items);
    session.commit();
    db::log_activity(session, "playlist_updated", input.name);
    return Response::json(playlist_detail(session, id));
}

Response delete_playlist(const std::shared_ptr<db::Engine>& engine, Request& req) {
    const auto id = req.path_int("playlist_id");
    db::Session session(engine);
    const auto name = find_playlist(session, id).get_text("name");
    session.execute("DELETE FROM playlist_items WHERE playlist_id = ?", {id});
    session.execute("DELETE FROM playlists WHERE id = ?", {id});
    session.commit();
    db::log_activity(session, "playlist_deleted", name);
    return Response::json({{"message", msg::PLAYLIST_DELETED}});
}

Response duplicate_playlist(const std::shared_ptr<db::Engine>& engine, Request& req) {
    const auto source = req.path_int("playlist_id");
    db::Session session(engine);
    const auto name = find_playlist(session, source).get_text("name");
    const auto id = session
                        .execute("INSERT INTO playlists (name, created_at) VALUES (?, ?)",
                                 {name + " (copie)", db::utc_now_text()})
                        .last_insert_id;
    session.execute("INSERT INTO playlist_items (playlist_id, video_id, position) "
                    "SELECT ?, video_id, position FROM playlist_items WHERE playlist_id = ? ORDER BY id",
                    {id, source});
    session.commit();
    return Response::json(playlist_detail(session, id));
}

}  // namespace

void add_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine) {
    using http::Field;
    using http::FieldType;
    const http::BodySchema input_schema{{Field{.name = "name", .type = FieldType::string, .required = true, .nullable = false},
                                         Field{.name = "items", .type = FieldType::any, .nullable = false}}};
    group.get("/api/playlists", [engine](Request&) {
        db::Session session(engine);
        return Response::json(list_playlists(session));
    });
    group.get("/api/playlists/{playlist_id:int}", [engine](Request& req) {
        db::Session session(engine);
        return Response::json(playlist_detail(session, req.path_int("playlist_id")));
    });
    group.post("/api/playlists", [engine](Request& req) { return create_playlist(engine, req); },
               {.body = http::BodyKind::json, .schema = input_schema});
    group.put("/api/playlists/{playlist_id:int}", [engine](Request& req) { return update_playlist(engine, req); },
              {.body = http::BodyKind::json, .schema = input_schema});
    group.del("/api/playlists/{playlist_id:int}", [engine](Request& req) { return delete_playlist(engine, req); });
    group.post("/api/playlists/{playlist_id:int}/duplicate",
               [engine](Request& req) { return duplicate_playlist(engine, req); });
}

}  // namespace zorvel::media
