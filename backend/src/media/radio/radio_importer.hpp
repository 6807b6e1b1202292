#pragma once
//! Bringing music into the radio library (one `radio_tracks` row per file, its tags and cover) and
//! spoken announcements into the announcement pool.

#include "core/db/row.hpp"
#include "core/db/session.hpp"
#include "core/store/announcement_store.hpp"
#include "core/store/radio_track_store.hpp"
#include "media/import_context.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

/// One file to import. `name` is the name the user gave it (an upload's client name, a path inside
/// an archive): the title and description fall back on it, and messages show it. The file itself
/// may be named anything, so that two uploads of the same name never meet on disk.
struct RadioSource {
    std::filesystem::path file;
    std::string name;
};

/// Imports the audio files among `sources` (by extension, no hidden names) as tracks, in the given
/// order. Every file is probed first: one without audio is refused and, like any file that fails,
/// logged and left where it was while the others go on. The rows are written in one short
/// transaction after all file work; then the files that were converted are deleted. Throws
/// MediaError when no file is usable or every usable file failed; on any failure nothing of the
/// batch stays in the library (no row, no track file, no cover) and the sources are untouched.
/// Files are written under "temp_" names and renamed into place just before the commit; the
/// sources are removed only after it, so a hard stop at any point loses no music.
std::vector<store::RadioTrack> import_radio_tracks_from_files(const ImportContext& ctx,
                                                              const std::vector<RadioSource>& sources,
                                                              std::string_view source = "upload",
                                                              std::string_view job_id = {});

/// Extracts the archive's audio entries (entry names made safe, links never created, no "._"
/// companions or "__MACOSX", ZIP-bomb limits) into a temporary folder and imports them in path
/// order. The archive and the folder are always deleted.
std::vector<store::RadioTrack> import_radio_tracks_from_zip(const ImportContext& ctx,
                                                            const std::filesystem::path& zip_path,
                                                            std::string_view job_id = {});

/// The import of one settled file of the radio's watched folder (source "watched_folder"): the file
/// is moved into the library, or left in place when the import fails.
store::RadioTrack import_radio_track_from_watched_file(const ImportContext& ctx, const std::filesystem::path& file,
                                                      std::string_view job_id = {});

/// Imports one announcement with its description in the caller's session, commits it and returns its
/// row. The source file is not touched. `name` gives the extension that decides the format.
store::Announcement import_radio_announcement(const ImportContext& ctx, const RadioSource& source,
                                              const std::string& description, db::Session& session);

/// Imports every audio file among `sources` as an announcement described by its file name.
std::vector<store::Announcement> import_radio_announcements_from_files(const ImportContext& ctx,
                                                                      const std::vector<RadioSource>& sources,
                                                                      std::string_view job_id = {});

}  // namespace zorvel::media
