// The schedule API and the interrupted-playback routes over real HTTP against the assembled service.

#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "live/playback_states.hpp"
#include "scheduling/recurrence_rule.hpp"
#include "scheduling/schedule_service.hpp"
#include "support/test_service.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace zorvel::scheduling {
namespace {

using nlohmann::ordered_json;
using test::HttpResult;

// The service reads its local zone once, from TZ: pin one that has daylight saving.
[[maybe_unused]] const bool zone_pinned = (::setenv("TZ", "Europe/Paris", 1), true);

// One service is started for the whole suite, and the time zone pinned above is in the environment
// before it starts. Library rows stay from test to test, so tests work with the ids they get back
// and not with fixed ones.
class ScheduleRoutesTest : public ::testing::Test {
protected:
    // Static because it is shared by the tests of a suite; the suite set-up creates it and the
    // tear-down destroys it.
    static inline std::unique_ptr<test::TestService> service;
    // Built anew for each test from the service's port, which is possible because the suite set-up
    // runs before a test object is constructed.
    test::HttpClient client{service->port()};

    static void SetUpTestSuite() { service = std::make_unique<test::TestService>(); }
    static void TearDownTestSuite() { service.reset(); }

    // Clears the four tables whose contents the tests count or list. Videos and playlists are left
    // alone.
    void SetUp() override {
        sql("DELETE FROM schedules");
        sql("DELETE FROM schedule_overrides");
        sql("DELETE FROM playback_state");
        sql("DELETE FROM activity_log");
    }

