// The settings routes against the real service: defaults, the validation order of a change and
// its broadcasts, the logo, the display outputs and the gauges.
#include "admin/admin_fixture.hpp"
#include "core/db/session.hpp"
#include "core/db/settings_table.hpp"
#include "live/playback_states.hpp"
#include "fixtures/stand_in_program.hpp"
#include "support/poll.hpp"
#include "support/service_process.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace zorvel;
using namespace zorvel::test;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Exercises the settings routes over HTTP and checks a change in the places it can reach: the JSON
// answer, the settings table, the live values and the broadcasts. All tests but one use
// admin_service(), whose engine, live settings and playback states they can touch directly; the
// concurrent upload test starts a separate process because it needs its own PATH. Listeners
// connect before the change they watch. This helper gives an empty optional when a key has no row,
// which tells a default apart from a stored value.
std::optional<std::string> stored(TestService& service, const std::string& key) {
    db::Session session(service.app().engine());
    return db::read_setting(session, key);
}

}  // namespace

TEST(SettingsApi, FreshDatabaseAnswersTheDefaults) {
    auto service = admin_service();
    auto client = service.client();
    const auto settings = client.get("/api/settings");
    ASSERT_EQ(settings.status, 200) << settings.body;
    const auto j = settings.json();
    // ordered_json keeps the order of the answer, so this comparison fixes the order of the keys
    // as well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"wait_time_between_courses", "volume_default", "audio_chain_timer_seconds",
                                              "deployment_profile", "theme", "language", "intro_animation_enabled",
                                              "has_custom_logo", "active_logo", "network",
                                              "radio_announcement_duck_level", "radio_announcement_fade_ms", "paths",
                                              "watched_folders"}));
    EXPECT_EQ(j["volume_default"], 100);
    EXPECT_EQ(j["deployment_profile"], "linux-desktop");
    EXPECT_EQ(j["theme"], "korvane-sombre");
    EXPECT_EQ(j["language"], "fr");
    EXPECT_EQ(j["intro_animation_enabled"], true);
    EXPECT_EQ(j["has_custom_logo"], false);
    EXPECT_EQ(j["active_logo"], "default");
    EXPECT_EQ(j["network"]["port"], 8000);
    EXPECT_EQ(j["network"]["mdns_url"], "http://zorvel.local");
    // The address depends on the machine's network, so only its type can be checked: a string, or
    // null when there is none.
    EXPECT_TRUE(j["network"]["local_ip"].is_null() || j["network"]["local_ip"].is_string());
    EXPECT_EQ(j["network"]["mdns_published"], false) << "no mDNS daemon here: the .local name is not offered";
    EXPECT_EQ(j["paths"]["media_dir"], (service.root() / "data/videos").string());
    EXPECT_EQ(j["paths"]["radio_watch_dir"], (service.root() / "data/radio_watched").string());
    // An ASSERT, because index 3 is read further down and must exist.
    ASSERT_EQ(j["watched_folders"].size(), 4u);
    std::vector<std::string> kinds;
    for (const auto& folder : j["watched_folders"]) {
        kinds.push_back(folder["kind"]);
        EXPECT_EQ(folder["watched"], true) << folder.dump();
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"videos", "backgrounds", "audio", "radio"}));
    // The radio folder is the fourth entry, and its path has to agree with the one given under
    // "paths".
    EXPECT_EQ(j["watched_folders"][3]["path"], j["paths"]["radio_watch_dir"]);
    EXPECT_EQ(client.get("/api/settings/display-output").json(), (ordered_json{{"cable", "kiosk"}, {"network", "kiosk"}}));
}

