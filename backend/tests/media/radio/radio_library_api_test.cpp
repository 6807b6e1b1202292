// The radio library, playlists, announcements and rules through the real service, with real files.
#include "support/temp_dir.hpp"
#include "fixtures/zip_maker.hpp"
#include "media/audio/audio_library.hpp"
#include "platform/process/process.hpp"

using namespace zorvel;
using test::AudioLibrary;
using test::FilePart;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Runs ffmpeg on a generated one-second 440 Hz tone and returns the bytes of the result, which
// also stays in dir. The options land between that first input and the output path, where ffmpeg
// reads them as further inputs, stream maps or output settings. The extension in name picks the
// container. A non-zero exit is recorded as a failed expectation and does not stop the caller.
std::string make_audio(const test::TempDir& dir, const std::string& name, std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((dir / name).string());
    const auto r = process::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_file(dir / name);
}

// Each test creates one of these as a local, so no rows or files pass from one test to the next.
// The base class supplies what is used here: client, service, data, import, rows and tree.
struct Radio : AudioLibrary {
    // Source files are made here, apart from the service's data folder, so they never show up in
    // the folder comparisons.
    test::TempDir media{"zorvel-radio_api"};

    test::HttpResult send(const std::string& method, const std::string& target, const ordered_json& body) {
        return client.request(method, target, {{"Content-Type", "application/json"}}, body.dump());
    }
    // The query is appended as it stands: the caller writes the leading question mark and any
    // percent-encoding, as in ?q=%20tagg%20.
    ordered_json tracks(const std::string& query = "") { return client.get("/api/radio/tracks" + query).json(); }
    // Titles keep the order of the response, so a comparison with a vector checks the sorting as
    // well as the content.
    std::vector<std::string> titles(const std::string& query = "") {
        std::vector<std::string> out;
        for (const auto& t : tracks(query)) out.push_back(t["title"]);
        return out;
    }
    // Inserts a track row directly, without running ffmpeg or an import. No audio or cover file is
    // created behind it, so expect_radio_clean would fail on a library that holds seeded tracks.
    // The row count is added to the title to keep the paths apart: A as the first row gets a path
    // ending in A0, then B gets one ending in B1.
    std::int64_t seed_track(const std::string& title, std::optional<std::string> artist = {},
                            std::optional<std::string> album = {}, std::optional<std::string> cover = {},
                            std::optional<double> duration = {}) {
        db::Session s(service.app().engine());
        const auto id = s.execute("INSERT INTO radio_tracks (file_path, title, artist, album, cover_path, "
                                  "duration_seconds, cover_source, source, imported_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, 'none', 'upload', ?)",
                                  {(data / "radio" / (title + std::to_string(rows("radio_tracks")))).string(), title,
                                   db::nullable(artist),
                                   db::nullable(album), db::nullable(cover), db::nullable(duration), db::utc_now_text()})
                            .last_insert_id;
        // The requests that follow go through the service, so the row has to be committed before
        // its id is handed out.
        s.commit();
        return id;
    }
    /// Nothing left in the spool, and the radio folders hold exactly the files of their rows.
    void expect_radio_clean() {
        EXPECT_EQ(tree(data / "tmp"), std::set<std::string>{});
        // Only file names are collected, since tree is compared with them. Equality of the sets
        // works both ways: a file without a row fails, and so does a row without its file.
        std::set<std::string> tracks_expected, covers_expected;
        db::Session s(service.app().engine());
        for (const auto& row : s.query("SELECT file_path, cover_path FROM radio_tracks")) {
            tracks_expected.insert(fs::path(row.get_text("file_path")).filename().string());
            // A track without a cover has a null path and adds nothing to the expected set.
            if (auto c = row.get_opt_text("cover_path")) covers_expected.insert(fs::path(*c).filename().string());
        }
        EXPECT_EQ(tree(data / "radio"), tracks_expected);
        EXPECT_EQ(tree(data / "radio_covers"), covers_expected);
    }
};

