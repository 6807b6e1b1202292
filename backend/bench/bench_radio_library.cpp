// Radio library figures, against the service assembled in this process:
//  1. GET /api/radio/tracks with a text filter and GET /api/radio/albums over 100,000 tracks: median
//     latency over loopback, beside the same queries run by the sqlite3 command-line tool on a copy
//     of the database (its ".timer" figures, output discarded);
//  2. a ZIP of 200 short tracks uploaded and imported through the route while 100 WebSocket clients receive the
//     radio's position ticks: import rate, and the largest gap between two ticks of any client.
//
// Needs ffmpeg and sqlite3. Usage: bench_radio_library [tracks, default 100000]
#include "bench_app.hpp"
#include "bench_common.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "ws_fleet.hpp"

#include <nlohmann/json.hpp>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace zorvel;
using namespace zorvel::bench;
namespace fs = std::filesystem;

namespace {

// The word "love" is the first of the ten seed words and can stand first or second in a title, so
// 10 + 10 - 1 = 19 of every 100 seeded titles match. Seeded artists and albums never contain it.
// At 100,000 tracks the filter keeps 19,000 rows.
constexpr const char* kTracksTarget = "/api/radio/tracks?q=love";
// The queries the two routes run, for the command-line tool.
constexpr const char* kTracksSql =
    "SELECT tt.radio_track_id AS id, g.name FROM radio_track_tags tt JOIN radio_tags g ON g.id = tt.tag_id; "
    "SELECT t.id, t.title, t.artist, t.album, t.album_artist, t.track_number, t.disc_number, t.year, t.genre, "
    "t.duration_seconds, t.cover_path FROM radio_tracks t WHERE 1 = 1 AND (t.title LIKE '%love%' OR t.artist LIKE '%love%' OR t.album LIKE "
    "'%love%') ORDER BY COALESCE(t.album_artist, t.artist), t.album, t.disc_number, t.track_number, t.title;";
// Yields one row per track, not one per album: each seeded track has an album, so the tool walks
// the whole table.
constexpr const char* kAlbumsSql =
    "SELECT id, album, album_artist, artist, year, cover_path IS NOT NULL AS has_cover FROM radio_tracks "
    "WHERE album IS NOT NULL ORDER BY disc_number, track_number;";

// Fills the radio tables with rows derived from the index alone, so two runs with the same count
// query the same data apart from the import time. Everything goes through one session with a
// single commit at the end. The paths are only text in the rows: no audio or cover file is created
// for them.
void seed_tracks(app::Application& app, int count) {
    const char* words[] = {"love", "night", "run", "fire", "blue", "sun", "rain", "heart", "road", "dance"};
    db::Session s(app.engine());
    const auto now = db::utc_now_text();
    for (int i = 0; i < count; ++i) {
        // Track 123 becomes "fire run 123": 123 % 10 picks word 3 and 12 % 10 picks word 2.
        const std::string title = std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
        const std::string artist = "Artist " + std::to_string(i % 5000);
        // 10,000 is a multiple of 5,000, so an album never mixes artists. At 100,000 tracks each
        // album holds ten: "Album 7" gets tracks 7, 10007, 20007 and so on, all by "Artist 7", who
        // also has "Album 5007".
        const std::string album = "Album " + std::to_string(i % 10000);
        s.execute("INSERT INTO radio_tracks (file_path, title, artist, album, track_number, year, duration_seconds, "
                  "cover_path, cover_source, source, imported_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'none', 'upload', ?)",
                  {"/bench/track_" + std::to_string(i) + ".mp3", title, artist, album, std::int64_t{i % 12 + 1},
                   std::int64_t{1970 + i % 50}, 180.0 + i % 60,
                   i % 3 == 0 ? db::Value("/bench/cover_" + std::to_string(i) + ".jpg") : db::Value(), now});
    }
    for (int t = 0; t < 20; ++t) s.execute("INSERT INTO radio_tags (name) VALUES (?)", {"tag " + std::to_string(t)});
    // Tags every seventh track. Using i + 1 as the row id holds only while the table was empty
    // before and numbers its rows from 1: i = 7 tags track 8 with tag 8, i = 140 tags track 141
    // with tag 1 again.
    for (int i = 0; i < count; i += 7)
        s.execute("INSERT INTO radio_track_tags (radio_track_id, tag_id) VALUES (?, ?)",
                  {std::int64_t{i + 1}, std::int64_t{i % 20 + 1}});
    s.commit();
}

// Opens a new connection for each round and throws on a status other than 200, so a failed request
// can't slip into the median as a fast one.
double median_ms(std::uint16_t port, const std::string& target, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const int fd = connect_loopback(port);
        std::uint64_t bytes = 0;
        // The clock starts after the connection is open: the figure covers the request and the
        // whole answer, not the TCP handshake.
        const auto start = Clock::now();
        if (get_and_drain(fd, target, "", bytes) != 200) throw std::runtime_error("unexpected answer to " + target);
        ms.push_back(seconds_since(start) * 1000);
        ::close(fd);
    }
    return percentile(ms, 0.5);
}

