#pragma once
//! The start-up pass that cleans what an abrupt stop in the middle of an import left behind.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace zorvel::media {

struct ReconcileReport {
    std::vector<std::filesystem::path> removed_temporaries;  // "temp_" files, deleted
    std::vector<std::filesystem::path> orphans;              // library files no row names, only reported
};

/// Deletes the "temp_" files of the video and background directories and reports (never
/// deletes) the files that no row names. Subdirectories and thumbnails are not examined.
ReconcileReport reconcile_orphaned_media(const config::Settings& settings, const std::shared_ptr<db::Engine>& engine);

}  // namespace zorvel::media