    // Goes to the database beside the API, to prepare states that the routes would refuse or do
    // not offer. The commit makes the change visible to the service, and the returned id has a
    // meaning only after an insert.
    std::int64_t sql(const std::string& statement, std::vector<db::Value> params = {}) {
        db::Session s(service->app().engine());
        auto r = s.execute(statement, std::move(params));
        s.commit();
        return r.last_insert_id;
    }
    // The table name is joined into the statement because a placeholder can stand for a value but
    // not for a name; pass a fixed table name.
    std::int64_t count(const std::string& table) {
        db::Session s(service->app().engine());
        return s.query_one("SELECT COUNT(*) AS n FROM " + table)->get_int("n");
    }
    // The random number keeps file paths apart when a title is used more than once, since videos
    // outlive the test that added them.
    std::int64_t video(const std::string& title, double duration = 3600.0) {
        return sql("INSERT INTO videos (file_path, title, program, duration_seconds, thumbnail_path, imported_at, "
                   "source) VALUES (?, ?, 'Cardio', ?, ?, ?, 'upload')",
                   {"/v/" + title + std::to_string(std::rand()) + ".mp4", title, duration, "/thumbs/" + title + ".jpg",
                    db::utc_now_text()});
    }
    // The index in the list becomes the position, so the playing order is the order given and not
    // that of the ids.
    std::int64_t playlist(const std::string& name, const std::vector<std::int64_t>& videos) {
        const auto id = sql("INSERT INTO playlists (name, created_at) VALUES (?, ?)", {name, db::utc_now_text()});
        for (std::size_t i = 0; i < videos.size(); ++i) {
            sql("INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (?, ?, ?)",
                {id, videos[i], std::int64_t(i)});
        }
        return id;
    }
    // A body left out is JSON null and is sent as an empty string, not as the word null.
    HttpResult send(const std::string& method, const std::string& target, const ordered_json& body = nullptr) {
        return client.request(method, target, {{"content-type", "application/json"}},
                              body.is_null() ? std::string() : body.dump());
    }
    // A valid body for a video on Monday and Wednesday at 09:30. Keys in extra overwrite these or
    // are added, so a test names only what it changes: {{"time_of_day", "24:00"}} alone makes a
    // body with one wrong field.
    ordered_json weekly(std::int64_t video_id, ordered_json extra = ordered_json::object()) {
        ordered_json body{{"target_type", "video"}, {"target_id", video_id}, {"schedule_type", "recurring"},
                          {"days_of_week", {0, 2}}, {"time_of_day", "09:30"}};
        for (auto& [k, v] : extra.items()) body[k] = v;
        return body;
    }
    // Takes the first object by value, so a base such as window can be reused unchanged; on a
    // shared key the second object wins.
    static ordered_json merged(ordered_json a, const ordered_json& b) {
        for (auto& [k, v] : b.items()) a[k] = v;
        return a;
    }
    // The timer is read on the service's own loop and not from the test's thread. The lambda
    // writes to a local variable that is returned right after, so this relies on on_loop waiting
    // for it to finish.
    bool has_job(const std::string& name) {
        bool found = false;
        service->on_loop([&] { found = service->app().schedule_service().timer()->has_job(name); });
        return found;
    }
    // Cut to whole seconds, and stored without an offset, which the API reads as UTC.
    static std::string in_future(std::chrono::hours ahead) {
        return db::format_stored_time(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + ahead);
    }
};

TEST_F(ScheduleRoutesTest, CreateReadListUpdateAndDelete) {
    const auto v = video("Pilates");
    // The days arrive unsorted and with a duplicate, and come back as 0 and 4. The unknown channel
    // "salle 2" is not refused but turned into cable.
    auto created = send("POST", "/api/schedule", weekly(v, {{"days_of_week", {4, 0, 4}}, {"channel", "salle 2"}}));
    ASSERT_EQ(created.status, 200) << created.body;
    const auto body = created.json();
    const auto id = body["id"].get<std::int64_t>();
    // The dumps are compared so that the order of the keys is checked too.
    EXPECT_EQ(body.dump(), ordered_json({{"id", id}, {"channel", "cable"}, {"target_type", "video"}, {"target_id", v},
                                         {"target_title", "Pilates"}, {"target_program", "Cardio"},
                                         {"schedule_type", "recurring"}, {"run_at", nullptr},
                                         {"days_of_week", {0, 4}}, {"time_of_day", "09:30"}, {"active", true},
                                         {"override_count", 0}, {"end_time", nullptr}, {"is_24_7", false}})
                               .dump());
    // Creating an active schedule also puts its job into the timer, without a restart of the
    // service.
    EXPECT_TRUE(has_job(job_id(id)));
    EXPECT_EQ(send("GET", "/api/schedule/" + std::to_string(id)).json(), body);

    const auto radio_channel = send("POST", "/api/schedule", weekly(v, {{"channel", "network"}})).json()["id"];
    EXPECT_EQ(send("GET", "/api/schedule?channel=network").json().size(), 1u);
    // An unknown channel in the list filter is ignored and does not mean cable: both the cable and
    // the network schedule come back.
    const auto all = send("GET", "/api/schedule?channel=ailleurs").json();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"], radio_channel) << "newest first";

    // A field left out takes its default: no `active` makes it active, no `channel` moves it to cable.
    auto updated = send("PUT", "/api/schedule/" + std::to_string(id), weekly(v, {{"active", false}}));
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_FALSE(updated.json()["active"]);
    // Making a schedule inactive takes its job out of the timer while the row stays.
    EXPECT_FALSE(has_job(job_id(id)));
    // The PUT replaces the whole schedule, so a body without "active" switches the schedule on
    // again, and the next check finds the job back in the timer.
    EXPECT_TRUE(send("PUT", "/api/schedule/" + std::to_string(id), weekly(v)).json()["active"]);
    EXPECT_TRUE(has_job(job_id(id)));

    send("POST", "/api/schedule/" + std::to_string(id) + "/overrides",
         {{"occurrence_date", "2026-06-03"}, {"action", "cancelled"}});
    auto deleted = send("DELETE", "/api/schedule/" + std::to_string(id));
    EXPECT_EQ(deleted.json(), ordered_json({{"message", "Programmation supprimée avec succès"}}));
    // The override created just before goes with its schedule, and so does the timer job.
    EXPECT_EQ(count("schedule_overrides"), 0);
    EXPECT_FALSE(has_job(job_id(id)));
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/schedule/"}, {"PUT", "/api/schedule/"}, {"DELETE", "/api/schedule/"}}) {
        // A valid body is sent with all three methods, so the 404 comes from the missing row and
        // not from a refused body.
        auto r = send(method, path + std::to_string(id), weekly(v));
        EXPECT_EQ(r.status, 404) << method;
        EXPECT_EQ(r.json()["detail"], "Programmation non trouvée") << method;
    }
    // An id that is not a number fails while the path is read, hence 422 and not 404.
    EXPECT_EQ(send("GET", "/api/schedule/abc").status, 422);