TEST(RadioLibraryApi, UploadsOfFilesAndArchives) {
    Radio radio;
    // The second ffmpeg input is a blue 64x64 picture, of which one frame is attached to the MP3
    // as its embedded cover, next to title, artist and album tags.
    const auto tagged = make_audio(radio.media, "t.mp3",
                                   {"-f", "lavfi", "-i", "color=c=blue:s=64x64:d=1", "-map", "0:a", "-map", "1:v",
                                    "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-metadata",
                                    "title=Tagged", "-metadata", "artist=Band", "-metadata", "album=First"});
    const auto flac = make_audio(radio.media, "f.flac");
    const auto wma = make_audio(radio.media, "w.wma", {"-c:a", "wmav2"});
    // Six parts in one request, of which four can be imported. The two same.flac parts share both
    // name and bytes and must both be kept: neither overwrites the other nor is merged with it.
    const auto job = radio.import("/api/radio/tracks/upload",
                                  {{"files", "dir/my_song_.mp3", tagged}, {"files", "same.flac", flac},
                                   {"files", "same.flac", flac}, {"files", "old.wma", wma},
                                   {"files", "notes.mp3", "just some text"}, {"files", "readme.txt", "text"}},
                                  {});
    EXPECT_EQ(job["stage"], "done") << job.dump();
    EXPECT_EQ(job["kind"], "radio");
    // The job carries the name of the first part, without its folder.
    EXPECT_EQ(job["filename"], "my_song_.mp3");
    const auto list = radio.tracks();
    ASSERT_EQ(list.size(), 4u) << list.dump();  // the text named .mp3 and the .txt are refused
    std::multiset<std::string> titles, extensions;
    for (const auto& t : list) titles.insert(t["title"]);
    // Only the MP3 has a title tag. The others take their title from the file name without its
    // extension.
    EXPECT_EQ(titles, (std::multiset<std::string>{"Tagged", "same", "same", "old"}));
    for (const auto& name : test::files_in(radio.data / "radio")) extensions.insert(fs::path(name).extension());
    // The WMA file is stored converted, as .m4a, while MP3 and FLAC keep their extension. A
    // multiset is used so that the two FLAC files count separately.
    EXPECT_EQ(extensions, (std::multiset<std::string>{".mp3", ".flac", ".flac", ".m4a"}));
    // The decoded search text is " tagg ": the spaces around it are ignored and case does not
    // matter, so it finds Tagged.
    const auto with_cover = radio.tracks("?q=%20tagg%20");
    ASSERT_EQ(with_cover.size(), 1u);
    EXPECT_EQ(with_cover[0]["has_cover"], true);
    EXPECT_EQ(with_cover[0]["artist"], "Band");
    radio.expect_radio_clean();

    // An archive with folders, companions, traversal names and a link.
    test::make_zip(radio.media / "a.zip", {{.name = "sub/deep/one.mp3", .content = tagged},
                                           {.name = "sub/._one.mp3", .content = "junk"},
                                           {.name = "__MACOSX/sub/two.mp3", .content = "junk"},
                                           {.name = "../../escape.mp3", .content = tagged},
                                           {.name = "/abs/abs.mp3", .content = tagged},
                                           {.name = "link.mp3", .content = "/etc/passwd", .symlink = true}});
    // Three of the six entries come in, taking the count from 4 to 7: one.mp3, escape.mp3 and
    // abs.mp3. The entries with odd paths are imported like any other audio, under the library's
    // own folder. The "._" companion, the __MACOSX entry and the link add nothing.
    const auto zipped = radio.import("/api/radio/tracks/upload-zip", {{"file", "a.zip", test::read_file(radio.media / "a.zip")}}, {});
    EXPECT_EQ(zipped["stage"], "done") << zipped.dump();
    EXPECT_EQ(radio.tracks().size(), 7u);
    EXPECT_FALSE(fs::exists(radio.service.root() / "escape.mp3"));
    radio.expect_radio_clean();

    struct Bad {
        std::string name, content, error;
    };
    test::make_zip(radio.media / "none.zip", {{.name = "sub/._a.mp3", .content = "x"}, {.name = "b.txt", .content = "x"}});
    // The first archive opens but offers only a companion file and a text, the second is no
    // archive at all. Each has its own message, and both failures arrive through the job's stage
    // and error fields.
    for (const auto& bad : {Bad{"none.zip", test::read_file(radio.media / "none.zip"),
                                "Aucun fichier audio trouvé dans l'archive ZIP."},
                            Bad{"fake.zip", "not a zip", "L'archive ZIP est invalide ou corrompue."}}) {
        const auto failed = radio.import("/api/radio/tracks/upload-zip", {{"file", bad.name, bad.content}}, {});
        EXPECT_EQ(failed["stage"], "error");
        EXPECT_EQ(failed["error"], bad.error);
    }
    // One usable file was enough for the first import to end as done. When no file at all can be
    // imported, the job ends with an error and the library stays at 7 tracks.
    const auto only_text = radio.import("/api/radio/tracks/upload", {{"files", "x.mp3", "text"}}, {});
    EXPECT_EQ(only_text["error"], "Aucun morceau n'a pu être importé (tous les fichiers ont échoué).");
    EXPECT_EQ(radio.tracks().size(), 7u);
    radio.expect_radio_clean();
}

