#pragma once
//! Radio uploads: files taken over from the server's spool, an import job registered, the import
//! run on the I/O pool, the job ended and the spooled files removed whatever happens.

#include "core/db/row.hpp"
#include "media/import_context.hpp"
#include "media/radio/radio_importer.hpp"
#include "media/radio/radio_routes.hpp"
#include "platform/http/http_types.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zorvel::media {

/// Every file part of `field`, moved into a fresh folder of the temporary directory under numbered
/// names that keep only a cleaned extension: two parts sent with the same name are two files. The
/// client's base name is kept as text. A failure removes the folder and answers 400 with its text.
struct SpooledFiles {
    std::filesystem::path dir;
    std::vector<RadioSource> sources;
};
SpooledFiles spool_file_parts(const RadioRouteDeps& deps, http::Request& req, std::string_view field,
                              std::string_view failure_line);

/// Registers a job and queues `import` on the I/O pool; the job ends "done" with the first new row's
/// id (none when nothing was kept) or "error" with the failure's text (logged as "{failure_line} (job
/// {id}) échoué : {error}"), and `leftovers` is removed in both cases. Returns the job id.
using RadioImport = std::function<std::optional<std::int64_t>(const ImportContext&, const std::string& job_id)>;
std::string queue_radio_import(const RadioRouteDeps& deps, std::string kind, std::string filename,
                               std::optional<std::string> title, std::string failure_line, RadioImport import,
                               std::filesystem::path leftovers);

/// The id of the first of an import's rows, none when there are none.
template <typename Row>
std::optional<std::int64_t> first_id(const std::vector<Row>& rows) {
    if (rows.empty()) return std::nullopt;
    return rows.front().id;
}

}  // namespace zorvel::media
