// The videos, backgrounds and video playlists API over real HTTP: listing, editing, renaming,
// deleting, normalising, and the playlist edge cases.
#include "fixtures/test_media.hpp"
#include "library_service.hpp"
#include "media/compatibility.hpp"
#include "media/import_context.hpp"
#include "media/media_tools.hpp"
#include "media/video_normalization.hpp"
#include "media/video_probe.hpp"
#include "support/poll.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
using json = nlohmann::ordered_json;
using test::MediaClip;
namespace fs = std::filesystem;

namespace {

// The order of the members matters: the client and the videos path are both taken from the
// service, so it must be built first and destroyed last.
struct Api {
    test::TestService service;
    test::HttpClient client = service.client();
    fs::path videos = service.root() / "data/videos";

    // Sends a JSON body. Requests without one, such as deletions, go through the client directly.
    test::HttpResult send(const std::string& method, const std::string& target, const json& body) {
        return client.request(method, target, {{"Content-Type", "application/json"}}, body.dump());
    }
    // Keeps the order of the answer, which is what the sorting cases check. The query is appended
    // as it stands, so it must bring its own "?" and be percent-encoded already.
    std::vector<std::string> titles(const std::string& query) {
        std::vector<std::string> out;
        for (const auto& v : client.get("/api/videos" + query).json()) out.push_back(v["title"]);
        return out;
    }
    // A library file copied from a clip, with its row.
    std::int64_t video_from_clip(MediaClip clip, const std::string& name, const std::string& title) {
        // The copy below does not create missing folders, so the folder has to exist first.
        fs::create_directories(videos);
        // Works on a copy because normalising may remove the file it starts from, and the clip is
        // shared. The copy fails if the name is already taken, so use a new name for each video in
        // a test.
        fs::copy_file(test::media_clip(clip), videos / name);
        return test::seed_video(service.app(), (videos / name).string(), title);
    }
};

// The statement must name its result "n" and return a row, since the result is used without a
// check. A bare COUNT gives one row even for an empty table.
std::int64_t count(app::Application& app, const std::string& sql) {
    db::Session session(app.engine());
    return session.query_one(sql)->get_int("n");
}

}  // namespace

TEST(LibraryApi, ListingFiltersAndSortsAsAsked) {
    Api api;
    auto& app = api.service.app();
    // The import dates rise from the first row to the last, so newest first is the reverse of this
    // order. The rows also hold one missing duration, one empty program and two programs that
    // differ only in case.
    test::seed_video(app, "/v/a", "b_yoga", "TALVO", 30.0, "2026-01-01 10:00:00.000000");
    test::seed_video(app, "/v/b", "Bxyoga 100%", "Brisko", std::nullopt, "2026-01-02 10:00:00.000000");
    test::seed_video(app, "/v/c", "apple", "", 10.0, "2026-01-03 10:00:00.000000");
    test::seed_video(app, "/v/d", "Épée", "brisko", 20.0, "2026-01-04 10:00:00.000000");
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    // Title order goes by bytes: "B" (0x42), "a" (0x61), "b" (0x62), then "É", whose first byte is
    // 0xC3. A missing duration sorts as the smallest, first when ascending and last when
    // descending. Without an order the sort is descending. An unknown sort key with "ASC" in
    // capitals gives the same list as no query at all. Search ignores case, the program filter
    // does not, and an empty program filters nothing.
    const Case cases[] = {
        {"", {"Épée", "apple", "Bxyoga 100%", "b_yoga"}},
        {"?sort_by=title&order=asc", {"Bxyoga 100%", "apple", "b_yoga", "Épée"}},
        {"?sort_by=title", {"Épée", "b_yoga", "apple", "Bxyoga 100%"}},
        {"?sort_by=duration&order=asc", {"Bxyoga 100%", "apple", "Épée", "b_yoga"}},
        {"?sort_by=duration&order=desc", {"b_yoga", "Épée", "apple", "Bxyoga 100%"}},
        {"?sort_by=size&order=ASC", {"Épée", "apple", "Bxyoga 100%", "b_yoga"}},
        {"?search=YOGA&sort_by=title&order=asc", {"Bxyoga 100%", "b_yoga"}},
        // The user's "_" and "%" are matched literally, never as wildcards.
        {"?search=b_&order=asc", {"b_yoga"}},
        {"?search=%25", {"Bxyoga 100%"}},
        {"?search=_", {"b_yoga"}},
        {"?search=%27%20OR%201%3D1%20--", {}},
        {"?program=Brisko", {"Bxyoga 100%"}},
        {"?program=&order=asc", {"b_yoga", "Bxyoga 100%", "apple", "Épée"}},
    };
    // The search "b_" shows why wildcards matter here: as a pattern it would also match the "Bx"
    // of "Bxyoga 100%". The encoded quote case is searched as plain text and finds no title.
    for (const auto& c : cases) EXPECT_EQ(api.titles(c.query), c.titles) << c.query;

    // The order ignores case: by bytes "TALVO" would come before "brisko". Spellings that differ
    // in case stay separate entries, and the empty program is left out.
    EXPECT_EQ(api.client.get("/api/videos/programs").json(), json({"Brisko", "brisko", "TALVO"}));
}

