/*
 * Converts a video to MP4 by running ffmpeg once, blocking until it ends or its time limit passes.
 * normalize_arguments turns the requested actions and the source's metadata into a command line;
 * normalize_video completes it with progress options, runs it and turns failures into MediaError.
 * A stream is copied as it is unless an action asks for it to be recoded.
 */
#include "media/normalize.hpp"

#include "media/media_error.hpp"
#include "media/media_messages.hpp"
#include "media/video_probe.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/process.hpp"

#include <algorithm>

namespace zorvel::media {

std::vector<std::string> normalize_arguments(const std::filesystem::path& input_path,
                                             const std::filesystem::path& output_path,
                                             const std::vector<NormalizationAction>& actions,
                                             const VideoMetadata& source, const std::string& ffmpeg) {
    // An empty action list is valid: both streams are then copied and only the container is
    // rewritten.
    const auto wants = [&](NormalizationAction action) {
        return std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    std::vector<std::string> argv = {ffmpeg, "-i", tool_path_argument(input_path)};
    if (wants(NormalizationAction::recode_video)) {
        // yuv420p forces 8-bit 4:2:0 output, which players widely decode; without it libx264 would
        // keep a source's 10-bit or 4:4:4 format.
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p"});
    } else {
        argv.insert(argv.end(), {"-c:v", "copy"});
    }
    // Tested before the requested actions: a source without an audio codec gets -an even when
    // recode_audio is asked for.
    if (!source.audio_codec) {
        argv.emplace_back("-an");
    } else if (wants(NormalizationAction::recode_audio)) {
        argv.insert(argv.end(), {"-c:a", "aac"});
    } else {
        argv.insert(argv.end(), {"-c:a", "copy"});
    }
    // A container change or a missing fast start needs nothing more: the output is an MP4 by
    // its name, and the index always goes first.
    argv.insert(argv.end(), {"-movflags", "+faststart", "-y", tool_path_argument(output_path)});
    return argv;
}

std::filesystem::path normalize_video(const std::filesystem::path& input_path,
                                      const std::filesystem::path& output_path,
                                      const std::vector<NormalizationAction>& actions,
                                      const std::optional<VideoMetadata>& source_metadata, const MediaTools& tools,
                                      const std::function<void(const ConversionProgress&)>& progress) {
    if (output_path.has_parent_path()) {
        std::filesystem::create_directories(output_path.parent_path());
    }
    // The file is probed only when the caller has no metadata at hand.
    const VideoMetadata source = source_metadata ? *source_metadata : extract_metadata(input_path, tools);
    auto argv = normalize_arguments(input_path, output_path, actions, source, tools.ffmpeg);
    process::RunOptions options{.timeout = tools.normalize_timeout};
    ConversionProgressParser parser(source.duration_seconds);
    // The options go in at index 1, right after the program name and ahead of -i, so that the
    // input and output arguments keep their order. Without a callback the command stays as built.
    if (progress) {
        // The report goes to standard output, which the conversion itself never uses.
        argv.insert(argv.begin() + 1, {"-nostats", "-progress", "pipe:1"});
        // Captures parser and progress by reference, which holds because process::run is called
        // within this function. Chunks that yield no reading are skipped.
        options.on_output = [&](std::string_view chunk) {
            if (const auto reading = parser.feed(chunk)) progress(*reading);
        };
    }
    process::RunResult result;
    try {
        result = process::run(argv, options);
    } catch (const process::StartError& e) {
        // A program that cannot be started reaches callers as the same error type as a failed
        // conversion.
        throw MediaError(e.what());
    }
    const auto log = logging::get("zorvel.media");
    // Checked before the exit code, so that a run that hit the limit is reported as a timeout
    // whatever code it ended with.
    if (result.timed_out) {
        log->error(messages::log_normalize_timed_out(tools.normalize_timeout, input_path));
        throw MediaError(messages::normalize_timed_out(tools.normalize_timeout));
    }
    if (result.exit_code != 0) {
        // The log gets ffmpeg's text with its paths; the exception's message has them removed.
        log->error(messages::log_normalize_failed(result.err));
        throw MediaError(messages::normalize_failed(result.err));
    }
    return output_path;
}

}  // namespace zorvel::media
