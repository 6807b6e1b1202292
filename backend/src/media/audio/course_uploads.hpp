#pragma once
//! Course uploads: the files or the archive are taken over from the server's spool, an import
//! job is registered, and the import runs on the I/O pool.

#include "media/audio/audio_routes.hpp"
#include "platform/http/http_types.hpp"

#include <string>

namespace zorvel::media {

/// POST /api/audio/upload: every `files` part becomes a track. Returns the job id.
std::string queue_course_files_upload(const AudioRouteDeps& deps, http::Request& req);

/// POST /api/audio/upload-zip: the `file` part is the archive. Returns the job id.
std::string queue_course_zip_upload(const AudioRouteDeps& deps, http::Request& req);

}  // namespace zorvel::media