    db::Session s(service->app().engine());
    std::vector<std::string> events;
    for (const auto& row : s.query("SELECT event_type, detail FROM activity_log ORDER BY id")) {
        events.push_back(row.get_text("event_type") + ": " + row.get_opt_text("detail").value_or(""));
    }
    // Six entries for the six changes, in the order they were made. The reads and the requests
    // answered with 404 or 422 leave none.
    EXPECT_EQ(events, (std::vector<std::string>{"schedule_created: Pilates (recurring)",
                                                "schedule_created: Pilates (recurring)", "schedule_updated: Pilates",
                                                "schedule_updated: Pilates", "schedule_override_created: 2026-06-03 — cancelled",
                                                "schedule_deleted: Pilates"}));
}

TEST_F(ScheduleRoutesTest, RefusedInputsAnswerTheirMessageAndStoreNothing) {
    const auto v = video("Boxe");
    const auto radio = sql("INSERT INTO radio_playlists (name, is_default, created_at) VALUES ('Matin', 0, ?)",
                           {db::utc_now_text()});
    // One second back is enough to be refused, whatever fraction of a second was cut off.
    const auto past = db::format_stored_time(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                                             std::chrono::seconds(1));
    // Laid over the weekly body, this turns the video target into a radio playlist, the target for
    // which the end time is checked.
    const ordered_json radio_window{{"target_type", "radio_playlist"}, {"target_id", radio}};
    struct Case {
        ordered_json body;
        int status;
        // Empty for the 422 cases, where the body itself cannot be read as a request and the text
        // is not checked.
        std::string detail;
    };
    // The case with video 999 and the time 99:99 shows the order of the checks: the missing target
    // is reported before the bad time. An end equal to the start is refused too, since a window
    // has to end later on the same day.
    const std::vector<Case> cases = {
        {weekly(v, {{"time_of_day", "24:00"}}), 400, "Heure invalide (attendu HH:MM)"},
        {weekly(v, {{"time_of_day", "9:30"}}), 400, "Heure invalide (attendu HH:MM)"},
        {weekly(v, {{"time_of_day", "09:60"}}), 400, "Heure invalide (attendu HH:MM)"},
        {weekly(v, {{"time_of_day", nullptr}}), 400, "Heure invalide (attendu HH:MM)"},
        {weekly(v, {{"days_of_week", {0, 7}}}), 400, "Jour de semaine invalide (attendu 0=lundi à 6=dimanche)"},
        {weekly(v, {{"days_of_week", {-1}}}), 400, "Jour de semaine invalide (attendu 0=lundi à 6=dimanche)"},
        {weekly(v, {{"days_of_week", ordered_json::array()}}), 400,
         "Une programmation récurrente nécessite au moins un jour de la semaine"},
        {weekly(v, {{"schedule_type", "once"}}), 400, "Une programmation ponctuelle nécessite une date/heure"},
        {weekly(v, {{"schedule_type", "once"}, {"run_at", past}}), 400,
         "Une programmation ponctuelle doit être dans le futur"},
        {weekly(999, {{"time_of_day", "99:99"}}), 400, "Cible introuvable (video 999)"},
        {weekly(v, {{"target_type", "playlist"}}), 400, fmt::format("Cible introuvable (playlist {})", v)},
        {weekly(radio, merged(radio_window, {{"time_of_day", "10:00"}, {"end_time", "10:00"}})), 400,
         "L'heure de fin doit être après l'heure de début (fenêtres à cheval sur minuit non prises en charge)"},
        {weekly(radio, merged(radio_window, {{"end_time", "9:00"}})), 400, "Heure de fin invalide (attendu HH:MM)"},
        {weekly(v, {{"target_type", "concert"}}), 422, ""},
        {weekly(v, {{"target_id", "sept"}}), 422, ""},
        {weekly(v, {{"run_at", "demain matin"}}), 422, ""},
        {ordered_json{{"target_id", v}, {"schedule_type", "recurring"}}, 422, ""},
    };
    // All cases run against the same service, and the counts at the end cover them together.
    for (const auto& c : cases) {
        auto r = send("POST", "/api/schedule", c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump() << " -> " << r.body;
        if (!c.detail.empty()) {
            EXPECT_EQ(r.json()["detail"], c.detail) << c.body.dump();
        }
    }
    // A refusal leaves no trace: no schedule row, and no entry in the activity log.
    EXPECT_EQ(count("schedules"), 0);
    EXPECT_EQ(count("activity_log"), 0);
}

TEST_F(ScheduleRoutesTest, NormalisedForms) {
    const auto v = video("Yoga");
    const auto radio = sql("INSERT INTO radio_playlists (name, is_default, created_at) VALUES ('Matin', 0, ?)",
                           {db::utc_now_text()});
    // For a video the end time and the round-the-clock flag are dropped, not refused. An end equal
    // to the start, as here, would be an error for a radio playlist.
    auto ok = send("POST", "/api/schedule", weekly(v, {{"time_of_day", "23:59"}, {"end_time", "23:59"}, {"is_24_7", true}}));
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.json()["end_time"], nullptr);
    EXPECT_EQ(ok.json()["is_24_7"], false);

    // The end equals the start, which is refused for an ordinary window. With is_24_7 set the end
    // time is discarded, so the request passes.
    const ordered_json window{{"target_type", "radio_playlist"}, {"target_id", radio}, {"channel", "radio"},
                              {"time_of_day", "10:00"}, {"end_time", "10:00"}, {"is_24_7", true}};
    auto always = send("POST", "/api/schedule", weekly(radio, window));
    ASSERT_EQ(always.status, 200) << always.body;
    EXPECT_EQ(always.json()["is_24_7"], true);
    EXPECT_EQ(always.json()["end_time"], nullptr);
    const auto always_id = always.json()["id"].get<std::int64_t>();
    // Without an end time there is nothing to stop, so only the start job may exist.
    EXPECT_FALSE(has_job(job_id_end(always_id)));

    // The same window with the flag off and an end at 12:00 keeps its end and gets a second job
    // for it.
    auto ranged = send("POST", "/api/schedule", weekly(radio, merged(window, {{"end_time", "12:00"}, {"is_24_7", false}})));
    EXPECT_EQ(ranged.json()["end_time"], "12:00");
    EXPECT_TRUE(has_job(job_id_end(ranged.json()["id"].get<std::int64_t>())));
    db::Session s(service->app().engine());
    // The stored rule has an end_time but no mode, because a field that is not set is left out of
    // the text.
    EXPECT_EQ(s.query_one("SELECT recurrence_rule FROM schedules WHERE id = ?", {ranged.json()["id"].get<std::int64_t>()})
                  ->get_text("recurrence_rule"),
              R"({"days_of_week": [0, 2], "time": "10:00", "end_time": "12:00"})");

    // A one-time schedule takes only run_at: the days are dropped and the time "nope" is not even
    // checked, although it would be refused for a recurring one.
    auto once = send("POST", "/api/schedule",
                     {{"target_type", "video"}, {"target_id", v}, {"schedule_type", "once"},
                      {"run_at", "2099-06-01T12:00:00+02:00"}, {"days_of_week", {1}}, {"time_of_day", "nope"}});
    ASSERT_EQ(once.status, 200) << once.body;
    // 12:00 at +02:00 is answered as 10:00 at +00:00, so the offset sent is converted and not
    // kept.
    EXPECT_EQ(once.json()["run_at"], "2099-06-01T10:00:00+00:00");
    EXPECT_EQ(once.json()["days_of_week"], nullptr);
    EXPECT_TRUE(has_job(job_id(once.json()["id"].get<std::int64_t>())));
}