TEST(RadioLibraryApi, EditsTagsCoversAndDeletion) {
    Radio radio;
    // Both tracks share the album title but have different artists, which the artist filter and
    // the album grouping below depend on.
    const auto a = radio.seed_track("A", "X", "Alb");
    const auto b = radio.seed_track("B", "Y", "Alb");
    radio.send("PUT", "/api/radio/tracks/" + std::to_string(b), {{"album_artist", "X"}});
    // B's own artist is Y. It is found under X through the album artist set just before.
    EXPECT_EQ(radio.titles("?artist=X"), (std::vector<std::string>{"A", "B"}));
    // No title, artist or album here holds an underscore, yet both tracks are expected, as when
    // the character matches any single one in an SQL LIKE pattern.
    EXPECT_EQ(radio.titles("?q=_"), (std::vector<std::string>{"A", "B"}));

    const auto target = "/api/radio/tracks/" + std::to_string(a);
    // An empty detail means that only the status is compared, as for the 422 answers here.
    struct Case {
        ordered_json body;
        int status;
        std::string detail;
    };
    // All bodies go to track A in turn, and only the null artist is accepted: null clears that
    // field, while a blank title is refused. Refused bodies must change nothing, which the read
    // after the loop confirms through the title and the album.
    for (const auto& c : {Case{{{"title", "   "}}, 400, "Le titre ne peut pas être vide"},
                          Case{{{"artist", nullptr}}, 200, ""}, Case{{{"year", "x"}}, 422, ""},
                          Case{{{"album", std::string(10000, 'a')}}, 422, ""},
                          Case{{{"tags", {std::string(1000, 't')}}}, 422, ""}}) {
        const auto r = radio.send("PUT", target, c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (!c.detail.empty()) EXPECT_EQ(r.json()["detail"], c.detail);
    }
    auto track = radio.client.get(target).json();
    EXPECT_EQ(track["title"], "A");
    EXPECT_TRUE(track["artist"].is_null());
    EXPECT_EQ(track["album"], "Alb");
    // An album that a right-to-left override would show reversed is stored as it reads.
    EXPECT_EQ(radio.send("PUT", target, {{"album", "\u202Eevil\u202C"}}).json()["album"], "evil");
    // The album goes back to Alb because the album listing further down expects A and B to share
    // that title.
    radio.send("PUT", target, {{"album", "Alb"}});

    // Names are trimmed, blanks dropped and exact repeats merged, but case is kept: the four
    // entries become Calm and calm.
    const auto tagged = radio.send("PUT", target, {{"tags", {" Calm", "Calm", "", "calm"}}}).json();
    EXPECT_EQ(tagged["tags"], (ordered_json{"Calm", "calm"}));
    // Saving the track's tags already created Calm, and the name is trimmed before the comparison,
    // so this is a conflict.
    EXPECT_EQ(radio.send("POST", "/api/radio/tags", {{"name", " Calm "}}).status, 409);
    EXPECT_EQ(radio.send("POST", "/api/radio/tags", {{"name", "  "}}).json()["detail"], "Le nom du tag est requis");
    // A carries both Calm and calm, and must still be listed only once.
    EXPECT_EQ(radio.titles("?tag=calm"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(radio.client.get("/api/radio/tags").json()[0]["track_count"], 1);

    // Covers: an image is stored as a JPEG; text and an absurd canvas are refused from the header.
    make_audio(radio.media, "x.mp3");
    process::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=900x300:d=1", "-frames:v", "1",
                  (radio.media / "c.png").string()});
    const auto cover_target = target + "/cover";
    auto ok = test::post_form(radio.client, cover_target, {{"file", "c.png", test::read_file(radio.media / "c.png")}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.json()["has_cover"], true);
    std::string huge = test::read_file(radio.media / "c.png");
    // A PNG opens with an 8-byte signature, a 4-byte chunk length and the 4-byte type IHDR, so
    // width and height start at byte 16, four big-endian bytes each. Both become 0x0000ffff, or
    // 65535. The explicit length 8 is needed because the literal starts with a zero byte, where
    // the string would otherwise end.
    huge.replace(16, 8, std::string("\x00\x00\xff\xff\x00\x00\xff\xff", 8));  // IHDR width and height
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{{"t.png", "text"},
                                                                                        {"h.png", huge}}) {
        const auto r = test::post_form(radio.client, cover_target, {{"file", name, content}});
        EXPECT_EQ(r.status, 400) << name;
        // Only the start of the message is fixed; what follows depends on why the image was
        // refused.
        EXPECT_TRUE(r.json()["detail"].get<std::string>().starts_with("Image invalide : ")) << r.body;
    }
    // The refused images neither add a file nor remove the cover stored before them.
    EXPECT_EQ(test::files_in(radio.data / "radio_covers").size(), 1u);
    EXPECT_EQ(radio.tree(radio.data / "tmp"), std::set<std::string>{});

    const auto albums = radio.client.get("/api/radio/albums").json();
    ASSERT_EQ(albums.size(), 2u);  // (X, Alb) for B through its album artist, (null→"", Alb) for A
    const auto artists = radio.client.get("/api/radio/artists").json();
    // A lost its artist in the loop above, so only B still contributes a name.
    EXPECT_EQ(artists.size(), 1u);

    // A is in the playlist twice. Deleting the track must remove both entries and leave the one
    // for B.
    const auto p = radio.send("POST", "/api/radio/playlists", {{"name", "P"}, {"track_ids", {a, a, b}}});
    // A was seeded without an audio file on disk, and the deletion still succeeds. Its cover does
    // exist and has to go with it, as the last check shows.
    EXPECT_EQ(radio.client.request("DELETE", target).json()["message"], "Morceau supprimé");
    EXPECT_EQ(radio.client.get("/api/radio/playlists/" + std::to_string(p.json()["id"].get<int>())).json()["items"].size(),
              1u);
    EXPECT_EQ(radio.client.get(target).status, 404);
    EXPECT_TRUE(test::files_in(radio.data / "radio_covers").empty());
}

TEST(RadioLibraryApi, PlaylistsKeepOneDefault) {
    Radio radio;
    // A has no cover and B has one, which decides the playlist's cover track below.
    const auto a = radio.seed_track("A", {}, {}, {}, 10.5);
    const auto b = radio.seed_track("B", {}, {}, "/c.jpg", 2.0);
    const auto create = radio.send("POST", "/api/radio/playlists", {{"name", "  Matin "}, {"track_ids", {a, b, a}}});
    ASSERT_EQ(create.status, 200) << create.body;
    const auto id = create.json()["id"].get<std::int64_t>();
    EXPECT_EQ(create.json()["name"], "Matin");
    // A repeated track counts each time it appears: 10.5 + 2.0 + 10.5 = 23.0.
    EXPECT_DOUBLE_EQ(create.json()["total_duration_seconds"].get<double>(), 23.0);
    // Positions start at 0, so the third item has position 2.
    EXPECT_EQ(create.json()["items"][2]["position"], 2);

    struct Case {
        ordered_json body;
        int status;
        std::string detail;
    };
    // With two unknown ids, the message names the first in list order, 999 and not 998.
    for (const auto& c : {Case{{{"name", " "}}, 400, "Le nom de la playlist ne peut pas être vide"},
                          Case{{{"name", "X"}, {"track_ids", {a, 999, 998}}}, 400, "Morceau 999 introuvable"}}) {
        const auto r = radio.send("POST", "/api/radio/playlists", c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.json()["detail"], c.detail);
        // An update follows the same rules as a creation. The row counts after the loop show that
        // the refused requests created no playlist and left the three items in place.
        const auto u = radio.send("PUT", "/api/radio/playlists/" + std::to_string(id), c.body);
        EXPECT_EQ(u.json()["detail"], c.detail);
    }
    EXPECT_EQ(radio.rows("radio_playlists"), 1u);
    EXPECT_EQ(radio.rows("radio_playlist_items"), 3u);

    const auto other = radio.send("POST", "/api/radio/playlists", {{"name", "Aube"}}).json()["id"].get<std::int64_t>();
    const auto base = std::string("/api/radio/playlists/");
    radio.client.request("PUT", base + std::to_string(id) + "/default");
    // Making the second playlist the default has to take the flag away from the first.
    radio.client.request("PUT", base + std::to_string(other) + "/default");
    auto list = radio.client.get("/api/radio/playlists").json();
    EXPECT_EQ(list[0]["id"], other);
    EXPECT_EQ(list[0]["is_default"], true);
    EXPECT_EQ(list[1]["is_default"], false);
    EXPECT_EQ(list[1]["item_count"], 3);
    // The playlist opens with A, which has no cover, so B is the track that supplies one.
    EXPECT_EQ(list[1]["cover_track_id"], b);
    // This playlist is no longer the default, and clearing the flag is still answered with 200.
    EXPECT_EQ(radio.client.request("DELETE", base + std::to_string(id) + "/default").status, 200);
    const auto added = radio.send("POST", base + std::to_string(other) + "/tracks", {{"track_id", a}}).json();
    EXPECT_EQ(added["items"][0]["position"], 0);
    EXPECT_EQ(radio.client.request("DELETE", base + std::to_string(other)).json()["message"], "Playlist radio supprimée");
    // Deleting the default playlist does not promote another one: no default is left.
    for (const auto& p : radio.client.get("/api/radio/playlists").json()) EXPECT_EQ(p["is_default"], false);
    EXPECT_EQ(radio.client.get(base + std::to_string(other)).json()["detail"], "Playlist radio non trouvée");
}

TEST(RadioLibraryApi, AnnouncementsAndRules) {
    Radio radio;
    const auto wav = make_audio(radio.media, "a.wav");
    const auto blank = test::post_form(radio.client, "/api/radio/announcements/upload", {{"file", "a.wav", wav}},
                                       {{"description", "   "}});
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.json()["detail"], "La description est obligatoire");
    const auto text = test::post_form(radio.client, "/api/radio/announcements/upload", {{"file", "a.mp3", "text"}},
                                      {{"description", "Bonjour"}});
    EXPECT_EQ(text.status, 400);
    // The content is valid audio, so the extension alone causes the refusal. The message repeats
    // it in the case it was sent.
    const auto bad_ext = test::post_form(radio.client, "/api/radio/announcements/upload", {{"file", "a.TXT", wav}},
                                         {{"description", "Bonjour"}});
    EXPECT_EQ(bad_ext.json()["detail"], "Format audio non pris en charge : .TXT");
    const auto ok = test::post_form(radio.client, "/api/radio/announcements/upload", {{"file", "a.wav", wav}},
                                    {{"description", " Hydratez-vous "}});
    ASSERT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.json()["description"], "Hydratez-vous");
    // These two checks cover the three refused uploads as well: none left a spool file or a stored
    // announcement.
    EXPECT_EQ(radio.tree(radio.data / "tmp"), std::set<std::string>{});
    EXPECT_EQ(test::files_in(radio.data / "radio_announcements").size(), 1u);
    const auto id = ok.json()["id"].get<std::int64_t>();

    // No id is given, so the service chooses. With a single announcement stored, the choice is
    // known.
    const auto played = radio.send("POST", "/api/radio/announcements/play-now", ordered_json::object());
    EXPECT_EQ(played.json()["id"], id);
    const auto state = radio.client.get("/api/radio/state").json();
    EXPECT_EQ(state["current_announcement"]["id"], id) << state.dump();
    radio.send("PUT", "/api/radio/announcements/" + std::to_string(id), {{"enabled", false}});
    // A disabled announcement is not played, even when it is asked for by its id.
    EXPECT_EQ(radio.send("POST", "/api/radio/announcements/play-now", {{"announcement_id", id}}).json()["detail"],
              "Aucun rappel disponible");
    // Unlike a track's artist, the description cannot be cleared with null.
    EXPECT_EQ(radio.send("PUT", "/api/radio/announcements/" + std::to_string(id), {{"description", nullptr}}).status, 400);

    struct Case {
        ordered_json body;
        int status;
        std::string detail;
    };
    const auto rules = "/api/radio/announcement-rules";
    // A malformed time is a 422, while a rule lacking the field its type needs is a 400. Zero
    // minutes and an empty list of times count as lacking. The two time messages differ because
    // 9:30 breaks the HH:MM form, whereas 24:00 has the form but is out of range.
    for (const auto& c : {Case{{{"rule_type", "fixed_times"}, {"times_of_day", {"09:00", "9:30"}}}, 422,
                               "Horaire invalide : '9:30' (attendu HH:MM)"},
                          Case{{{"rule_type", "fixed_times"}, {"times_of_day", {"24:00"}}}, 422, "Horaire invalide : '24:00'"},
                          Case{{{"rule_type", "every_n_tracks"}}, 400,
                               "n_tracks est requis pour une règle « toutes les N musiques »"},
                          Case{{{"rule_type", "every_x_minutes"}, {"interval_minutes", 0}}, 400,
                               "interval_minutes est requis pour une règle « toutes les X minutes »"},
                          Case{{{"rule_type", "fixed_times"}, {"times_of_day", ordered_json::array()}}, 400,
                               "times_of_day est requis pour une règle « à heures fixes »"}}) {
        const auto r = radio.send("POST", rules, c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        const auto detail = r.json()["detail"];
        // A 422 answer carries a list of entries with the text under msg, a 400 answer carries the
        // text itself.
        EXPECT_EQ(detail.is_array() ? detail[0]["msg"] : detail, c.detail) << r.body;
    }
    EXPECT_EQ(radio.rows("radio_announcement_rules"), 0u);
    // A field that belongs to another rule type is accepted and stored, not dropped: the interval
    // comes back as 10.
    const auto made = radio.send("POST", rules, {{"rule_type", "every_n_tracks"}, {"n_tracks", 3}, {"interval_minutes", 10}});
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.json()["interval_minutes"], 10);
    const auto fixed = radio.send("POST", rules, {{"rule_type", "fixed_times"}, {"times_of_day", {"09:00", "09:30"}}});
    EXPECT_EQ(fixed.json()["times_of_day"], (ordered_json{"09:00", "09:30"}));
    db::Session s(radio.service.app().engine());
    // Reads the column itself to fix the stored form: JSON text with a space after the comma.
    EXPECT_EQ(s.query_one("SELECT times_of_day FROM radio_announcement_rules WHERE rule_type = 'fixed_times'")
                  ->get_text("times_of_day"),
              R"(["09:00", "09:30"])");
    // The body is valid, so the unknown id alone decides the answer. The final count of 2 shows
    // that the update created no rule.
    EXPECT_EQ(radio.send("PUT", "/api/radio/announcement-rules/999", {{"rule_type", "every_n_tracks"}, {"n_tracks", 1}})
                  .status,
              404);
    EXPECT_EQ(radio.client.get(rules).json().size(), 2u);
}

}  // namespace
