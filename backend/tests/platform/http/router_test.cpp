/*
 * Builds a small router and checks where requests end up. Routes are tried group by group in the
 * order they were added, and a path that fits no route goes on to the static mounts. A path known
 * only under other methods is answered with 405 instead. Integer parameters are validated by a
 * separate call, and the URL parser supplies the decoded path and the query values.
 */
#include "platform/http/router.hpp"
#include "platform/http/url.hpp"

#include <gtest/gtest.h>

using namespace zorvel::http;

namespace {

// Each handler answers with its own name, so running the matched one tells which route was chosen.
Handler named(std::string name) {
    return [name](Request&) { return Response::json(ordered_json{{"route", name}}); };
}

std::string route_of(const RouteMatch& m) {
    // Only a match of kind route has a handler to run; the others give an empty text.
    if (m.kind != RouteMatch::Kind::route) return "";
    Request r;
    return m.route->handler(r).body;
}

// The cover path is split over two groups, POST in the first and GET in the second. "artists" is
// registered ahead of the {track_id:int} route, which has the same number of segments. The mounted
// directories need not exist, since matching alone reads no file.
Router studio_router() {
    Router router;
    RouteGroup radio("radio");
    radio.post("/api/radio/tracks/{track_id:int}/cover", named("upload-cover"));
    radio.get("/api/radio/tracks/artists", named("artists"));
    radio.get("/api/radio/tracks/{track_id:int}", named("track"));
    router.add_group(std::move(radio));
    RouteGroup streams("streams");
    streams.get("/api/radio/tracks/{track_id:int}/cover", named("cover"));
    streams.del("/api/only-delete", named("delete"));
    router.add_group(std::move(streams));
    router.add_static({"/api/thumbnails", "/nonexistent/thumbs", false});
    router.add_static({"/", "/nonexistent/site", true});
    return router;
}

}  // namespace

TEST(Router, MatchesInGroupOrderAndFallsThroughOnMethod) {
    const auto router = studio_router();
    struct Case {
        const char* method;
        const char* path;
        RouteMatch::Kind kind;
        const char* route;
    };
    // HEAD is served by the GET route, and a final slash makes no difference. The "/" mount covers
    // any path, but takes GET here and not POST, so a POST to an unknown path is a 405.
    const Case cases[] = {
        {"POST", "/api/radio/tracks/5/cover", RouteMatch::Kind::route, "upload-cover"},
        // A later group serves the GET of a path whose first route only takes POST.
        {"GET", "/api/radio/tracks/5/cover", RouteMatch::Kind::route, "cover"},
        {"HEAD", "/api/radio/tracks/5/cover", RouteMatch::Kind::route, "cover"},
        {"GET", "/api/radio/tracks/artists", RouteMatch::Kind::route, "artists"},
        {"GET", "/api/radio/tracks/12", RouteMatch::Kind::route, "track"},
        {"GET", "/api/radio/tracks/12/", RouteMatch::Kind::route, "track"},
        // No route has the method: 405, never the front end.
        {"PUT", "/api/radio/tracks/5/cover", RouteMatch::Kind::method_not_allowed, ""},
        {"GET", "/api/only-delete", RouteMatch::Kind::method_not_allowed, ""},
        // Unknown paths, /api included, end in the front end.
        {"GET", "/api/nothing-here", RouteMatch::Kind::static_file, ""},
        {"GET", "/api/thumbnails/a.jpg", RouteMatch::Kind::static_file, ""},
        {"POST", "/api/nothing-here", RouteMatch::Kind::method_not_allowed, ""},
    };
    for (const auto& c : cases) {
        const auto m = router.match(c.method, c.path);
        EXPECT_EQ(m.kind, c.kind) << c.method << " " << c.path;
        // An empty name marks the cases that end without a route. The handler's body wraps the
        // name in JSON, hence a search instead of an equality.
        if (*c.route) {
            EXPECT_NE(route_of(m).find(c.route), std::string::npos) << c.method << " " << c.path;
        }
    }
}

TEST(Router, StaticMountsAreChosenByWholeSegments) {
    const auto router = studio_router();
    const auto thumb = router.match("GET", "/api/thumbnails/sub/a.jpg");
    ASSERT_EQ(thumb.kind, RouteMatch::Kind::static_file);
    EXPECT_EQ(thumb.mount->prefix, "/api/thumbnails");
    // The rest keeps its leading slash once the prefix is taken off. "thumbnailsX" shares the
    // letters of the prefix but not the segment, so it falls to the "/" mount.
    EXPECT_EQ(thumb.rest, "/sub/a.jpg");
    const auto other = router.match("GET", "/api/thumbnailsX/a.jpg");
    ASSERT_EQ(other.kind, RouteMatch::Kind::static_file);
    EXPECT_EQ(other.mount->prefix, "/");
}

TEST(Router, IntegerParametersAreCheckedWithTheirLocation) {
    Route route{"GET", "/api/videos/{video_id:int}/stream", named("x"), {}};
    // Digits followed by a letter are refused as a whole, not read as 12, and the last value is
    // well formed but has twenty digits, more than 64 bits can hold.
    for (const char* bad : {"abc", "1.5", "", "12a", "99999999999999999999"}) {
        try {
            Router::check_params(route, {{"video_id", bad}});
            // Reached only if check_params returns without throwing.
            ADD_FAILURE() << bad << " accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.status(), 422);
            EXPECT_EQ(e.detail()[0]["loc"], (ordered_json{"path", "video_id"}));
            EXPECT_EQ(e.detail()[0]["type"], "int_parsing");
        }
    }
    EXPECT_NO_THROW(Router::check_params(route, {{"video_id", "42"}}));
    EXPECT_NO_THROW(Router::check_params(route, {{"video_id", "-3"}}));
}

TEST(Url, DecodesPathAndKeepsRepeatedQueryKeys) {
    const auto t = parse_target("/api/radio/tracks?tag=rock&tag=pop%20fm&q=caf%C3%A9+latte&empty=&flag");
    EXPECT_EQ(t.path, "/api/radio/tracks");
    EXPECT_EQ(t.query.all("tag"), (std::vector<std::string>{"rock", "pop fm"}));
    EXPECT_EQ(t.query.get("q"), "café latte");
    EXPECT_EQ(t.query.get("empty"), "");
    // A key without a value gives an empty text, which is distinct from a missing key, for which
    // get returns nothing.
    EXPECT_EQ(t.query.get("flag"), "");
    EXPECT_FALSE(t.query.get("missing"));
    // '+' is a space only in the query; a broken escape stays as it was.
    EXPECT_EQ(parse_target("/a+b/%2e%2e/%zz").path, "/a+b/../%zz");
}