TEST_F(ScheduleRoutesTest, Overrides) {
    const auto v = video("Zumba"), other = video("Salsa");
    const auto id = send("POST", "/api/schedule", weekly(v)).json()["id"].get<std::int64_t>();
    const auto path = "/api/schedule/" + std::to_string(id) + "/overrides";
    // A date without leading zeros is accepted and given back as written. The replacement is
    // ignored because the action is a cancellation, and its fields come back as null.
    auto first = send("POST", path, {{"occurrence_date", "2026-6-3"}, {"action", "cancelled"},
                                     {"replacement_target_type", "video"}, {"replacement_target_id", other}});
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json().dump(), ordered_json({{"id", first.json()["id"]}, {"occurrence_date", "2026-6-3"},
                                                 {"action", "cancelled"}, {"replacement_target_type", nullptr},
                                                 {"replacement_target_id", nullptr}, {"replacement_title", nullptr}})
                                       .dump());
    // The same day as before, written with zeros. It takes the place of the first override, so the
    // count below stays at 1.
    auto second = send("POST", path, {{"occurrence_date", "2026-06-03"}, {"action", "replaced"},
                                      {"replacement_target_type", "video"}, {"replacement_target_id", other}});
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(second.json()["replacement_title"], "Salsa");
    EXPECT_EQ(send("GET", "/api/schedule/" + std::to_string(id)).json()["override_count"], 1);

    // A one-time schedule, needed to show that overrides are refused for this type; it lies five
    // hours ahead because a past time would not be accepted.
    const auto once = send("POST", "/api/schedule",
                           {{"target_type", "video"}, {"target_id", v}, {"schedule_type", "once"}, {"run_at", in_future(std::chrono::hours(5))}})
                          .json()["id"];
    struct Case {
        // The path varies by case because two of the refusals depend on the schedule addressed and
        // not on the body.
        std::string path;
        ordered_json body;
        int status;
        std::string detail;
    };
    // A replacement id of 0 counts as no target and gets the message for a missing one, while 4242
    // is looked up and reported as not found. The 30 February has the right form but is no date.
    const std::vector<Case> cases = {
        {"/api/schedule/" + once.dump() + "/overrides", {{"occurrence_date", "2026-06-03"}, {"action", "cancelled"}}, 400,
         "Les overrides ne s'appliquent qu'aux programmations récurrentes"},
        {"/api/schedule/99999/overrides", {{"occurrence_date", "2026-06-03"}, {"action", "cancelled"}}, 404,
         "Programmation non trouvée"},
        {path, {{"occurrence_date", "2026-02-30"}, {"action", "cancelled"}}, 400, "Date d'occurrence invalide (attendu YYYY-MM-DD)"},
        {path, {{"occurrence_date", "03/06/2026"}, {"action", "cancelled"}}, 400, "Date d'occurrence invalide (attendu YYYY-MM-DD)"},
        {path, {{"occurrence_date", "2026-06-04"}, {"action", "replaced"}}, 400,
         "Une occurrence remplacée nécessite une cible de remplacement"},
        {path, {{"occurrence_date", "2026-06-04"}, {"action", "replaced"}, {"replacement_target_type", "video"}, {"replacement_target_id", 0}},
         400, "Une occurrence remplacée nécessite une cible de remplacement"},
        {path, {{"occurrence_date", "2026-06-04"}, {"action", "replaced"}, {"replacement_target_type", "playlist"}, {"replacement_target_id", 4242}},
         400, "Cible introuvable (playlist 4242)"},
        {path, {{"occurrence_date", "2026-06-04"}, {"action", "moved"}}, 422, ""},
    };
    for (const auto& c : cases) {
        auto r = send("POST", c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump() << " -> " << r.body;
        if (!c.detail.empty()) {
            EXPECT_EQ(r.json()["detail"], c.detail) << c.body.dump();
        }
    }
    // Only the override that replaced the first one is left, so none of the refused requests was
    // stored.
    EXPECT_EQ(count("schedule_overrides"), 1);

    const auto override_id = second.json()["id"].dump();
    // The override exists but belongs to the other schedule, so the pair in the path does not
    // match and the answer is 404. The same id under its own schedule is removed below.
    auto wrong = send("DELETE", "/api/schedule/" + once.dump() + "/overrides/" + override_id);
    EXPECT_EQ(wrong.status, 404);
    EXPECT_EQ(wrong.json()["detail"], "Override non trouvé");
    auto removed = send("DELETE", path + "/" + override_id);
    EXPECT_EQ(removed.json(), ordered_json({{"message", "Override supprimé, l'occurrence redevient normale"}}));
    EXPECT_EQ(count("schedule_overrides"), 0);
}

