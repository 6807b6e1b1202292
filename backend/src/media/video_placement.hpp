#pragma once
//! The steps that class videos and animated backgrounds share on their way into the library.

#include "core/db/row.hpp"
#include "core/db/session.hpp"
#include "media/compatibility.hpp"
#include "media/import_context.hpp"
#include "media/video_metadata.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

bool is_watched_source(std::string_view source);

/// Fails unless a watched file settles; uploads are complete when they arrive.
void settle_if_watched(const ImportContext& ctx, const std::filesystem::path& src, std::string_view name,
                       std::string_view source);

struct ProbedVideo {
    VideoMetadata metadata;
    CompatibilityVerdict verdict;
};

/// Probes the source and takes the verdict. A DRM file is deleted and refused.
ProbedVideo probe_for_import(const ImportContext& ctx, const std::filesystem::path& src, std::string_view name,
                             std::string_view job_id, bool strict_video_codec);

/// Which library and which names a video goes to.
struct PlacementTarget {
    std::filesystem::path dir;
    std::string prefix;  // "video_" or "bg_"
    bool log_moves = false;
};

struct PlacedVideo {
    std::filesystem::path file;
    VideoMetadata metadata;                   // of the library file
    std::optional<std::filesystem::path> thumbnail;
};

/// Converts or moves the source into the library, then makes its thumbnail (a failed thumbnail
/// is logged and leaves none). A failed conversion leaves neither the temporary copy nor a
/// partial output behind.
PlacedVideo place_video(const ImportContext& ctx, const std::filesystem::path& src, std::string_view name,
                        ProbedVideo probed, const PlacementTarget& target, std::string_view job_id);

/// A thumbnail of the video, or none with the failure logged.
std::optional<std::filesystem::path> thumbnail_or_log(const ImportContext& ctx, const std::filesystem::path& video,
                                                      std::optional<double> duration);

/// Runs `insert` (which inserts and commits, returning the new id) in `session`. When it fails
/// the session is rolled back, the failure logged as "<db_error_line>: <error>", the files
/// removed and the error rethrown: a row exists with its file, or neither does.
std::int64_t save_library_row(db::Session& session, const std::function<std::int64_t(db::Session&)>& insert,
                              const std::vector<std::filesystem::path>& files_on_failure,
                              std::string_view db_error_line);

/// The actions as the log lines show them: ['recode_video', 'remux_faststart'].
std::string actions_text(const std::vector<NormalizationAction>& actions);

}  // namespace zorvel::media
