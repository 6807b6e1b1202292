#include "media/radio/radio_audio.hpp"

#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/media_error.hpp"
#include "media/radio/radio_messages.hpp"
#include "media/video_probe.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/process.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <regex>

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = radio_messages;

namespace {

auto log() { return logging::get("zorvel.radio"); }

std::string tail(const process::RunResult& result) {
    const auto& err = result.timed_out ? std::string(msg::TOOL_TIMED_OUT) : result.err;
    return err.size() > 500 ? err.substr(err.size() - 500) : err;
}

std::string loudnorm_base(double target_lufs) {
    return fmt::format("loudnorm=I={:.1f}:TP={:.1f}:LRA=11", target_lufs, ANNOUNCEMENT_TRUE_PEAK_DBTP);
}

// Throws MediaError with the tail of ffmpeg's errors; a partial output is removed.
void encode_aac(const MediaTools& tools, const fs::path& src, const fs::path& dest, const std::string& filter,
                const char* bitrate, std::string (*failure)(std::string_view, std::string_view)) {
    std::vector<std::string> argv = {tools.ffmpeg, "-y", "-i", tool_path_argument(src), "-vn"};
    if (!filter.empty()) argv.insert(argv.end(), {"-af", filter});
    // loudnorm works at 192 kHz and hands that rate on: the announcement is encoded at 48 kHz.
    if (!filter.empty()) argv.insert(argv.end(), {"-ar", "48000"});
    argv.insert(argv.end(), {"-c:a", "aac", "-b:a", bitrate, tool_path_argument(dest)});
    const auto result = process::run(argv, {.timeout = tools.normalize_timeout});
    if (!result.succeeded()) {
        remove_if_present(dest);
        throw MediaError(failure(src.string(), tail(result)));
    }
}

double parse_number(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return std::isfinite(value) ? value : -99.0;
    } catch (const std::exception&) {
        return -99.0;  // loudnorm prints "-inf" for silence
    }
}

}  // namespace

void transcode_to_web(const fs::path& src, const fs::path& dest, const MediaTools& tools) {
    encode_aac(tools, src, dest, {}, "256k", &msg::transcode_failed);
}

std::optional<LoudnessMeasure> parse_loudnorm_report(const std::string& stderr_text, const std::string& src) {
    static const std::regex block(R"(\{[^{}]*\})");
    std::string last;
    for (auto it = std::sregex_iterator(stderr_text.begin(), stderr_text.end(), block); it != std::sregex_iterator();
         ++it)
        last = it->str();
    if (last.empty()) return std::nullopt;
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(last);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto value = [&](const char* key) {
        if (!doc.is_object() || !doc.contains(key)) throw MediaError(msg::loudness_measure_incomplete(src));
        return doc[key].is_string() ? doc[key].get<std::string>() : doc[key].dump();
    };
    LoudnessMeasure m{value("input_i"), value("input_tp"), value("input_lra"), value("input_thresh"),
                      value("target_offset")};
    m.integrated = parse_number(m.input_i);
    m.true_peak = parse_number(m.input_tp);
    return m;
}

std::optional<LoudnessMeasure> measure_loudness(const fs::path& file, double target_lufs, const MediaTools& tools) {
    const auto result = process::run({tools.ffmpeg, "-y", "-i", tool_path_argument(file), "-vn", "-af",
                                      loudnorm_base(target_lufs) + ":print_format=json", "-f", "null", "-"},
                                     {.timeout = tools.normalize_timeout});
    if (!result.succeeded()) return std::nullopt;
    return parse_loudnorm_report(result.err, file.string());
}

void normalize_announcement_loudness(const fs::path& src, const fs::path& dest, double target_lufs,
                                     const MediaTools& tools) {
    const auto base = loudnorm_base(target_lufs);
    std::string filter = base;
    const auto source = measure_loudness(src, target_lufs, tools);
    if (source) {
        filter += fmt::format(":measured_I={}:measured_TP={}:measured_LRA={}:measured_thresh={}:offset={}",
                              source->input_i, source->input_tp, source->input_lra, source->input_thresh,
                              source->target_offset);
    }
    encode_aac(tools, src, dest, filter, "192k", &msg::loudness_failed);

    // loudnorm leaves its linear mode for a dynamic one on short, very quiet or very peaky clips and
    // then misses the target, and the encoder moves peaks: what the studio hears is checked on the
    // file itself.
    const auto off = [&](const LoudnessMeasure& m) {
        return std::abs(m.integrated - target_lufs) > ANNOUNCEMENT_LOUDNESS_TOLERANCE ||
               m.true_peak > ANNOUNCEMENT_TRUE_PEAK_DBTP;
    };
    const auto result = measure_loudness(dest, target_lufs, tools);
    if (!result || !off(*result)) return;
    // A second rendering with the peaks first brought near full scale and compressed: speech with a
    // lower crest factor reaches the target under the ceiling.
    const double pre_gain = source ? std::clamp(-1.0 - source->true_peak, 0.0, 60.0) : 0.0;
    // Under the reserved prefix like every unfinished file, so that a hard stop here leaves nothing the
    // next start keeps.
    const fs::path retry = dest.parent_path() / temp_name(dest.stem().string() + "_retry" + dest.extension().string());
    try {
        encode_aac(tools, src, retry,
                   fmt::format("volume={:.2f}dB,acompressor=threshold=0.1:ratio=6:attack=5:release=120,{}", pre_gain,
                               base),
                   "192k", &msg::loudness_failed);
        const auto corrected = measure_loudness(retry, target_lufs, tools);
        const auto distance = [&](const LoudnessMeasure& m) { return std::abs(m.integrated - target_lufs); };
        if (corrected && corrected->true_peak <= ANNOUNCEMENT_TRUE_PEAK_DBTP &&
            (distance(*corrected) < distance(*result) || result->true_peak > ANNOUNCEMENT_TRUE_PEAK_DBTP)) {
            fs::rename(retry, dest);
            log()->info("Rappel {} recompressé : {} LUFS mesurés, {} LUFS après correction", src.string(),
                        result->input_i, corrected->input_i);
        }
    } catch (const std::exception& e) {
        log()->warn("Correction du niveau impossible pour {}: {}", src.string(), e.what());
    }
    remove_if_present(retry);
}

}  // namespace zorvel::media