TEST(SettingsApi, RefusedChangesLeaveTableAndLiveValuesAlone) {
    auto service = admin_service();
    auto client = service.client();
    struct Case {
        ordered_json body;
        int status;
        std::string detail;  // empty: a validation list (422)
    };
    // A wrong type gives 422, a well-typed but unacceptable value 400. -1 and 500 both miss the
    // volume's range but get different messages. One bad field refuses the whole change: a volume
    // of 50 is fine, but the language "de" beside it means that neither is stored. An unknown key
    // alone counts as no parameter at all.
    const Case cases[] = {
        {ordered_json::object(), 400, "Aucun paramètre fourni"},
        {{{"unknown", 3}}, 400, "Aucun paramètre fourni"},
        {{{"volume_default", -1}}, 400, "volume_default doit être positif"},
        {{{"volume_default", 500}}, 400, "volume_default doit être compris entre 0 et 100"},
        {{{"volume_default", 50}, {"language", "de"}}, 400, "Langue invalide (attendu 'fr' ou 'en')"},
        {{{"language", "en"}, {"wait_time_between_courses", -5}}, 400, "wait_time_between_courses doit être positif"},
        {{{"theme", nullptr}}, 400, "theme ne peut pas être nul"},
        {{{"theme", "rose"}}, 400,
         "Thème invalide (attendu l'un de : automne, beige, charbon, chili, ciel, clair, coco, hiver, "
         "korvane-sombre, lavande, lune, menthe, miel, orchidee, taupe)"},
        {{{"active_logo", "other"}}, 400, "Logo actif invalide (attendu 'default' ou 'custom')"},
        {{{"active_logo", "custom"}}, 400, "Aucun logo personnalisé n'a été importé"},
        {{{"volume_default", "fort"}}, 422, ""},
        {{{"intro_animation_enabled", "yes"}}, 422, ""},
    };
    for (const auto& c : cases) {
        const auto r = put_json(client, "/api/settings", c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        if (!c.detail.empty()) {
            EXPECT_EQ(r.json()["detail"], c.detail) << c.body.dump();
        }
    }
    // Checked once, after all the refusals went through the same service: a single leaked change
    // would show here. The live values still hold their defaults, 100 and 10.
    EXPECT_EQ(service.app().settings().volume_default.load(), 100);
    EXPECT_EQ(service.app().settings().wait_time_between_courses.load(), 10);
    // No row at all is expected, not a row holding the default, so a refused change must not write
    // even that.
    for (const char* key : {"volume_default", "language", "theme", "active_logo", "wait_time_between_courses"})
        EXPECT_FALSE(stored(service, key)) << key;
}

TEST(SettingsApi, ChangesReachTableLiveValuesAndOnlyAppearanceIsBroadcast) {
    auto service = admin_service();
    auto client = service.client();
    // Connected before the first change, so a broadcast caused by the volume would arrive first
    // and fail the comparison at the end.
    Listener listener(service.port());

    // Zero is a real volume and must not be mistaken for a missing value.
    auto r = put_json(client, "/api/settings", {{"volume_default", 0}, {"radio_announcement_fade_ms", 900}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["volume_default"], 0);
    EXPECT_EQ(r.json()["radio_announcement_fade_ms"], 900);
    EXPECT_EQ(service.app().settings().volume_default.load(), 0);
    // The table keeps text: the number 0 is stored as "0", and the boolean further down as
    // "false".
    EXPECT_EQ(stored(service, "volume_default"), "0");

    // An unknown key beside valid ones is ignored, although the same kind of key alone is refused
    // with 400.
    r = put_json(client, "/api/settings", {{"language", "en"}, {"intro_animation_enabled", false}, {"ignored", 1}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["language"], "en");
    EXPECT_EQ(stored(service, "intro_animation_enabled"), "false");
    // The first broadcast seen is the one of the appearance change: the volume change sent none.
    const auto message = listener.ws.receive_json();
    ASSERT_TRUE(message);
    // The message carries the whole appearance, including the theme and the logo fields that this
    // change did not touch.
    EXPECT_EQ(*message, (ordered_json{{"event", "settings_change"}, {"theme", "korvane-sombre"}, {"language", "en"},
                                      {"intro_animation_enabled", false}, {"has_custom_logo", false},
                                      {"active_logo", "default"}}));
}

TEST(SettingsApi, LogoUploadShrinksReplacesAndFallsBackWhenTheFileGoes) {
    auto service = admin_service();
    auto client = service.client();
    Listener listener(service.port());
    const auto logo = service.root() / "data/branding/logo.png";
    const auto scratch = service.root() / "scratch";

    // 1600 x 800 is reduced to 800 x 400, which keeps the 2:1 shape. The upload also makes the
    // logo the active one, with no separate settings change.
    auto r = post_file(client, "/api/settings/logo", read_file(make_png(scratch / "wide.png", 1600, 800)), "wide.png");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), (ordered_json{{"has_custom_logo", true}, {"active_logo", "custom"}}));
    EXPECT_EQ(image_shape(logo), (std::array<int, 2>{800, 400}));
    const auto message = listener.next("settings_change");
    ASSERT_TRUE(message);
    // A logo upload announces only the two logo fields, unlike a change of language or theme.
    EXPECT_EQ(*message, (ordered_json{{"event", "settings_change"}, {"has_custom_logo", true}, {"active_logo", "custom"}}));

    // 300 x 200 already fits and keeps its size, so images are shrunk but not enlarged. It takes
    // the place of the first logo under the same file name.
    r = post_file(client, "/api/settings/logo", read_file(make_png(scratch / "small.png", 300, 200)), "small.png");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(image_shape(logo), (std::array<int, 2>{300, 200}));
    // The same request is refused while no logo has been imported; now that a file exists it is
    // accepted.
    EXPECT_EQ(put_json(client, "/api/settings", {{"active_logo", "custom"}}).status, 200);

    // The file is removed without telling the service. "custom" was stored by the request just
    // above, so the answer has to follow the file that is really there and fall back to the
    // default.
    fs::remove(logo);
    const auto settings = client.get("/api/settings").json();
    EXPECT_EQ(settings["has_custom_logo"], false);
    EXPECT_EQ(settings["active_logo"], "default");

    for (int i = 0; i < 2; ++i) {  // deleting twice is not an error
        r = client.request("DELETE", "/api/settings/logo");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.json(), (ordered_json{{"has_custom_logo", false}, {"active_logo", "default"}}));
    }
    // Deletion writes "default" to the table, so a logo imported later is not made active by an
    // old stored value.
    EXPECT_EQ(stored(service, "active_logo"), "default");
}