TEST_F(ScheduleRoutesTest, OccurrencesAndNextClass) {
    // With no schedule at all the answer is a JSON null with a body, not an error.
    EXPECT_EQ(send("GET", "/api/schedule/next").json(), nullptr);
    const auto v = video("Matin"), other = video("Remplacement");
    const auto id = send("POST", "/api/schedule", weekly(v, {{"days_of_week", {0, 1, 2, 3, 4, 5, 6}}, {"time_of_day", "06:00"}}))
                        .json()["id"]
                        .get<std::int64_t>();
    // The plus of the offset is sent as %2B, since a bare plus in a query can be read as a space.
    // The end is 22:00 UTC on the 29th, so the run of the 30th stays outside.
    auto r = send("GET", "/api/schedule/occurrences?start=2026-03-28T00:00:00Z&end=2026-03-30T00:00:00%2B02:00");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto list = r.json();
    ASSERT_EQ(list.size(), 2u);
    // The two runs are at 05:00 and 04:00 UTC; the local hour stays at 06:00 across the night of
    // the clock change.
    EXPECT_EQ(list[0]["run_at"], "2026-03-28T06:00:00+01:00");
    EXPECT_EQ(list[1]["run_at"], "2026-03-29T06:00:00+02:00");

    // The end has to be later than the start, so an empty window is refused with 400. A missing or
    // unreadable bound, as in the two requests below, gives 422.
    EXPECT_EQ(send("GET", "/api/schedule/occurrences?start=2026-03-28T00:00:00&end=2026-03-28T00:00:00").status, 400);
    EXPECT_EQ(send("GET", "/api/schedule/occurrences?start=2026-03-28T00:00:00&end=2026-03-28T00:00:00").json()["detail"],
              "La date de fin doit être postérieure à la date de début");
    EXPECT_EQ(send("GET", "/api/schedule/occurrences?end=2026-03-28T00:00:00").status, 422);
    EXPECT_EQ(send("GET", "/api/schedule/occurrences?start=hier&end=2026-03-28T00:00:00").status, 422);
    // The schedule went to cable by default, so a filter on network finds nothing.
    EXPECT_EQ(send("GET", "/api/schedule/occurrences?start=2026-03-28T00:00:00Z&end=2026-03-30T00:00:00Z&channel=network")
                  .json()
                  .size(),
              0u);

    // The next class skips a cancelled day and shows a replacement's title.
    const auto next = send("GET", "/api/schedule/next").json();
    ASSERT_TRUE(next.is_object()) << next.dump();
    EXPECT_EQ(next["title"], "Matin");
    // The first ten characters are the local date, as YYYY-MM-DD, which is how an override names
    // its day.
    const auto day = next["run_at"].get<std::string>().substr(0, 10);
    const auto path = "/api/schedule/" + std::to_string(id) + "/overrides";
    send("POST", path, {{"occurrence_date", day}, {"action", "cancelled"}});
    const auto after = send("GET", "/api/schedule/next").json();
    // The cancelled run is passed over and the search goes on to a later day.
    EXPECT_NE(after["run_at"].get<std::string>().substr(0, 10), day);
    // The day is taken from the answer, so the replacement falls on whichever run is now next.
    send("POST", path, {{"occurrence_date", after["run_at"].get<std::string>().substr(0, 10)}, {"action", "replaced"},
                        {"replacement_target_type", "video"}, {"replacement_target_id", other}});
    EXPECT_EQ(send("GET", "/api/schedule/next").json()["title"], "Remplacement");
    EXPECT_EQ(send("GET", "/api/schedule/next?channel=radio").json(), nullptr);

    // A stored rule that cannot be read fails the planning, not the list.
    sql("INSERT INTO schedules (target_type, target_id, schedule_type, recurrence_rule, active, channel) "
        "VALUES ('video', ?, 'recurring', 'pas du json', 1, 'cable')",
        {v});
    // Finding the next class has to expand the rules, so one unreadable rule fails the request;
    // the list below still answers with the bad row in the table.
    EXPECT_EQ(send("GET", "/api/schedule/next").status, 500);
    EXPECT_EQ(send("GET", "/api/schedule").status, 200);
}

