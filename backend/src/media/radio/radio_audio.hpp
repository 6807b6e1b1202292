#pragma once
//! Audio conversions of the radio: AAC for formats browsers cannot play, and announcements brought
//! to a set loudness with two-pass loudnorm, checked by measuring the result again.

#include "media/media_tools.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace zorvel::media {

inline constexpr double ANNOUNCEMENT_TARGET_LUFS = -10.0;
inline constexpr double ANNOUNCEMENT_TRUE_PEAK_DBTP = -1.0;
/// Largest distance from the target tolerated in the measured result, in LU.
inline constexpr double ANNOUNCEMENT_LOUDNESS_TOLERANCE = 0.5;

/// Writes `dest` as AAC 256 kb/s; throws MediaError with the tail of ffmpeg's errors.
void transcode_to_web(const std::filesystem::path& src, const std::filesystem::path& dest,
                      const MediaTools& tools = {});

/// The loudnorm measurement of a file.
struct LoudnessMeasure {
    std::string input_i, input_tp, input_lra, input_thresh, target_offset;  // as loudnorm prints them
    double integrated = 0, true_peak = 0;
};

/// The last brace block of loudnorm's report in ffmpeg's standard error, parsed; none when there is
/// none or it is no JSON. Throws MediaError when the block lacks one of the values the second pass needs.
std::optional<LoudnessMeasure> parse_loudnorm_report(const std::string& stderr_text, const std::string& src);

/// Measures the file with loudnorm; none when ffmpeg fails or prints no usable report.
std::optional<LoudnessMeasure> measure_loudness(const std::filesystem::path& file, double target_lufs,
                                                const MediaTools& tools = {});

/// Writes `dest` as AAC 192 kb/s at `target_lufs` integrated, true peak at most -1 dBTP. The result
/// is measured again; when loudnorm fell back to its dynamic mode and missed the target by more than
/// the tolerance, a gain (with a limiter under the ceiling) corrects it. Throws MediaError.
void normalize_announcement_loudness(const std::filesystem::path& src, const std::filesystem::path& dest,
                                     double target_lufs = ANNOUNCEMENT_TARGET_LUFS, const MediaTools& tools = {});

}  // namespace zorvel::media
