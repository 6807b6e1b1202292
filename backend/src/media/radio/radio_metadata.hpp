#pragma once
//! What the radio library knows of a music file: its format family, its label from the file
//! name, and the tags read with ffprobe.

#include "media/media_tools.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::media {

/// Formats every browser plays as they are; other audio files are converted to AAC.
inline constexpr std::array<std::string_view, 10> WEB_PLAYABLE_EXTENSIONS = {
    ".aac", ".m4a", ".mp3", ".mp4", ".oga", ".ogg", ".wav", ".flac", ".opus", ".webm"};
/// Everything the radio imports.
inline constexpr std::array<std::string_view, 20> AUDIO_EXTENSIONS = {
    ".aac", ".m4a", ".mp3", ".mp4", ".oga", ".ogg", ".wav", ".flac", ".opus", ".webm",
    ".wv",  ".ac3", ".aif", ".ape", ".m4b", ".mka", ".wma", ".aifc", ".aiff", ".alac"};

bool is_radio_audio_file(const std::filesystem::path& file);
bool needs_transcode(const std::filesystem::path& file);

/// The file name without extension, "_" as spaces, trimmed; the bare stem when that is empty.
std::string clean_filename_label(const std::filesystem::path& file);

struct RadioMetadata {
    std::string title;
    std::optional<std::string> artist, album, album_artist;
    std::optional<std::int64_t> track_number, disc_number, year;
    std::optional<std::string> genre;
    std::optional<double> duration_seconds;
    /// ffprobe saw an audio stream: a file without one is no track.
    bool has_audio = false;
};

/// The metadata of an ffprobe document (`-show_format -show_streams -of json`); `file` gives the
/// title when no title tag is usable. An empty document gives an empty record.
RadioMetadata radio_metadata_from_probe(const nlohmann::json& probe, const std::filesystem::path& file);

/// Runs ffprobe on the file and reads its record; never throws (a failed probe is logged and
/// gives the empty record, without audio). The title falls back on `named_as` (the name the user
/// gave the file) when set, else on the file's own name.
RadioMetadata extract_radio_metadata(const std::filesystem::path& file, const MediaTools& tools = {},
                                     const std::filesystem::path& named_as = {});

/// "3/12" → 3, " 05" → 5, "12345" → 1234; none when the text does not start with a number.
std::optional<std::int64_t> leading_number(std::string_view text);
/// The first run of four digits anywhere ("2003-05-01T…" → 2003), or none.
std::optional<std::int64_t> first_year(std::string_view text);

}  // namespace zorvel::media
