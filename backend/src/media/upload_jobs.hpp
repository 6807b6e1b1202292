#pragma once
//! Uploads accepted by the API and carried out on the transcoding thread, with their import job.

#include "media/import_context.hpp"
#include "media/library_routes.hpp"
#include "media/upload_spool.hpp"

#include <optional>
#include <string>

namespace zorvel::media {

/// Form fields that replace what the import derived from the file name, when non-empty.
struct UploadOverrides {
    std::optional<std::string> title, program, release;
};

enum class UploadKind { video, background };

/// Registers the job and queues the import; returns the job id for the 202 answer.
std::string queue_upload_import(const LibraryRouteDeps& deps, UploadKind kind, SpooledUpload upload,
                                UploadOverrides overrides);

/// The work queued by queue_upload_import: imports, applies the overrides and ends the job in
/// "done" with the row id or in "error" with the failure's message. Never throws.
void run_upload_import(const ImportContext& ctx, UploadKind kind, const std::string& job_id,
                       const SpooledUpload& upload, const UploadOverrides& overrides);

}  // namespace zorvel::media
