#pragma once
//! The start-up pass that cleans what an abrupt stop in the middle of an import left behind.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "media/import_leftovers.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace zorvel::media {

struct ReconcileReport {
    std::vector<std::filesystem::path> removed_temporaries;  // "temp_" files, deleted
    std::vector<std::filesystem::path> orphans;              // library files no row names, only reported
    std::vector<std::filesystem::path> removed_spool;        // files of the upload spool, deleted
    LeftoverReport audio_imports;                            // radio, announcement and course imports cut off
};

/// Deletes the "temp_" files of the video and background directories and reports (never
/// deletes) the files that no row names. Subdirectories and thumbnails are not examined.
/// Also clears the upload spool (the temporary directory): before the server accepts anything,
/// every spooled upload there was cut off or still queued when the service last ended, and its
/// job is gone. Then clears what cut-off audio imports left (clear_import_leftovers).
ReconcileReport reconcile_orphaned_media(const config::Settings& settings, const std::shared_ptr<db::Engine>& engine);

}  // namespace zorvel::media