// Writes rows as an interruption would have left them, then reads and resumes them through the
// routes. The base SetUp still empties playback_state before each test.
class InterruptedRoutesTest : public ScheduleRoutesTest {
protected:
    // A video that was cut off: it carries the video and the position reached, and no target.
    std::int64_t schedule_row(std::int64_t video_id, double position, const std::string& channel = "cable") {
        return sql("INSERT INTO playback_state (video_id, position_seconds, cause, channel, interrupted_at) VALUES "
                   "(?, ?, 'schedule', ?, '2026-07-21 10:00:00.000000')",
                   {video_id, position, channel});
    }
    // A start that was put off: it carries a target type and id, and neither a video nor a
    // position. The two kinds of row are resumed differently.
    std::int64_t coach_row(const std::string& type, std::int64_t id) {
        return sql("INSERT INTO playback_state (target_type, target_id, cause, channel, interrupted_at) VALUES "
                   "(?, ?, 'coach_priority', 'cable', '2026-07-21 10:00:00.000000')",
                   {type, id});
    }
    // The snapshot is taken on the service's loop, as in has_job, and filled by reference before
    // the call returns.
    ordered_json cable_state() {
        ordered_json state;
        service->on_loop([&] { state = service->app().playback_states().get(core::Channel::cable).snapshot(); });
        return state;
    }
    // Resuming starts playback in a service that the next test shares, so the cable channel is
    // stopped after each one.
    void TearDown() override {
        service->on_loop([] { service->app().playback_states().get(core::Channel::cable).stop(); });
    }
};