/// The median of the "Run Time: real" figures of `rounds` runs of `sql` in one sqlite3 process.
double sqlite3_median_ms(const fs::path& db, const std::string& sql, int rounds) {
    const auto script = db.parent_path() / "bench.sql";
    {
        // The block closes the stream, so the script is completely written before sqlite3 reads
        // it.
        std::ofstream out(script);
        // Only the query rows go to /dev/null. The timer lines still reach standard output, which
        // the shell redirects into the log parsed below.
        out << ".output /dev/null\n.timer on\n";
        for (int i = 0; i < rounds; ++i) out << sql << "\n";
    }
    const auto log = db.parent_path() / "bench.out";
    const auto command = "sqlite3 " + db.string() + " < " + script.string() + " > " + log.string() + " 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 failed");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Statements separated by ";" get one line each: the figure of a round is the sum of its lines.
    std::vector<double> lines;
    static const std::regex real(R"(Run Time: real ([0-9.]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), real); it != std::sregex_iterator(); ++it)
        lines.push_back(std::stod((*it)[1]) * 1000);
    // The number of statements in `sql` is recovered from the log: the tracks text holds two, so
    // 15 rounds give 30 lines and 2 per round, while the albums text gives 15 lines and 1 per
    // round.
    const std::size_t per_round = lines.size() / static_cast<std::size_t>(rounds);
    std::vector<double> ms;
    for (std::size_t r = 0; r + 1 <= lines.size() / per_round; ++r) {
        double sum = 0;
        for (std::size_t k = 0; k < per_round; ++k) sum += lines[r * per_round + k];
        ms.push_back(sum);
    }
    return percentile(ms, 0.5);
}

// Seeds first, then copies, then measures, so that the service and the command-line tool answer
// from the same rows.
void listings(InProcessService& service, int count) {
    const auto start = Clock::now();
    seed_tracks(service.app(), count);
    std::printf("Seeded %d tracks in %.1f s\n", count, seconds_since(start));
    // A copy for the command-line tool, taken by SQLite itself (the service writes nothing meanwhile).
    const auto copy = service.root() / "copy.db";
    // The tool is a separate process and can only open a database that lives in a file.
    const auto source = service.app().settings().sqlite_path();
    if (!source) throw std::runtime_error("the service's database is not a file");
    // VACUUM INTO writes a consistent snapshot, where a plain file copy could miss pages still in
    // a write-ahead log. It also rebuilds the database, so the tool reads a compacted file.
    const auto vacuum = "sqlite3 " + source->string() + " \"VACUUM INTO '" + copy.string() + "'\"";
    if (std::system(vacuum.c_str()) != 0) throw std::runtime_error("sqlite3 could not copy the database");
    const int rounds = 15;
    const double tracks = median_ms(service.port(), kTracksTarget, rounds);
    const double tracks_cli = sqlite3_median_ms(copy, kTracksSql, rounds);
    const double albums = median_ms(service.port(), "/api/radio/albums", rounds);
    const double albums_cli = sqlite3_median_ms(copy, kAlbumsSql, rounds);
    // A ratio above 1 means the service is slower: 30 ms against 20 ms prints 1.50. The service's
    // side also includes HTTP and the transfer of the answer, the tool's side only running the
    // statements.
    std::printf("  %-28s service median %7.2f ms | sqlite3 median %7.2f ms | ratio %.2f\n", kTracksTarget, tracks,
                tracks_cli, tracks / tracks_cli);
    std::printf("  %-28s service median %7.2f ms | sqlite3 median %7.2f ms | ratio %.2f\n", "/api/radio/albums", albums,
                albums_cli, albums / albums_cli);
}

