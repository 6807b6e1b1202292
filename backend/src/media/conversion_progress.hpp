#pragma once
//! How far an ffmpeg conversion is, read from its "-progress pipe:1" report: blocks of key=value
//! lines, each block ending with "progress=continue" (or "progress=end").

#include <optional>
#include <string>
#include <string_view>

namespace zorvel::media {

struct ConversionProgress {
    double percent = 0;                        // 0 to 100
    std::optional<double> eta_seconds = std::nullopt;  // unknown until ffmpeg reports its speed
};

/// Fed the report as it arrives, in chunks cut anywhere; gives a reading at the end of each block.
class ConversionProgressParser {
public:
    /// `duration_seconds`: the length of the source; without one no share can be told.
    explicit ConversionProgressParser(std::optional<double> duration_seconds);

    /// The reading of the last block completed by `chunk`, if any.
    std::optional<ConversionProgress> feed(std::string_view chunk);

private:
    std::optional<ConversionProgress> line(std::string_view text);

    std::optional<double> duration_;
    std::string partial_;
    std::optional<double> out_seconds_;
    std::optional<double> speed_;
};

}  // namespace zorvel::media
