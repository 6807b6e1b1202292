/*
 * Asks ffprobe for the container's duration as JSON and turns the answer into seconds. A failed,
 * timed-out or unreadable probe is logged and gives an empty result; well-formed output that has
 * no duration gives the same result without a log entry.
 */
#include "media/audio/audio_duration.hpp"

#include "platform/logging/logging.hpp"
#include "media/video_probe.hpp"
#include "platform/process/process.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace zorvel::media {

std::optional<double> extract_audio_duration(const std::filesystem::path& file, const MediaTools& tools) {
    try {
        // A time limit, unlike a bare run: one stuck probe must not hold an import thread forever.
        const auto result = process::run({tools.ffprobe, "-v", "error", "-show_entries", "format=duration", "-of",
                                          "json", tool_path_argument(file)},
                                         {.timeout = tools.probe_timeout});
        if (result.timed_out) throw std::runtime_error("délai dépassé");
        if (result.exit_code != 0) throw std::runtime_error(result.err.empty() ? "code de sortie non nul" : result.err);
        const auto doc = nlohmann::json::parse(result.out);
        const auto format = doc.find("format");
        if (format == doc.end() || !format->is_object() || !format->contains("duration")) return std::nullopt;
        const auto& value = (*format)["duration"];
        // The duration may come as text, such as "215.04", or as a bare number. std::stod throws
        // on text that does not start with a number, such as "N/A", and that ends in the catch
        // below.
        const double seconds = value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
        // std::stod also accepts "nan" and "inf", which would spoil any total the value is added
        // to.
        if (!std::isfinite(seconds)) throw std::runtime_error("durée invalide");
        return seconds;
    } catch (const std::exception& e) {
        logging::get("zorvel.importer")
            ->error("ffprobe a échoué pour la piste audio {}: {}", file.string(), e.what());
        return std::nullopt;
    }
}

}  // namespace zorvel::media
