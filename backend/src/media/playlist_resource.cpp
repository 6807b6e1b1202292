/*
 * Serves the playlist routes for whichever kind it is given: the kind supplies the table, the item
 * callbacks and the texts, and the handlers here supply the sequence of steps. A request gets its
 * own session, then a write goes through parsing, checks, store calls and one commit before the
 * activity is logged. Answers with a playlist's detail are read back from the database through the
 * same function, so reading, creating, replacing and duplicating share one shape.
 */
#include "media/playlist_resource.hpp"

#include "core/db/activity_log.hpp"

namespace zorvel::media {

using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

using Kind = std::shared_ptr<const PlaylistKind>;

// Turns an absent row into a 404 with the kind's own text. Handlers also call it just for that
// check, before they write.
store::Playlist find_playlist(db::Session& session, const PlaylistKind& kind, std::int64_t id) {
    auto playlist = store::find_playlist(session, kind.table, id);
    if (!playlist) throw http::HttpError(404, std::string(kind.not_found));
    return *std::move(playlist);
}

json playlist_detail(db::Session& session, const PlaylistKind& kind, std::int64_t id) {
    const auto playlist = find_playlist(session, kind, id);
    auto [items, total] = kind.items(session, id);
    return {{"id", playlist.id},
            {"name", playlist.name},
            {"created_at", playlist_created_at_text(playlist.created_at)},
            {"items", std::move(items)},
            {"total_duration_seconds", total}};
}

json list_playlists(db::Session& session, const PlaylistKind& kind) {
    json body = json::array();
    for (const auto& p : store::list_playlists(session, kind.table)) {
        body.push_back({{"id", p.id},
                        {"name", p.name},
                        {"created_at", playlist_created_at_text(p.created_at)},
                        {"item_count", p.item_count},
                        {"total_duration_seconds", p.total_duration_seconds}});
    }
    return body;
}

// Dereferences req.json, so it is only for routes registered with a JSON body.
PlaylistInput parse(const PlaylistKind& kind, const Request& req) {
    return parse_playlist_input(*req.json, kind.ref_field, kind.with_background);
}

Response create_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto input = parse(kind, req);
    // Runs after parsing, so a body with both a bad item and a blank name answers 422, not 400.
    require_playlist_name(input);
    const auto id = store::insert_playlist(session, kind.table, input.name);
    // The items need the new id, so the row goes in first. If an item is refused, the exception
    // leaves before the commit and the playlist is not created.
    kind.insert_items(session, id, input.items);
    session.commit();
    db::log_activity(session, kind.activity + "_created", kind.created_detail(input));
    return Response::json(playlist_detail(session, kind, id));
}

Response update_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto id = req.path_int("playlist_id");
    const auto input = parse(kind, req);
    // The result is dropped: the call is there for its 404, which thus comes before the 400 for a
    // blank name.
    find_playlist(session, kind, id);
    require_playlist_name(input);
    store::rename_playlist(session, kind.table, id, input.name);
    // The sent list replaces the old one whole, so a body without `items` empties the playlist.
    // Clearing and inserting share one commit: a refused item must not cost the playlist its
    // former items.
    store::clear_playlist_items(session, kind.table, id);
    kind.insert_items(session, id, input.items);
    session.commit();
    db::log_activity(session, kind.activity + "_updated", input.name);
    return Response::json(playlist_detail(session, kind, id));
}

Response delete_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto id = req.path_int("playlist_id");
    // Copied before the deletion, since the activity entry still needs the name once the row is
    // gone.
    const auto name = find_playlist(session, kind, id).name;
    store::delete_playlist(session, kind.table, id);
    session.commit();
    db::log_activity(session, kind.activity + "_deleted", name);
    return Response::json({{"message", kind.deleted}});
}

Response duplicate_playlist(db::Session& session, const PlaylistKind& kind, Request& req) {
    const auto source = req.path_int("playlist_id");
    const auto name = find_playlist(session, kind, source).name;
    // "Matin" becomes "Matin (copie)", and duplicating that copy gives "Matin (copie) (copie)".
    const auto id = store::duplicate_playlist(session, kind.table, source, name + " (copie)");
    session.commit();
    return Response::json(playlist_detail(session, kind, id));
}

// Each handler gets its own session, opened for the request and closed with it.
template <typename Handler>
http::Handler handler(std::shared_ptr<db::Engine> engine, Kind kind, Handler h) {
    // The closure holds shared ownership of the engine and the kind, so both outlive the
    // registration call. The session is a local of the call and closes after the response is
    // built, also when the handler throws.
    return [engine = std::move(engine), kind = std::move(kind), h](Request& req) {
        db::Session session(engine);
        return h(session, *kind, req);
    };
}

}  // namespace

void add_playlist_resource_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine, PlaylistKind kind) {
    const auto schema = playlist_body_schema();
    // One immutable kind is shared by the handlers. `kind` is moved from here on, so the code
    // below must use `k`.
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
