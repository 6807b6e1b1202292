#pragma once
//! What the names of an instructor's files say: track numbers, titles and course titles.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorvel::media {

/// The text without the white space around it.
std::string trim_white_space(std::string_view text);

/// From a file name ("01 - Warm Up.mp3"): the leading track number, with an optional "track"
/// and leading zeros ("Track 05_Hills" → 5), and the title that follows it. A number of four
/// digits or more is no track number. The title may come out empty (the importer then numbers it).
std::pair<std::optional<int>, std::string> parse_track_number_and_title(std::string_view filename);

/// The course title of a dropped folder: "_" and "-" read as spaces, trimmed, "Cours importé"
/// when nothing is left.
std::string course_title_from_folder(std::string_view folder_name);

}  // namespace zorvel::media
