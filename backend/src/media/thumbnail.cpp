/*
 * Extracts a single frame of a video with ffmpeg, trying up to three seek offsets until one yields
 * a non-empty JPEG. The offsets are planned from the duration alone, then tried in order against
 * the same output path, which is removed if none succeeds.
 */
#include "media/thumbnail.hpp"

#include "media/media_error.hpp"
#include "media/media_messages.hpp"
#include "media/random_id.hpp"
#include "media/video_probe.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/process.hpp"

#include <algorithm>
#include <charconv>

namespace zorvel::media {

// A duration of 60 gives 6, 0.1 and 0. For 0.5 the minimum of 1 s would lie past the end, so the
// first offset drops to 0.05. A duration of zero counts as unknown and keeps the default first
// offset.
ThumbnailPlan plan_thumbnail(std::optional<double> duration) {
    ThumbnailPlan plan;
    const bool known = duration && *duration != 0.0;
    if (known) {
        plan.first = std::max(1.0, 0.1 * *duration);
        if (plan.first >= *duration) {
            plan.first = 0.1 * *duration;
        }
    }
    if (plan.first != 0.1) {
        // A clip of 0.1 s or less has no frame to seek to at 0.1, so its fallback is the very
        // start. A duration of 1 already starts at 0.1 and gets no fallback.
        plan.fallback = known && 0.1 >= *duration ? 0.0 : 0.1;
    }
    return plan;
}

// The shortest fixed form of 5 is "5", which gets ".0" appended. A value too long for the buffer
// becomes "0.0".
std::string format_seconds(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text = error == std::errc{} ? std::string(buffer, end) : std::string("0");
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::filesystem::path generate_thumbnail(const std::filesystem::path& video_path,
                                         const std::filesystem::path& thumbnail_dir,
                                         std::optional<double> duration, const MediaTools& tools) {
    std::filesystem::create_directories(thumbnail_dir);
    const auto output = thumbnail_dir / ("thumb_" + random_hex_id() + ".jpg");
    const auto log = logging::get("zorvel.media");

    // Only a refusal by ffmpeg moves on to the next attempt; a time-out or a missing tool
    // would only repeat itself, so it ends the operation.
    const auto attempt = [&](double offset, const char* failure_line) {
        process::RunResult result;
        try {
            // The -y option lets a later attempt overwrite what an earlier one left, instead of
            // ffmpeg asking whether to replace it.
            result = process::run({tools.ffmpeg, "-ss", format_seconds(offset), "-i", tool_path_argument(video_path),
                                   "-vframes", "1", "-q:v", "4", "-strict", "-2", "-update", "1", "-y",
                                   tool_path_argument(output)},
                                  {.timeout = tools.thumbnail_timeout});
        } catch (const process::StartError& e) {
            throw MediaError(e.what());
        }
        if (result.timed_out) {
            throw MediaError(messages::thumbnail_timed_out(tools.thumbnail_timeout));
        }
        if (result.exit_code != 0) {
            log->error("{}: {}", failure_line, messages::trimmed(result.err));
            return false;
        }
        std::error_code ec;
        // ffmpeg can exit with 0 and write no frame, for instance when seeking past the end, so
        // the file itself decides. The final check of ec matters because file_size returns a huge
        // value on error.
        return std::filesystem::is_regular_file(output, ec) && std::filesystem::file_size(output, ec) > 0 && !ec;
    };

    const ThumbnailPlan plan = plan_thumbnail(duration);
    try {
        // Short-circuiting stops at the first success, and an absent fallback goes straight to the
        // last offset.
        if (attempt(plan.first, "ffmpeg thumbnail generation failed") ||
            (plan.fallback && attempt(*plan.fallback, "ffmpeg thumbnail fallback failed")) ||
            attempt(plan.last, "ffmpeg thumbnail second fallback failed")) {
            return output;
        }
        throw MediaError(messages::thumbnail_empty());
    } catch (...) {
        // A failed or killed attempt may have left an empty or partial file: it is no thumbnail.
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        throw;
    }
}

}  // namespace zorvel::media
