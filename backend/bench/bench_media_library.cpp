// Media library figures, against the service assembled in this process:
//  1. importing an already-compatible fast-start MP4 from the upload spool, about 10 MiB and about
//     1 GiB: the file is moved into the library by a rename, so the cost should not follow the size;
//  2. the fast-start and encryption tests on the large file: bytes read (/proc/self/io) and time;
//  3. GET /api/videos with a search filter over 10,000 rows: median latency over loopback.
//
// Needs ffmpeg. Usage: bench_media_library [size of the large file in MiB, default 1024]
#include "bench_app.hpp"
#include "bench_common.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "media/import_context.hpp"
#include "media/mp4_boxes.hpp"
#include "media/video_importer.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace zorvel;
using namespace zorvel::bench;
namespace fs = std::filesystem;

namespace {

void ffmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
}

/// A 720p H.264/AAC fast-start MP4 of about `mib` MiB (noise keeps the bit rate high; a key frame
/// every half second, so the thumbnail costs the same in short and long files).
fs::path make_compatible_mp4(const fs::path& dir, int mib) {
    const auto chunk = dir / "chunk.mp4";
    if (!fs::exists(chunk)) {
        ffmpeg("-f lavfi -i testsrc2=size=1280x720:rate=30:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
               "-vf noise=alls=40:allf=t -c:v libx264 -preset ultrafast -qp 12 -g 15 -pix_fmt yuv420p -c:a aac -b:a 128k "
               "-movflags +faststart " +
               chunk.string());
    }
    const auto chunk_mib = static_cast<double>(fs::file_size(chunk)) / (1 << 20);
    const auto out = dir / ("compatible_" + std::to_string(mib) + "MiB.mp4");
    if (mib <= chunk_mib) {
        // Cut the chunk down to the size wanted.
        const double seconds = 2.0 * mib / chunk_mib;
        ffmpeg("-i " + chunk.string() + " -t " + std::to_string(seconds) + " -c copy -movflags +faststart " + out.string());
    } else {
        const int loops = static_cast<int>(mib / chunk_mib + 0.5) - 1;
        ffmpeg("-stream_loop " + std::to_string(loops) + " -i " + chunk.string() + " -c copy -movflags +faststart " +
               out.string());
    }
    return out;
}

/// A counter of /proc/self/io: "rchar:" (bytes read by this process) or "wchar:" (written).
std::uint64_t io_counter(std::string_view name) {
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == name) return value;
    }
    return 0;
}

void spool_import(InProcessService& service, const fs::path& source, int rounds) {
    media::ImportContext ctx{service.app().settings(), service.app().engine()};
    std::vector<double> ms;
    const auto written_before = io_counter("wchar:");
    for (int round = 0; round < rounds; ++round) {
        // A hard link stands for the upload just spooled: same bytes, same volume as the library.
        const auto spool = service.app().settings().temp_dir() / ("upload_bench_" + std::to_string(round) + ".mp4");
        fs::create_hard_link(source, spool);
        const auto start = Clock::now();
        const auto row = media::import_video(ctx, spool, "Cours de banc.mp4", "upload");
        ms.push_back(seconds_since(start) * 1000);
        if (fs::exists(spool) || !fs::exists(row.get_text("file_path")))
            throw std::runtime_error("the import did not move the spool file into the library");
    }
    const auto written = io_counter("wchar:") - written_before;
    std::printf("  %7.1f MiB: median %.1f ms, min %.1f ms, max %.1f ms over %d imports (probe, fast-start and DRM "
                "tests, thumbnail, rename, row); %.1f KiB written by this process per import\n",
                static_cast<double>(fs::file_size(source)) / (1 << 20), percentile(ms, 0.5), percentile(ms, 0.0),
                percentile(ms, 1.0), rounds, static_cast<double>(written) / 1024.0 / rounds);
}

template <typename Test>
void box_reads(const char* label, const fs::path& file, Test test) {
    const auto before = io_counter("rchar:");
    const auto start = Clock::now();
    const bool answer = test(file);
    const double ms = seconds_since(start) * 1000;
    const auto read = io_counter("rchar:") - before;
    std::printf("  %-28s answer %-5s %8llu bytes read (%.4f %% of the file) in %.2f ms\n", label,
                answer ? "true" : "false", static_cast<unsigned long long>(read),
                100.0 * static_cast<double>(read) / static_cast<double>(fs::file_size(file)), ms);
}

void seed_videos(InProcessService& service, int count) {
    static const char* const kTitles[] = {"Yoga flow", "BodyPump", "Cardio express", "Pilates doux", "Zumba party"};
    static const char* const kPrograms[] = {"YOGA", "BODYPUMP", "CARDIO", "PILATES", "ZUMBA"};
    db::Session session(service.app().engine());
    const auto now = db::utc_now_text();
    for (int i = 0; i < count; ++i) {
        const std::string title = std::string(kTitles[i % 5]) + " " + std::to_string(i);
        session.execute("INSERT INTO videos (file_path, title, program, release, duration_seconds, width, height, codec, "
                        "imported_at, source) VALUES (?, ?, ?, ?, ?, 1920, 1080, 'h264', ?, 'upload')",
                        {"/srv/videos/video_" + std::to_string(i) + ".mp4", title, std::string(kPrograms[i % 5]),
                         std::to_string(100 + i % 30), 2700.0 + i % 900, now});
    }
    session.commit();
}

void listing(std::uint16_t port, const std::string& target, int rounds) {
    const int fd = connect_loopback(port);
    std::vector<double> ms;
    std::uint64_t bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        bytes = 0;
        const auto start = Clock::now();
        if (get_and_drain(fd, target, "", bytes) != 200) throw std::runtime_error("unexpected answer to " + target);
        ms.push_back(seconds_since(start) * 1000);
    }
    ::close(fd);
    std::printf("  %-40s median %6.2f ms, p95 %6.2f ms (%llu bytes)\n", target.c_str(), percentile(ms, 0.5),
                percentile(ms, 0.95), static_cast<unsigned long long>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    const int large_mib = argc > 1 ? std::atoi(argv[1]) : 1024;
    try {
        InProcessService service("media");
        const auto sources = service.root() / "sources";
        fs::create_directories(sources);
        std::printf("making the fast-start MP4 files with ffmpeg...\n");
        const auto small = make_compatible_mp4(sources, 10);
        const auto large = make_compatible_mp4(sources, large_mib);

        std::printf("import of an already-compatible fast-start MP4 from the spool:\n");
        spool_import(service, small, 5);
        spool_import(service, large, 5);

        std::printf("box tests on the %.0f MiB file:\n", static_cast<double>(fs::file_size(large)) / (1 << 20));
        box_reads("fast start (moov first):", large, [](const fs::path& f) { return media::is_faststart_mp4(f); });
        box_reads("encrypted tracks:", large, [](const fs::path& f) { return media::has_encrypted_mp4_tracks(f); });

        std::printf("listing 10,000 videos:\n");
        seed_videos(service, 10'000);
        listing(service.port(), "/api/videos?search=yoga", 50);
        listing(service.port(), "/api/videos?search=Pump%204241", 50);
        listing(service.port(), "/api/videos?search=nothing%20like%20this", 50);
        listing(service.port(), "/api/videos", 20);
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
