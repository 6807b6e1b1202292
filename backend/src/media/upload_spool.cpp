/*
 * Takes an uploaded file over from the HTTP server under a generated name, and cleans the texts a
 * client sends with it. Names from the client serve as labels; only a filtered extension reaches
 * the disk.
 */
#include "media/upload_spool.hpp"

#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/random_id.hpp"
#include "media/shown_paths.hpp"
#include "platform/http/label_text.hpp"
#include "platform/http/validation.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

std::string safe_extension(std::string_view filename) {
    const auto ext = lower_extension(filename);
    std::string clean = ".";
    // Skips the leading dot; an empty extension starts at 0 because substr(1) would throw on it.
    for (const char c : ext.substr(ext.empty() ? 0 : 1)) {
        if (std::isalnum(static_cast<unsigned char>(c))) clean.push_back(c);
    }
    // The limit of 16 counts the dot, so 15 characters may follow it. A lone dot or a longer
    // extension gives "".
    return clean.size() > 1 && clean.size() <= 16 ? clean : std::string();
}

SpooledUpload take_upload(http::Request& req, std::string_view failure_line) {
    auto* part = req.file("file");
    if (!part) throw http::ValidationError({{"missing", {"body", "file"}, "Field required", nullptr}});
    SpooledUpload upload{{}, part->filename()};
    try {
        const auto spooled = part->release();
        // Stays in the folder of the spooled file, so the move is a rename within one directory.
        upload.path = spooled.parent_path() / ("upload_" + random_hex_id() + safe_extension(upload.filename));
        try {
            move_file(spooled, upload.path);
        } catch (...) {
            remove_if_present(spooled);
            throw;
        }
    } catch (const std::exception& e) {
        logging::get("zorvel.importer")->error("{}: {}", failure_line, e.what());
        // The log line above keeps the full paths; the client's answer loses the folders.
        throw http::HttpError(400, without_server_paths(e.what()));
    }
    return upload;
}

std::string client_base_name(const std::string& name) {
    // Both separators count on any platform: "C:\music\a.mp3" gives "a.mp3".
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::optional<std::string> non_empty_form_value(const http::Request& req, std::string_view field) {
    auto value = req.form_value(field);
    if (!value) return std::nullopt;
    auto label = http::bounded_label(*value);
    // Tested after bounded_label, so a value that it reduces to nothing also counts as absent.
    if (label.empty()) return std::nullopt;
    return label;
}

}  // namespace zorvel::media
