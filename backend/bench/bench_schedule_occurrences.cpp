// Planning figures: time of GET /api/schedule/occurrences over one year of a daily schedule (365
// occurrences), measured over loopback against the service assembled in this process.
#include "bench_app.hpp"
#include "bench_common.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"

#include <cstdio>

using namespace zorvel;
using namespace zorvel::bench;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 50;
    InProcessService service("schedule");
    const auto port = service.port();

    {
        // The session is closed at the end of this block, before the first request is timed.
        db::Session session(service.app().engine());
        const auto video = session
                               .execute("INSERT INTO videos (file_path, title, program, duration_seconds, imported_at, "
                                        "source) VALUES ('/v.mp4', 'Réveil', 'Cardio', 1800.0, ?, 'upload')",
                                        {db::utc_now_text()})
                               .last_insert_id;
        // All seven weekdays with a single time give one occurrence per date.
        session.execute("INSERT INTO schedules (target_type, target_id, schedule_type, recurrence_rule, active, channel) "
                        "VALUES ('video', ?, 'recurring', ?, 1, 'cable')",
                        {video, std::string(R"({"days_of_week": [0, 1, 2, 3, 4, 5, 6], "time": "07:00"})")});
        session.commit();
    }

    // 2026 is not a leap year, so this range from the first to the last second covers 365 dates,
    // hence the 365 occurrences named in the output.
    const std::string target = "/api/schedule/occurrences?start=2026-01-01T00:00:00Z&end=2026-12-31T23:59:59Z";
    std::vector<double> ms;
    std::uint64_t bytes = 0;
    // One connection serves all rounds, so its set-up is in none of the figures. Each answer must
    // be read to its end before the next request can go out on the same socket.
    const int fd = connect_loopback(port);
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        // Reset for each round, so the size printed at the end is that of one answer and not the
        // sum over the rounds.
        bytes = 0;
        if (get_and_drain(fd, target, "", bytes) != 200) {
            std::fprintf(stderr, "réponse inattendue\n");
            return 1;
        }
        ms.push_back(seconds_since(start) * 1000.0);
    }
    std::printf("GET /api/schedule/occurrences, one year of a daily schedule (365 occurrences, %llu bytes)\n",
                static_cast<unsigned long long>(bytes));
    std::printf("  rounds %d  median %.2f ms  p95 %.2f ms  max %.2f ms\n", rounds, percentile(ms, 0.5),
                percentile(ms, 0.95), percentile(ms, 1.0));

    return 0;
}
