#pragma once
//! What a hard stop in the middle of an audio import (radio tracks, announcements, audio courses)
//! leaves behind, found and removed when the service starts again: the job died with the process
//! and cannot go on, so nothing of it may stay.

#include "core/config/settings.hpp"
#include "core/db/session.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorvel::media {

struct LeftoverReport {
    /// "temp_" files of the radio and announcement folders, "temp_" course folders.
    std::vector<std::filesystem::path> unfinished;
    /// Extraction folders, batches of uploaded files and cover pictures in the temporary directory.
    std::vector<std::filesystem::path> work;
    /// Tracks, covers, announcements and course folders under generated names that no row names:
    /// reported, never removed (see clear_import_leftovers).
    std::vector<std::filesystem::path> kept;
    std::uintmax_t bytes = 0;
    bool empty() const { return unfinished.empty() && work.empty(); }
};

/// Removes the leftovers and logs one line that sums them up (counts, size, first names). Only
/// names the importers generate are considered, never a file a row names; subfolders of the
/// radio folders are not entered. Files under generated names that no row names are only
/// reported, as for videos: imports keep their files under temp_ names until the commit, so such a
/// file comes from a database replaced by an older one, not from a cut-off import.
LeftoverReport clear_import_leftovers(const config::Settings& settings, db::Session& session);

}  // namespace zorvel::media