TEST_F(InterruptedRoutesTest, NothingDeferred) {
    // Reading and dismissing nothing both succeed; only resuming needs a row and answers 404.
    EXPECT_EQ(send("GET", "/api/playback/interrupted").json(), nullptr);
    auto resume = send("POST", "/api/playback/interrupted/resume");
    EXPECT_EQ(resume.status, 404);
    EXPECT_EQ(resume.json()["detail"], "Aucune action différée à reprendre");
    auto dismiss = send("DELETE", "/api/playback/interrupted");
    EXPECT_EQ(dismiss.json(), ordered_json({{"message", "Lecture interrompue abandonnée"}}));
}

TEST_F(InterruptedRoutesTest, ResumesAnInterruptedVideoAtItsPosition) {
    const auto v = video("Interrompue");
    const auto row = schedule_row(v, 754.2);
    // The channel asked for is radio, yet the cable row is shown: here a radio filter falls back
    // to cable. The stored time comes back in ISO form with a Z.
    EXPECT_EQ(send("GET", "/api/playback/interrupted?channel=radio").json().dump(),
              ordered_json({{"id", row}, {"cause", "schedule"}, {"channel", "cable"},
                            {"interrupted_at", "2026-07-21T10:00:00Z"}, {"video_id", v}, {"title", "Interrompue"},
                            {"position_seconds", 754.2}, {"target_type", nullptr}, {"target_id", nullptr}})
                  .dump());
    auto r = send("POST", "/api/playback/interrupted/resume");
    EXPECT_EQ(r.json(), ordered_json({{"message", "Lecture reprise"}}));
    const auto state = cable_state();
    EXPECT_EQ(state["current_video"]["id"], v);
    // Playback takes up at the position stored in the row and not at the start of the video.
    EXPECT_DOUBLE_EQ(state["position_seconds"].get<double>(), 754.2);
    // Resuming uses the row up, so the same interruption cannot be resumed twice.
    EXPECT_EQ(send("GET", "/api/playback/interrupted").json(), nullptr);
}