TEST(SettingsApi, UnusableLogosAreRefusedAndTheCurrentOneKept) {
    auto service = admin_service();
    auto client = service.client();
    const auto logo = service.root() / "data/branding/logo.png";
    // A valid logo goes in first, so that the refusals below have something to leave untouched.
    ASSERT_EQ(post_file(client, "/api/settings/logo", read_file(make_png(service.root() / "s/ok.png", 120, 60))).status, 200);
    const auto before = read_file(logo);

    // 10 x 1024 x 1024 is 10,485,760 bytes, and the limit itself is allowed: a text of exactly
    // this size passes the size check and fails only as an image, while one more byte is refused
    // for its size.
    const std::string at_limit(10 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        std::string content;
        std::string detail;
    };
    // The canvas case announces 900 million pixels. The truncated file keeps the first 200 bytes
    // of a real PNG, signature included, so recognising the signature is not enough to accept it.
    const Case cases[] = {
        {"one byte over 10 MiB", at_limit + "x", "Fichier trop volumineux (10 Mo max)"},
        {"exactly 10 MiB of text", at_limit, "Image illisible"},
        {"a text file", "bonjour, ceci n'est pas une image", "Image illisible"},
        {"a 30000 x 30000 canvas", png_announcing(30000, 30000), "Image illisible"},
        {"a truncated PNG", read_file(make_png(service.root() / "s/cut.png", 400, 400)).substr(0, 200), "Image illisible"},
    };
    for (const auto& c : cases) {
        const auto r = post_file(client, "/api/settings/logo", c.content);
        EXPECT_EQ(r.status, 400) << c.name;
        EXPECT_EQ(r.json()["detail"], c.detail) << c.name;
    }
    // Compared byte for byte: a refused upload may not even rewrite the current logo.
    EXPECT_EQ(read_file(logo), before);
    // Refused uploads leave no temporary files behind either.
    EXPECT_EQ(files_below(service.root() / "data/tmp"), 0u);
    // The form is written by hand because it must lack the expected file field. That is a
    // malformed request, hence 422, where an unusable image gives 400.
    EXPECT_EQ(client.request("POST", "/api/settings/logo", {{"Content-Type", "multipart/form-data; boundary=b"}},
                             "--b\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--b--\r\n")
                  .status,
              422);
}

