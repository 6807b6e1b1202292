#include "media/video_probe.hpp"

#include "media/media_error.hpp"
#include "media/media_messages.hpp"
#include "media/mp4_boxes.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/process.hpp"

namespace zorvel::media {

std::string tool_path_argument(const std::filesystem::path& file_path) {
    return std::filesystem::absolute(file_path).lexically_normal().string();
}

nlohmann::json get_video_info(const std::filesystem::path& file_path, const MediaTools& tools) {
    const auto log = logging::get("zorvel.media");
    process::RunResult result;
    try {
        result = process::run({tools.ffprobe, "-v", "error", "-show_entries", "format=duration", "-show_streams",
                               "-print_format", "json", tool_path_argument(file_path)},
                              {.timeout = tools.probe_timeout});
    } catch (const std::exception& e) {
        log->error(messages::log_probe_error(file_path, e.what()));
        throw MediaError(messages::probe_unreadable(e.what()));
    }
    if (result.timed_out) {
        log->error(messages::log_probe_timed_out(tools.probe_timeout, file_path));
        throw MediaError(messages::probe_timed_out(tools.probe_timeout));
    }
    if (result.exit_code != 0) {
        log->error(messages::log_probe_failed(file_path, result.err));
        throw MediaError(messages::probe_failed(result.err));
    }
    try {
        return nlohmann::json::parse(result.out);
    } catch (const std::exception& e) {
        log->error(messages::log_probe_error(file_path, e.what()));
        throw MediaError(messages::probe_unreadable(e.what()));
    }
}

VideoMetadata extract_metadata(const std::filesystem::path& file_path, const MediaTools& tools) {
    VideoMetadata metadata = reduce_probe(get_video_info(file_path, tools));
    if (!metadata.is_drm) {
        metadata.is_drm = has_encrypted_mp4_tracks(file_path);
    }
    return metadata;
}

}  // namespace zorvel::media
