/*
 * Turns ffmpeg's progress text into a percentage and a time left. feed collects chunks in partial_
 * and hands each complete line to line, which remembers the latest time and speed; only a
 * "progress" line makes a reading out of them. This state carries over from call to call, so a
 * parser serves one conversion and needs its chunks in order.
 */
#include "media/conversion_progress.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorvel::media {
namespace {

std::optional<double> number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the number is accepted, while "N/A" fails to parse, and "inf" or "nan" parse but
    // are refused as not finite.
    if (error != std::errc() || end == text.data() || !std::isfinite(value)) return std::nullopt;
    return value;
}

/// "01:02:03.500000" as seconds; ffmpeg writes "N/A" or a negative time before the first frame.
std::optional<double> clock_time(std::string_view text) {
    if (text.starts_with('-')) return std::nullopt;  // "-00:00:00.02" would read as +0.02
    double total = 0;
    for (int part = 0; part < 3; ++part) {
        const auto colon = part < 2 ? text.find(':') : std::string_view::npos;
        const auto value = number(text.substr(0, colon));
        if (!value || *value < 0) return std::nullopt;
        // Each part shifts the total by 60: "01:02:03.5" goes 1, 62, 3723.5. Text with fewer than
        // three parts gives nothing.
        total = total * 60 + *value;
        if (colon == std::string_view::npos) return part == 2 ? std::optional(total) : std::nullopt;
        text.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace

ConversionProgressParser::ConversionProgressParser(std::optional<double> duration_seconds) {
    // A zero, negative or non-finite length is treated as unknown, which keeps the division in
    // line away from zero.
    if (duration_seconds && std::isfinite(*duration_seconds) && *duration_seconds > 0) duration_ = duration_seconds;
}

std::optional<ConversionProgress> ConversionProgressParser::feed(std::string_view chunk) {
    partial_.append(chunk);
    std::optional<ConversionProgress> reading;
    std::size_t start = 0;
    for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', start)) {
        std::string_view text(partial_.data() + start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (auto r = line(text)) reading = r;
        start = end + 1;
    }
    // Drops the lines already read and keeps the unfinished tail for the next chunk to complete.
    partial_.erase(0, start);
    return reading;
}

std::optional<ConversionProgress> ConversionProgressParser::line(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = text.substr(0, equals);
    const std::string_view value = text.substr(equals + 1);
    if (key == "out_time") {
        // An unreadable time clears the previous one, so the next reading falls back to 0 percent
        // instead of a stale share.
        out_seconds_ = clock_time(value);
    } else if (key == "speed") {
        // "1.53x"; "N/A" until ffmpeg can tell, and "0x" means nothing is known yet either.
        const auto speed = number(value.substr(0, value.find('x')));
        speed_ = speed && *speed > 0 ? speed : std::nullopt;
    } else if (key == "progress") {
        if (!duration_) return std::nullopt;
        if (value == "end") return ConversionProgress{100, 0};
        if (!out_seconds_) return ConversionProgress{0, std::nullopt};
        // The reported time can pass the probed length; clamping keeps the share within 100 and
        // the time left from going negative.
        const double done = std::clamp(*out_seconds_, 0.0, *duration_);
        ConversionProgress reading{done / *duration_ * 100, std::nullopt};
        // With a length of 200 s, 50 s done and speed 2, the reading is 25 percent and 75 s left.
        if (speed_) reading.eta_seconds = (*duration_ - done) / *speed_;
        return reading;
    }
    return std::nullopt;
}

}  // namespace zorvel::media