TEST(SettingsApi, ConcurrentLogoUploadsTakeTurnsInTheImageLaneWhileTheOtherRoutesAnswer) {
    TempDir dir;
    const auto bin = dir.path() / "bin";
    const auto lane = dir.path() / "lane";
    fs::create_directories(bin);
    fs::create_directories(lane);
    const auto real_vips = process::run({"sh", "-c", "command -v vips"}).out;
    ASSERT_FALSE(real_vips.empty());
    // Every resize waits at the door until the test opens it: while one waits, the test knows that
    // image work is running. A resize that finds another in the room notes the overlap.
    const auto room = lane / "room";
    // mkdir either creates the room or fails because it exists, in one step, so two resizes inside
    // at once leave a line in "overlaps". The room is taken before the line in "started" is
    // written: a test that counts one start can rely on the room being there. Calls other than
    // "thumbnail" go straight to the real program.
    write_stand_in_program(
        bin, "vips",
        "if [ \"$1\" = thumbnail ]; then\n"
        "  mkdir '" + room.string() + "' 2>/dev/null || echo overlap >> '" + (lane / "overlaps").string() + "'\n"
        "  echo $$ >> '" + (lane / "started").string() + "'\n"
        "  while [ ! -e '" + (lane / "open").string() + "' ]; do sleep 0.02; done\n"
        "  '" + real_vips.substr(0, real_vips.find('\n')) + "' \"$@\"; status=$?\n"
        "  rmdir '" + room.string() + "'\n"
        "  exit $status\n"
        "fi\n"
        "exec '" + real_vips.substr(0, real_vips.find('\n')) + "' \"$@\"");
    ServiceProcessOptions options;
    options.env["PATH"] = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const auto root = dir.path() / "service";
    ServiceProcess service(root, options);
    const auto png = read_file(make_png(dir.path() / "logo-source.png", 1200, 600));

    constexpr int uploads = 8;
    // Sized before any thread starts, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<HttpResult> answers(uploads);
    std::vector<std::thread> senders;
    for (int i = 0; i < uploads; ++i) {
        // The index is captured by value: the loop goes on changing i while the threads run.
        senders.emplace_back([&, i] {
            HttpClient client(service.port());
            answers[static_cast<std::size_t>(i)] = post_file(client, "/api/settings/logo", png, "logo.png");
        });
    }
    // One line per resize begun. Before the first one the file does not exist, the stream reads
    // nothing and the count is 0.
    const auto started = [&] {
        std::ifstream in(lane / "started");
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    // The outcome is kept and asserted only after the joins. Leaving the test here would destroy
    // threads that are still joinable, which ends the whole program.
    const bool resizing = poll_until([&] { return started() == 1; }, std::chrono::seconds(60));
    if (resizing) {
        // The first resize is held at its door: the service answers everything else meanwhile, and no
        // other image work has started beside it.
        HttpClient client(service.port());
        EXPECT_EQ(client.get("/api/health").status, 200);
        EXPECT_EQ(client.get("/api/settings").status, 200);
        EXPECT_EQ(started(), 1);
        EXPECT_TRUE(fs::exists(room));
    }
    // Opened even if no resize was seen: one that started late would otherwise wait forever, and
    // the joins with it.
    write_file(lane / "open", "");
    for (auto& sender : senders) sender.join();
    ASSERT_TRUE(resizing);

    for (const auto& answer : answers) {
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.json(), (ordered_json{{"has_custom_logo", true}, {"active_logo", "custom"}}));
    }
    // Eight uploads give eight lines, so each one had its own resize and none was skipped or
    // merged with another.
    EXPECT_EQ(started(), uploads);
    // The file appears only when a resize found the room taken, so its absence shows that they ran
    // one after another.
    EXPECT_FALSE(fs::exists(lane / "overlaps")) << read_file(lane / "overlaps");
    // Whole, and nothing half-written beside it.
    const auto branding = root / "data/branding";
    EXPECT_EQ(entries_in(branding), std::set<std::string>{"logo.png"});
    // 1200 x 600 becomes 800 x 400, so the file left by the last upload is a complete, readable
    // image.
    EXPECT_EQ(image_shape(branding / "logo.png"), (std::array<int, 2>{800, 400}));
}