// Encodes one second of a sine tone once and stores that file under `tracks` different names, so
// all entries have the same content and the same title.
fs::path make_zip(const fs::path& dir, int tracks) {
    const auto mp3 = dir / "one.mp3";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=1 -metadata title=Bench " +
                                mp3.string();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    const auto archive = dir / "bench.zip";
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive even if the file already exists.
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open failed");
    for (int i = 0; i < tracks; ++i) {
        // Start 0 and length 0 take the whole file. Once zip_file_add succeeds, the archive owns
        // the source and frees it.
        zip_source_t* source = zip_source_file(z, mp3.c_str(), 0, 0);
        const auto name = "album/track_" + std::to_string(i) + ".mp3";
        if (!source || zip_file_add(z, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip add");
    }
    // libzip reads the sources and writes the archive only here, so the MP3 must stay in place
    // until this call returns.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
    return archive;
}

// Two threads share the work: this one keeps the WebSocket clients and the simulated player going
// through `pump`, while `importer` uploads the archive and follows its job. Gaps between ticks are
// recorded per client by `handler`. The track and playlist ids written as 1 below need a database
// with no earlier radio rows.
void import_under_ticks(InProcessService& service, int tracks, int clients) {
    const auto archive = make_zip(service.root(), tracks);
    seed_tracks(service.app(), 1);  // what the radio plays while the archive comes in
    {
        db::Session s(service.app().engine());
        const auto playlist =
            s.execute("INSERT INTO radio_playlists (name, is_default, created_at) VALUES ('bench', 0, ?)",
                      {db::utc_now_text()})
                .last_insert_id;
        s.execute("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (?, 1, 0)", {playlist});
        s.commit();
    }
    WsFleet fleet;
    for (int i = 0; i < clients; ++i) fleet.connect(service.port(), "/ws/playback");
    // The player is connected after the listeners, so with 100 clients they have indexes 0 to 99
    // and it has 100.
    const std::size_t player = fleet.connect(service.port(), "/ws/playback");
    fleet.send(player, R"({"command":"load_radio_playlist","params":{"channel":"radio","playlist_id":1}})");
    // Sized once all connections exist, because the handler indexes both vectors by client number.
    std::vector<Clock::time_point> last(fleet.size());
    std::vector<double> worst(fleet.size(), 0);
    bool measuring = false;
    const auto handler = [&](std::size_t client, std::string_view text, Clock::time_point at) {
        if (text.find("radio_position_tick") == std::string_view::npos) return;
        // A default time point marks a client that has had no tick yet, so its first tick opens a
        // gap without closing one. `last` is also kept up to date before measuring begins, so the
        // first measured gap starts at a real tick.
        if (measuring && last[client] != Clock::time_point{})
            worst[client] = std::max(worst[client], std::chrono::duration<double>(at - last[client]).count());
        last[client] = at;
    };
    double position = 0;
    auto next_report = Clock::now();
    // Plays the part of the radio player: each report moves the position by 0.5 s and reports are
    // 500 ms apart, so the reported playback runs at normal speed.
    const auto pump = [&](int ms) {
        if (Clock::now() >= next_report) {
            position += 0.5;
            fleet.send(player, R"({"command":"report_position","params":{"channel":"radio","position_seconds":)" +
                                   std::to_string(position) + "}}");
            // Adding to the planned time rather than to the current one keeps the average pace:
            // after a delay, the following calls send the overdue reports.
            next_report += std::chrono::milliseconds(500);
        }
        fleet.poll(ms, handler);
    };
    // Three seconds of ticks before measuring keep connection and playlist start-up out of the
    // gaps.
    for (const auto settle = Clock::now(); seconds_since(settle) < 3;) pump(10);

    measuring = true;
    std::atomic<bool> done = false;
    std::string outcome;
    const auto start = Clock::now();
    double elapsed = 0;
    // The archive goes through the upload route and the import job, as the administration sends it.
    std::thread importer([&] {
        std::ifstream in(archive, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto answer = exchange(service.port(), multipart_request("/api/radio/tracks/upload-zip", "file",
                                                                       "bench.zip", bytes));
        // 202 only says that the upload was accepted. The import goes on as a job, whose id is
        // needed to find it in the list.
        if (answer.status != 202) {
            outcome = "upload answered " + std::to_string(answer.status) + ": " + answer.body;
        } else {
            const auto job = nlohmann::json::parse(answer.body).at("job_id").get<std::string>();
            // Ends when the job reaches "done" or "error"; either one fills `outcome`, with the
            // error text appended if there is one.
            while (outcome.empty()) {
                const auto jobs = exchange(service.port(), "GET /api/import-jobs HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                           "Connection: close\r\n\r\n");
                for (const auto& j : nlohmann::json::parse(jobs.body))
                    if (j.at("id") == job && (j.at("stage") == "done" || j.at("stage") == "error"))
                        outcome = j.at("stage").get<std::string>() +
                                  (j.at("error").is_string() ? ": " + j.at("error").get<std::string>() : "");
                // This pause limits the precision of `elapsed`: the end of the job can be noticed
                // about 100 ms late, some 2.5 % on a 4 s import.
                if (outcome.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        elapsed = seconds_since(start);
        // Set last, after `outcome` and `elapsed`, since it releases the main loop.
        done = true;
    });
    while (!done) pump(10);
    // After the join, this thread can read `outcome` and `elapsed`, which are not atomic.
    importer.join();
    // Longer than the 1 s tick period, so a gap still open when the job ends is closed by its next
    // tick and counted.
    for (const auto settle = Clock::now(); seconds_since(settle) < 1.5;) pump(10);
    double max_gap = 0;
    // Leaves out the player, whose index lies just past the listeners.
    for (std::size_t c = 0; c < static_cast<std::size_t>(clients); ++c) max_gap = std::max(max_gap, worst[c]);
    db::Session s(service.app().engine());
    // Subtracts the one track seeded before the upload.
    const auto imported = s.query_one("SELECT COUNT(*) AS n FROM radio_tracks")->get_int("n") - 1;
    std::printf("  ZIP of %d tracks: job %s, %lld imported in %.1f s (%.1f tracks/s)\n", tracks, outcome.c_str(),
                static_cast<long long>(imported), elapsed, imported / elapsed);
    // A largest gap of 1.25 s is reported as 0.25 s late.
    std::printf("  %d clients: largest gap between two position ticks %.3f s, i.e. %.3f s late on the 1 s period\n",
                clients, max_gap, max_gap - 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    try {
        std::printf("Radio library listings\n");
        {
            // The inner block destroys this service before the import one is built, so the two
            // measurements never run side by side.
            InProcessService service("radio_listings");
            listings(service, count);
        }
        std::printf("Radio ZIP import under position ticks\n");
        InProcessService service("radio_import");
        import_under_ticks(service, 200, 100);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_radio_library: %s\n", e.what());
        return 1;
    }
    return 0;
}