TEST_F(InterruptedRoutesTest, RelaunchesADeferredPlaylistFromItsStart) {
    const auto a = video("A"), b = video("B");
    // The items are in the order b, a, against the order of their ids, so starting with b shows
    // that the position decides.
    const auto p = playlist("Soir", {b, a});
    const auto row = coach_row("playlist", p);
    const auto shown = send("GET", "/api/playback/interrupted").json();
    EXPECT_EQ(shown["id"], row);
    EXPECT_EQ(shown["title"], "Soir");
    EXPECT_EQ(shown["target_type"], "playlist");
    EXPECT_EQ(shown["video_id"], nullptr);
    // The same nine keys as for an interrupted video, with null where a field does not apply.
    EXPECT_EQ(shown.size(), 9u);
    // The message differs from that of an interrupted video, because the playlist is started
    // afresh and not continued.
    EXPECT_EQ(send("POST", "/api/playback/interrupted/resume").json()["message"], "Programmation relancée");
    const auto state = cable_state();
    EXPECT_EQ(state["playlist_id"], p);
    EXPECT_EQ(state["current_video"]["id"], b);
}

TEST_F(InterruptedRoutesTest, StaleRowsAreDroppedWithTheirMessage) {
    struct Case {
        // Held as a function so that the row is written when its case runs; inserting all rows up
        // front would leave several on the one channel.
        std::function<void()> insert;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {[&] { schedule_row(987654, 12.0); }, "La vidéo interrompue n'existe plus dans la bibliothèque"},
        {[&] { coach_row("video", 987654); }, "La vidéo programmée n'existe plus dans la bibliothèque"},
        {[&] { coach_row("playlist", 987654); }, "La playlist programmée n'existe plus"},
    };
    for (const auto& c : cases) {
        c.insert();
        // The row is still offered although its target is gone, and only its title is null.
        EXPECT_EQ(send("GET", "/api/playback/interrupted").json()["title"], nullptr);
        auto r = send("POST", "/api/playback/interrupted/resume");
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.json()["detail"], c.detail);
        // A resume that fails also removes the row, so a dead entry is not offered again and the
        // next case starts from none.
        EXPECT_EQ(send("GET", "/api/playback/interrupted").json(), nullptr);
    }
}

TEST_F(InterruptedRoutesTest, ChannelsKeepTheirOwnRowAndTheNewestWins) {
    const auto v = video("Réseau");
    const auto network_row = schedule_row(v, 5.0, "network");
    // Without a channel the route looks at cable, where the row of the network channel must not
    // appear.
    EXPECT_EQ(send("GET", "/api/playback/interrupted").json(), nullptr);
    EXPECT_EQ(send("GET", "/api/playback/interrupted?channel=network").json()["id"], network_row);
    schedule_row(v, 1.0);
    // Both cable rows carry the same interruption time, so the row added later wins the tie.
    const auto newest = schedule_row(v, 2.0);
    EXPECT_EQ(send("GET", "/api/playback/interrupted").json()["id"], newest);
    send("DELETE", "/api/playback/interrupted?channel=network");
    EXPECT_EQ(send("GET", "/api/playback/interrupted?channel=network").json(), nullptr);
    // Dismissing network removed its own row alone; both cable rows are left, the older one
    // included.
    EXPECT_EQ(count("playback_state"), 2);
}

}  // namespace
}  // namespace zorvel::scheduling