TEST(SettingsApi, CinemaOutputStopsOnlyItsChannelAndRecordsWhatWasPlaying) {
    auto service = admin_service();
    auto client = service.client();
    auto& states = service.app().playback_states();
    // The states are changed on the service's own loop rather than from the test's thread. Both
    // channels get a video, so that stopping the wrong one would show.
    service.on_loop([&] {
        states.get(core::Channel::network).load({.id = 7, .title = "Cardio 45"});
        states.get(core::Channel::cable).load({.id = 8, .title = "Yoga"});
    });
    Listener listener(service.port());

    auto r = put_json(client, "/api/settings/display-output", {{"channel", "network"}, {"output", "cinema"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), (ordered_json{{"cable", "kiosk"}, {"network", "cinema"}}));
    // Two events are awaited in turn: the stop of the network channel, then the announcement of
    // its new output.
    const auto stop = listener.next("state_change");
    ASSERT_TRUE(stop);
    EXPECT_EQ((*stop)["channel"], "network");
    const auto event = listener.next("display_output");
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, (ordered_json{{"event", "display_output"}, {"channel", "network"}, {"output", "cinema"}}));

    ordered_json snapshots;
    // The snapshots are read right after the call and captured by reference, so this relies on
    // on_loop returning only once the function has run.
    service.on_loop([&] {
        snapshots["cable"] = states.get(core::Channel::cable).snapshot();
        snapshots["network"] = states.get(core::Channel::network).snapshot();
    });
    EXPECT_TRUE(snapshots["network"]["current_video"].is_null());
    EXPECT_EQ(snapshots["cable"]["current_video"]["title"], "Yoga");
    {
        // Exactly one row: the title of the stopped video is recorded, and "Yoga", still playing
        // on the cable channel, leaves none. The braces close the session before the next request.
        db::Session session(service.app().engine());
        const auto rows = session.query("SELECT event_type, detail FROM activity_log");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].get_text("event_type"), "playback_stopped");
        EXPECT_EQ(rows[0].get_opt_text("detail"), "Cardio 45");
    }

    // Going back to the kiosk does not bring the stopped video back: the channel stays empty.
    r = put_json(client, "/api/settings/display-output", {{"channel", "network"}, {"output", "kiosk"}});
    EXPECT_EQ(r.json(), (ordered_json{{"cable", "kiosk"}, {"network", "kiosk"}}));
    service.on_loop([&] { snapshots["network"] = states.get(core::Channel::network).snapshot(); });
    EXPECT_TRUE(snapshots["network"]["current_video"].is_null());
}

TEST(SettingsApi, DisplayOutputRefusalsAndOddStoredValues) {
    auto service = admin_service();
    auto client = service.client();
    struct Case {
        ordered_json body;
        int status;
        const char* detail;
    };
    // In the first case both values are wrong and the message names the channel, so the channel is
    // checked first. A missing or null field is refused earlier, with 422, and a null detail here
    // means that the text is not compared.
    const Case cases[] = {
        {{{"channel", "lobby"}, {"output", "nowhere"}}, 400, "Canal invalide (attendu 'cable' ou 'network')"},
        {{{"channel", "cable"}, {"output", "tv"}}, 400, "Sortie invalide (attendu 'kiosk' ou 'cinema')"},
        {{{"output", "cinema"}}, 422, nullptr},
        {{{"channel", "cable"}, {"output", nullptr}}, 422, nullptr},
    };
    for (const auto& c : cases) {
        const auto r = put_json(client, "/api/settings/display-output", c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        if (c.detail) {
            EXPECT_EQ(r.json()["detail"], c.detail);
        }
    }
    {
        // The route refuses an output it does not know, so the odd value is written straight to
        // the table. Reading it back has to give "kiosk" instead of passing "projector" on to the
        // clients.
        db::Session session(service.app().engine());
        db::write_setting(session, "display_output_cable", "projector");
        session.commit();
    }
    EXPECT_EQ(client.get("/api/settings/display-output").json()["cable"], "kiosk");
}

TEST(SettingsApi, GaugesDescribeTheVolumeAndTheMachine) {
    // The relative media folder lies under the service root. Its parent is removed after the
    // start, so neither "not-yet/videos" nor "not-yet" exists when the gauge is read, and the path
    // answered is the root, the nearest folder above that does.
    auto service = admin_service({.env = {{"ZORVEL_MEDIA_DIR", "not-yet/videos"}}});
    fs::remove_all(service.root() / "not-yet");
    auto client = service.client();
    const auto storage = client.get("/api/settings/storage");
    ASSERT_EQ(storage.status, 200) << storage.body;
    const auto s = storage.json();
    EXPECT_EQ(s["path"], service.root().string());
    EXPECT_GT(s["total_bytes"].get<std::uint64_t>(), 0u);
    // Not an equality: a file system can hold back blocks that count neither as used nor as free
    // to ordinary users.
    EXPECT_LE(s["used_bytes"].get<std::uint64_t>() + s["free_bytes"].get<std::uint64_t>(),
              s["total_bytes"].get<std::uint64_t>());
    EXPECT_TRUE(s["used_percent"].is_number());

    const auto system = client.get("/api/settings/system");
    ASSERT_EQ(system.status, 200) << system.body;
    const auto m = system.json();
    // These figures change from one machine and moment to the next, so only their bounds are
    // checked.
    EXPECT_GE(m["cpu_percent"].get<double>(), 0.0);
    EXPECT_LE(m["cpu_percent"].get<double>(), 100.0);
    EXPECT_EQ(m["memory_used_bytes"].get<std::uint64_t>() <= m["memory_total_bytes"].get<std::uint64_t>(), true);
}