TEST(LibraryApi, UnknownOrMalformedIdsAnswer404Or422) {
    Api api;
    struct Case {
        std::string method, target;
        int status;
        std::string detail;
    };
    // The library is empty, so 999 exists in none of the tables. An id that is not a whole number
    // is refused with 422 before it can be looked up, and its empty detail here means the text is
    // not compared.
    const Case cases[] = {
        {"GET", "/api/videos/999", 404, "Vidéo non trouvée"},
        {"PUT", "/api/videos/999", 404, "Vidéo non trouvée"},
        {"DELETE", "/api/videos/999", 404, "Vidéo non trouvée"},
        {"POST", "/api/videos/999/normalize", 404, "Vidéo non trouvée"},
        {"GET", "/api/backgrounds/999", 404, "Fond animé non trouvé"},
        {"PUT", "/api/backgrounds/999", 404, "Fond animé non trouvé"},
        {"DELETE", "/api/backgrounds/999", 404, "Fond animé non trouvé"},
        {"GET", "/api/playlists/999", 404, "Playlist non trouvée"},
        {"PUT", "/api/playlists/999", 404, "Playlist non trouvée"},
        {"DELETE", "/api/playlists/999", 404, "Playlist non trouvée"},
        {"POST", "/api/playlists/999/duplicate", 404, "Playlist non trouvée"},
        {"GET", "/api/videos/abc", 422, ""},
        {"GET", "/api/playlists/1.5", 422, ""},
    };
    for (const auto& c : cases) {
        // One body serves the three kinds of PUT, playlists needing a name and videos a title. It
        // has to be valid, or a 422 about the body would hide the 404 being tested.
        const auto body = c.method == "PUT" ? json{{"name", "x"}, {"title", "x"}}.dump() : std::string();
        const auto r = api.client.request(c.method, c.target, {{"Content-Type", "application/json"}}, body);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << r.body;
        if (!c.detail.empty()) {
            EXPECT_EQ(r.json()["detail"], c.detail) << c.target;
        }
    }
    // No video 1 exists either, yet the answer is 422 and not 404: the type of the title is
    // checked before the row is looked up.
    EXPECT_EQ(api.send("PUT", "/api/videos/1", {{"title", 5}}).status, 422);
}

