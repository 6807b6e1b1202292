#pragma once
//! Names derived from a given file name: the cleaned name on disk, the title, the class program
//! and release, and the extension sets that tell videos, backgrounds and still images apart.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::media {

inline constexpr std::array<std::string_view, 5> SUPPORTED_EXTENSIONS = {".avi", ".m4v", ".mkv", ".mov", ".mp4"};
inline constexpr std::array<std::string_view, 4> IMAGE_EXTENSIONS = {".png", ".jpeg", ".jpg", ".webp"};
inline constexpr std::array<std::string_view, 10> BACKGROUND_SUPPORTED_EXTENSIONS = {
    ".avi", ".m4v", ".mkv", ".mov", ".mp4", ".webm", ".png", ".jpeg", ".jpg", ".webp"};

/// Reserved start of the names files and folders are written under until they are complete: no
/// finished library file starts with it, and the start-up pass deletes whatever does.
inline constexpr std::string_view TEMP_PREFIX = "temp_";

/// The name a file or folder is written under until it is complete ("temp_" + final name).
std::string temp_name(std::string_view final_name);

/// True when `name` is `prefix`, 32 lower-case hexadecimal digits, then `extension` exactly, or,
/// when `extension` is none, nothing or one lower-case extension of letters and digits: the names
/// the importers generate, which no person gives a file by chance.
bool is_generated_name(std::string_view name, std::string_view prefix,
                       std::optional<std::string_view> extension = std::nullopt);

/// The last extension of the name's last component, lower-cased (".mkv"), "" when none.
std::string lower_extension(std::string_view name);

/// The given name with every character removed except letters and digits of any script, ".",
/// "_" and "-": no separator, space or bracket survives, so the result is one plain component.
/// Very long names are shortened (keeping the extension) so that a prefixed disk name stays
/// within the file system's limit.
std::string clean_file_name(std::string_view name);

/// clean_file_name without its last extension.
std::string clean_file_stem(std::string_view name);

/// The name without its last extension, directory part kept ("a/b.mp4" → "a/b").
std::string strip_extension(std::string_view name);

/// The name without directory part and last extension, "_" and "-" turned into spaces (not trimmed).
std::string derive_title(std::string_view name);

/// The class program a title names ("TALVO", "Brisko", "The Mirel"), first match wins.
std::optional<std::string> guess_program(std::string_view title);

/// The first word of the title made of one to three decimal digits ("TALVO 101 Hills" → "101").
std::optional<std::string> guess_release(std::string_view title);

/// The title as the name part of a renamed video file: letters, digits, space, "_" and "-"
/// kept, trimmed, spaces as "_"; "video" when nothing is left.
std::string title_file_part(std::string_view title);

}  // namespace zorvel::media
