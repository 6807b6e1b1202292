#pragma once
//! Building an audio course (an `audio_courses` row, its ordered `audio_tracks` and one folder of
//! track files) from uploaded files, an uploaded ZIP archive or a folder dropped into the
//! watched folder.

#include "media/import_context.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

/// One file to import. `name` is what the track number, title and order are read from: the
/// client's file name of an upload, the path inside an archive. The file itself may be named
/// anything, so that two uploads with the same name never meet on disk.
struct TrackSource {
    std::filesystem::path file;
    std::string name;
};

struct CourseFields {
    std::string title;
    std::optional<std::string> program = std::nullopt;  // none or empty: guessed from the title
    std::optional<std::string> release = std::nullopt;
};

/// Orders the tracks as imported: numbered ones first by number, then by name text (ties and
/// unnumbered ones keep their given order among equal names).
std::vector<TrackSource> sorted_tracks(std::vector<TrackSource> tracks);

/// Places the files in a new course folder and writes the rows in one transaction; returns the
/// course id. The sources are removed once the rows are committed. On failure nothing remains:
/// no row, no course folder, and the sources are where they were. Throws MediaError or the
/// underlying error. The job's final stage is the caller's.
std::int64_t import_audio_course_from_files(const ImportContext& ctx, std::vector<TrackSource> tracks,
                                            const CourseFields& fields, std::string_view job_id = {});

/// Extracts the archive's ".mp3" entries (no links, no "._" companions, nothing outside the
/// extraction folder, ZIP-bomb limits), imports them in path order, and always deletes the
/// archive and the extraction folder.
std::int64_t import_audio_course_from_zip(const ImportContext& ctx, const std::filesystem::path& zip_path,
                                          const CourseFields& fields, std::string_view job_id = {});

/// Imports the ".mp3" files directly inside a dropped folder, titled after the folder, and
/// removes the folder on success; a folder without MP3 is left as it is.
std::int64_t import_audio_course_from_watched_folder(const ImportContext& ctx, const std::filesystem::path& course_dir,
                                                     std::string_view job_id = {});

}  // namespace zorvel::media
