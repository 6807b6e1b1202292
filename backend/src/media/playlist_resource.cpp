#include "media/playlist_resource.hpp"

#include "core/db/activity_log.hpp"
#include "core/db/time_text.hpp"

#include <fmt/format.h>

namespace zorvel::media {

using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

// Table and column names below come from the kinds written in this program, never from a request.
using Kind = std::shared_ptr<const PlaylistKind>;

db::Row find_playlist(db::Session& session, const PlaylistKind& kind, std::int64_t id) {
    auto row = session.query_one(fmt::format("SELECT id, name, created_at FROM {} WHERE id = ?", kind.table), {id});
    if (!row) throw http::HttpError(404, std::string(kind.not_found));
    return *row;
}

json playlist_detail(db::Session& session, const PlaylistKind& kind, std::int64_t id) {
    const auto playlist = find_playlist(session, kind, id);
    auto [items, total] = kind.items(session, id);
    return {{"id", playlist.get_int("id")},
            {"name", playlist.get_text("name")},
            {"created_at", playlist_created_at_text(playlist.get_text("created_at"))},
            {"items", std::move(items)},
            {"total_duration_seconds", total}};
}

json list_playlists(db::Session& session, const PlaylistKind& kind) {
    json body = json::array();
    for (const auto& row : session.query(fmt::format(
             "SELECT p.id, p.name, p.created_at, COUNT(i.id) AS item_count, "
             "TOTAL(d.duration_seconds) AS total_duration_seconds FROM {} p "
             "LEFT JOIN {} i ON i.playlist_id = p.id {} GROUP BY p.id ORDER BY p.name, p.id",
             kind.table, kind.items_table, kind.duration_join))) {
        body.push_back({{"id", row.get_int("id")},
                        {"name", row.get_text("name")},
                        {"created_at", playlist_created_at_text(row.get_text("created_at"))},
                        {"item_count", row.get_int("item_count")},
                        {"total_duration_seconds", row.get_double("total_duration_seconds")}});
    }
    return body;
}

PlaylistInput parse(const PlaylistKind& kind, const Request& req) {
    return parse_playlist_input(*req.json, kind.ref_field, kind.with_background);
}

Response create_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto input = parse(kind, req);
    require_playlist_name(input);
    const auto id = session
                        .execute(fmt::format("INSERT INTO {} (name, created_at) VALUES (?, ?)", kind.table),
                                 {input.name, db::utc_now_text()})
                        .last_insert_id;
    kind.insert_items(session, id, input.items);
    session.commit();
    db::log_activity(session, kind.activity + "_created", kind.created_detail(input));
    return Response::json(playlist_detail(session, kind, id));
}

Response update_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto id = req.path_int("playlist_id");
    const auto input = parse(kind, req);
    find_playlist(session, kind, id);
    require_playlist_name(input);
    session.execute(fmt::format("UPDATE {} SET name = ? WHERE id = ?", kind.table), {input.name, id});
    session.execute(fmt::format("DELETE FROM {} WHERE playlist_id = ?", kind.items_table), {id});
    kind.insert_items(session, id, input.items);
    session.commit();
    db::log_activity(session, kind.activity + "_updated", input.name);
    return Response::json(playlist_detail(session, kind, id));
}

Response delete_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto id = req.path_int("playlist_id");
    const auto name = find_playlist(session, kind, id).get_text("name");
    session.execute(fmt::format("DELETE FROM {} WHERE playlist_id = ?", kind.items_table), {id});
    session.execute(fmt::format("DELETE FROM {} WHERE id = ?", kind.table), {id});
    session.commit();
    db::log_activity(session, kind.activity + "_deleted", name);
    return Response::json({{"message", kind.deleted}});
}

Response duplicate_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto source = req.path_int("playlist_id");
    const auto name = find_playlist(session, kind, source).get_text("name");
    const auto id = session
                        .execute(fmt::format("INSERT INTO {} (name, created_at) VALUES (?, ?)", kind.table),
                                 {name + " (copie)", db::utc_now_text()})
                        .last_insert_id;
    session.execute(fmt::format("INSERT INTO {0} (playlist_id, {1}) SELECT ?, {1} FROM {0} WHERE playlist_id = ? "
                                "ORDER BY id",
                                kind.items_table, kind.copied_columns),
                    {id, source});
    session.commit();
    return Response::json(playlist_detail(session, kind, id));
}

// Each handler gets its own session, opened for the request and closed with it.
template <typename Handler>
http::Handler handler(std::shared_ptr<db::Engine> engine, Kind kind, Handler h) {
    return [engine = std::move(engine), kind = std::move(kind), h](Request& req) {
        db::Session session(engine);
        return h(session, *kind, req);
    };
}

}  // namespace

void add_playlist_resource_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine, PlaylistKind kind) {
    const auto schema = playlist_body_schema();
    const auto k = std::make_shared<const PlaylistKind>(std::move(kind));
    const auto one = k->path + "/{playlist_id:int}";
    group.get(k->path, handler(engine, k, [](db::Session& s, const PlaylistKind& kd, Request&) {
                  return Response::json(list_playlists(s, kd));
              }));
    group.get(one, handler(engine, k, [](db::Session& s, const PlaylistKind& kd, Request& req) {
                  return Response::json(playlist_detail(s, kd, req.path_int("playlist_id")));
              }));
    group.post(k->path, handler(engine, k, create_playlist), {.body = http::BodyKind::json, .schema = schema});
    group.put(one, handler(engine, k, update_playlist), {.body = http::BodyKind::json, .schema = schema});
    group.del(one, handler(engine, k, delete_playlist));
    group.post(one + "/duplicate", handler(engine, k, duplicate_playlist));
}

}  // namespace zorvel::media