TEST(LibraryApi, ANewTitleRenamesTheFileAndKeepsItsId) {
    Api api;
    const std::string hex = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string file;  // "" : the file is missing on disk
        std::string title;
        std::string prefix, suffix;  // of the new name around its id; both "": unchanged
    };
    // The first file carries an id, which must survive the renaming; "clip.mkv" has none and gets
    // a new one, with its extension kept. Spaces become underscores, and a title of nothing but
    // punctuation falls back to "video" in the file name. With no file on disk, only the title
    // changes.
    const Case cases[] = {
        {"video_" + hex + "_Old.mp4", "Nouveau titre", "video_", "_Nouveau_titre.mp4"},
        {"clip.mkv", "Yoga doux", "video_", "_Yoga_doux.mkv"},
        {"video_" + hex + "_Punct.mp4", "?!.,;", "video_", "_video.mp4"},
        {"", "Seul le titre", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Nothing is written under "absent.mp4", so the row names a file that does not exist.
        const auto path = api.videos / (c.file.empty() ? "absent.mp4" : c.file);
        if (!c.file.empty()) test::write_file(path, "data");
        const auto id = test::seed_video(api.service.app(), path.string(), "Ancien");
        // An empty program and a null release are sent together because they must stay distinct:
        // the first comes back as an empty string, the second as null.
        const auto r = api.send("PUT", "/api/videos/" + std::to_string(id),
                                {{"title", c.title}, {"program", ""}, {"release", nullptr}});
        ASSERT_EQ(r.status, 200) << r.body;
        const auto video = r.json();
        EXPECT_EQ(video["title"], c.title);
        EXPECT_EQ(video["program"], "");
        EXPECT_EQ(video["release"], nullptr);
        const fs::path stored = video["file_path"].get<std::string>();
        // With no file to rename, the stored path must be the old one, or the row would name a
        // file nobody created.
        if (c.prefix.empty()) {
            EXPECT_EQ(stored, path);
            continue;
        }
        std::string kept;
        // Takes the id out of the new name as well as checking its shape. For the first case,
        // "video_", then the 32 digits, then "_Nouveau_titre.mp4" leaves those digits in kept.
        EXPECT_TRUE(test::generated_name(stored.filename().string(), c.prefix, c.suffix, &kept)) << stored;
        // Only a file that already had the prefix has an id to compare; for "clip.mkv" the digits
        // are new and only their form is checked.
        if (c.file.starts_with("video_")) {
            EXPECT_EQ(kept, hex);
        }
        EXPECT_TRUE(fs::exists(stored));
        // The old name must be gone, so the file was moved and not copied.
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(LibraryApi, DeletingAVideoRemovesItsFilesAndItsPlaylistItems) {
    Api api;
    auto& app = api.service.app();
    test::write_file(api.videos / "keep.mp4", "k");
    test::write_file(api.videos / "gone.mp4", "g");
    test::write_file(api.service.root() / "data/thumbnails/thumb_gone.jpg", "t");
    const auto keep = test::seed_video(app, (api.videos / "keep.mp4").string(), "Garde");
    const auto gone = test::seed_video(app, (api.videos / "gone.mp4").string(), "Part");
    {
        // The thumbnail path is set by hand, then the block closes the session before the first
        // request is sent.
        db::Session s(app.engine());
        s.execute("UPDATE videos SET thumbnail_path = ? WHERE id = ?",
                  {(api.service.root() / "data/thumbnails/thumb_gone.jpg").string(), gone});
        s.commit();
    }
    // No positions are sent, so the three items take 0, 1 and 2. The video to delete sits in the
    // middle, and the other appears twice, which a playlist allows.
    const auto created = api.send("POST", "/api/playlists",
                                  {{"name", "Mix"},
                                   {"items", {{{"video_id", keep}}, {{"video_id", gone}}, {{"video_id", keep}}}}})
                             .json();
    const auto r = api.client.request("DELETE", "/api/videos/" + std::to_string(gone));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["message"], "Vidéo supprimée avec succès");
    EXPECT_FALSE(fs::exists(api.videos / "gone.mp4"));
    EXPECT_FALSE(fs::exists(api.service.root() / "data/thumbnails/thumb_gone.jpg"));
    const auto playlist = api.client.get("/api/playlists/" + std::to_string(created["id"].get<int>())).json();
    ASSERT_EQ(playlist["items"].size(), 2u);
    EXPECT_EQ(playlist["items"][0]["position"], 0);
    // Item 1 went with its video and leaves a gap: the list now holds 0 and 2. Code that reads
    // playlists must not take a position for an index.
    EXPECT_EQ(playlist["items"][1]["position"], 2);  // the others keep their positions
    // A row whose file is already gone is still deleted.
    fs::remove(api.videos / "keep.mp4");
    EXPECT_EQ(api.client.request("DELETE", "/api/videos/" + std::to_string(keep)).status, 200);
    // Deleting the second video takes both of its remaining items, so no item is left pointing at
    // a missing row.
    EXPECT_EQ(count(app, "SELECT COUNT(*) AS n FROM playlist_items"), 0);
}

TEST(LibraryApi, BackgroundTitlesAreTrimmedAndBlankTitlesIgnored) {
    Api api;
    {
        // The row is inserted directly, without an import. It is the first in its table, which is
        // why the requests below can use id 1.
        db::Session s(api.service.app().engine());
        // A row whose file is gone, inside the backgrounds folder.
        s.execute("INSERT INTO backgrounds (file_path, title, imported_at) VALUES (?, 'Avant', ?)",
                  {(api.service.root() / "data/backgrounds/bg_1.JPG").string(), db::utc_now_text()});
        s.commit();
    }
    // Spaces around the title are cut off. The blank title and the null one that follow are
    // accepted but leave "Plage" in place.
    EXPECT_EQ(api.send("PUT", "/api/backgrounds/1", {{"title", "  Plage  "}}).json()["title"], "Plage");
    EXPECT_EQ(api.send("PUT", "/api/backgrounds/1", {{"title", "   "}}).json()["title"], "Plage");
    const auto bg = api.send("PUT", "/api/backgrounds/1", {{"title", nullptr}}).json();
    EXPECT_EQ(bg["title"], "Plage");
    // The file's extension is in capitals and there is no file to open, so the answer cannot
    // depend on the content or on lower case.
    EXPECT_EQ(bg["is_image"], true);
    // The missing file does not stop the deletion of the row.
    const auto r = api.client.request("DELETE", "/api/backgrounds/1");
    EXPECT_EQ(r.json()["message"], "Fond animé supprimé avec succès");
    EXPECT_TRUE(api.client.get("/api/backgrounds").json().empty());
}

TEST(LibraryApi, ManualNormalisationConvertsOnlyWhatNeedsIt) {
    Api api;
    // This clip already has its index at the front, so the request must answer at once and start
    // nothing.
    const auto ready = api.video_from_clip(MediaClip::h264_aac_mp4_faststart, "video_ready.mp4", "Prête");
    auto r = api.client.request("POST", "/api/videos/" + std::to_string(ready) + "/normalize");
    EXPECT_EQ(r.json()["message"], "La vidéo est déjà compatible Direct Play, aucune action requise.");

    // Plain text under a video name cannot be analysed. The failure is given in the answer itself,
    // as a 400, and only the start of the message is compared because the rest varies.
    const auto text = api.video_from_clip(MediaClip::text_named_mp4, "video_text.mp4", "Texte");
    r = api.client.request("POST", "/api/videos/" + std::to_string(text) + "/normalize");
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(r.json()["detail"].get<std::string>().starts_with("Impossible d'analyser la vidéo : ")) << r.body;

    // Same codecs as the first clip but with the index at the end of the file, which is enough to
    // need a conversion.
    const auto slow = api.video_from_clip(MediaClip::h264_aac_mp4_moov_at_end, "video_slow.mp4", "Lente");
    r = api.client.request("POST", "/api/videos/" + std::to_string(slow) + "/normalize");
    EXPECT_EQ(r.json()["message"], "La tâche de normalisation a été démarrée en tâche de fond.");
    // A manual normalisation does not appear among the import jobs, so progress can only be seen
    // on the video itself.
    EXPECT_TRUE(api.client.get("/api/import-jobs").json().empty());
    // The work goes on in the background, so the test asks again until the row names another file.
    // That change of path is the only sign it waits for.
    const auto normalised = test::poll_for(
        [&]() -> std::optional<json> {
            auto video = api.client.get("/api/videos/" + std::to_string(slow)).json();
            if (video["file_path"] == (api.videos / "video_slow.mp4").string()) return std::nullopt;
            return video;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(50));
    ASSERT_TRUE(normalised) << "the video still names its original file";
    const json& video = *normalised;
    const fs::path file = video["file_path"].get<std::string>();
    // The old file name, "video_slow.mp4", follows the new id whole, its own prefix included,
    // because it carried no id.
    EXPECT_TRUE(test::generated_name(file.filename().string(), "video_", "_video_slow.mp4")) << file;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(video["thumbnail_path"].is_string());
    EXPECT_EQ(video["codec"], "h264");
    // The result is judged by the same check that decides whether to convert: if it still asked
    // for work, each request would convert the video again.
    EXPECT_FALSE(media::check_compatibility(media::extract_metadata(file), file).needs_normalization);
    // The original is gone and no temporary file stays beside the result. The text file that could
    // not be analysed is still there.
    EXPECT_EQ(test::files_in(api.videos),
              (std::set<std::string>{"video_ready.mp4", "video_text.mp4", file.filename().string()}));
}

TEST(LibraryApi, AFailedNormalisationLeavesTheVideoPlayableWhereItWas) {
    Api api;
    const auto id = api.video_from_clip(MediaClip::h264_aac_mkv, "video_x.mkv", "X");
    const auto file = api.videos / "video_x.mkv";
    media::MediaTools broken;
    // The command "false" exists only to exit with a failure, so the conversion fails without
    // needing a damaged clip.
    broken.ffmpeg = "false";  // refuses every conversion
    const media::ImportContext ctx{api.service.app().settings(), api.service.app().engine(), nullptr, broken};
    // Called directly and not through the API, so the work is over when the call returns and no
    // polling is needed. The metadata is read with the default tools, not the broken ones.
    media::normalize_library_video(ctx, id, {media::NormalizationAction::recode_container},
                                   media::extract_metadata(file));
    // The folder holds exactly the original: the failed attempt must not leave a partial file or
    // remove its source. The row, checked next, still names it.
    EXPECT_EQ(test::files_in(api.videos), std::set<std::string>{"video_x.mkv"});
    EXPECT_EQ(api.client.get("/api/videos/" + std::to_string(id)).json()["file_path"], file.string());
    // A video deleted before its turn is skipped quietly.
    media::normalize_library_video(ctx, 999, {media::NormalizationAction::recode_container}, {});
}

TEST(LibraryApi, PlaylistsKeepPositionsAsSentAndRefuseBadInput) {
    Api api;
    auto& app = api.service.app();
    // The durations are 10.5, unknown and 4.0, which makes the expected total 14.5 if the unknown
    // one adds nothing.
    const auto a = test::seed_video(app, "/v/a", "A", std::nullopt, 10.5);
    const auto b = test::seed_video(app, "/v/b", "B");
    const auto c = test::seed_video(app, "/v/c", "C", std::nullopt, 4.0);

    // Positions are sent out of order and with a tie: a and b both ask for 5, c for 1. Items come
    // back sorted by position, ties in the order sent, so c, a, b. The numbers are stored as
    // given, not closed up to 0, 1, 2.
    auto r = api.send("POST", "/api/playlists",
                      {{"name", "  Matin  "},
                       {"items", {{{"video_id", a}, {"position", 5}}, {{"video_id", b}, {"position", 5}},
                                  {{"video_id", c}, {"position", 1}}}}});
    ASSERT_EQ(r.status, 200) << r.body;
    const auto matin = r.json();
    EXPECT_EQ(matin["name"], "Matin");
    std::vector<std::pair<std::int64_t, std::int64_t>> order;
    for (const auto& item : matin["items"]) order.emplace_back(item["video"]["id"], item["position"]);
    EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, std::int64_t>>{{c, 1}, {a, 5}, {b, 5}}));
    EXPECT_DOUBLE_EQ(matin["total_duration_seconds"].get<double>(), 14.5);
    EXPECT_EQ(matin["items"][0]["video"].size(), 6u);
    // The time is given without a UTC offset at its end; clients get the bare form.
    EXPECT_FALSE(matin["created_at"].get<std::string>().ends_with("+00:00"));

    // A position left out and one sent as null mean the same: the item's place in the list, here 0
    // and 1. Neither video has a duration, and the total is then 0.0 and not null.
    const auto defaulted = api.send("POST", "/api/playlists",
                                    {{"name", "auto"}, {"items", {{{"video_id", b}}, {{"video_id", b}, {"position", nullptr}}}}})
                               .json();
    EXPECT_EQ(defaulted["items"][0]["position"], 0);
    EXPECT_EQ(defaulted["items"][1]["position"], 1);
    EXPECT_EQ(defaulted["total_duration_seconds"], 0.0);

    struct Bad {
        json body;
        int status;
        std::string detail;
    };
    // A body of the wrong shape gets 422, while a well-formed one with unusable values gets 400: a
    // missing name is the first kind, a blank name the second. With two unknown videos, the
    // message names the first one sent, 4242.
    const Bad bad[] = {
        {{{"name", "   "}}, 400, "Le nom de la playlist ne peut pas être vide"},
        {{{"name", "x"}, {"items", {{{"video_id", a}}, {{"video_id", 4242}}, {{"video_id", 4343}}}}}, 400,
         "Vidéo 4242 introuvable"},
        {{{"items", json::array()}}, 422, ""},
        {{{"name", "x"}, {"items", {{{"video_id", "a"}}}}}, 422, ""},
        {{{"name", "x"}, {"items", {{{"position", 1}}}}}, 422, ""},
        {{{"name", "x"}, {"items", "a"}}, 422, ""},
    };
    for (const auto& c : bad) {
        const auto res = api.send("POST", "/api/playlists", c.body);
        EXPECT_EQ(res.status, c.status) << c.body.dump() << " " << res.body;
        if (!c.detail.empty()) {
            EXPECT_EQ(res.json()["detail"], c.detail);
        }
    }
    const auto id = std::to_string(matin["id"].get<int>());
    // The new name is valid and only the second item is not. Nothing may be applied, neither the
    // name nor the first item, so the playlist read back must equal the one created.
    r = api.send("PUT", "/api/playlists/" + id, {{"name", "Soir"}, {"items", {{{"video_id", a}}, {{"video_id", 777}}}}});
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["detail"], "Vidéo 777 introuvable");
    EXPECT_EQ(api.client.get("/api/playlists/" + id).json(), matin);  // unchanged

    const auto copy = api.client.request("POST", "/api/playlists/" + id + "/duplicate").json();
    EXPECT_EQ(copy["name"], "Matin (copie)");
    EXPECT_NE(copy["id"], matin["id"]);
    ASSERT_EQ(copy["items"].size(), 3u);
    // The copy has its own id but must repeat each video and each position, gaps and ties
    // included.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy["items"][i]["video"], matin["items"][i]["video"]);
        EXPECT_EQ(copy["items"][i]["position"], matin["items"][i]["position"]);
    }

    // A PUT replaces the whole playlist: leaving the items out empties it and does not keep the
    // old ones.
    r = api.send("PUT", "/api/playlists/" + id, {{"name", "matin"}});
    EXPECT_EQ(r.json()["items"], json::array());
    const auto list = api.client.get("/api/playlists").json();
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Matin (copie)", "auto", "matin"}));
    // The copy still has its 3 items and 14.5 seconds after the original was emptied, so the two
    // share no items.
    EXPECT_EQ(list[0]["item_count"], 3);
    EXPECT_DOUBLE_EQ(list[0]["total_duration_seconds"].get<double>(), 14.5);
    EXPECT_EQ(list[2]["item_count"], 0);
    EXPECT_EQ(list[2]["total_duration_seconds"], 0.0);

    r = api.client.request("DELETE", "/api/playlists/" + id);
    EXPECT_EQ(r.json()["message"], "Playlist supprimée avec succès");
    EXPECT_EQ(count(app, "SELECT COUNT(*) AS n FROM playlist_items WHERE playlist_id = " + id), 0);

    std::vector<std::string> activity;
    db::Session s(app.engine());
    // Read in the order written. A missing detail is turned into an empty text so that it can be
    // joined to the event type.
    for (const auto& row : s.query("SELECT event_type, detail FROM activity_log ORDER BY id")) {
        activity.push_back(row.get_text("event_type") + ":" + row.get_opt_text("detail").value_or(""));
    }
    // Four entries for all the requests above: the refused ones leave no trace, and duplicating a
    // playlist is not recorded either. Only a creation adds the number of items to the name.
    EXPECT_EQ(activity, (std::vector<std::string>{"playlist_created:Matin (3 cours)", "playlist_created:auto (2 cours)",
                                                  "playlist_updated:matin", "playlist_deleted:matin"}));
}
