/*
 * Gives a video file a name made from its title, while an id already in the name is carried over.
 * The name is worked out from the path and title alone; the disk is touched only when the file
 * exists and the new name differs. A failed move ends in a log line and the old path, so the
 * caller can store whatever comes back.
 */
#include "media/video_rename.hpp"

#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/random_id.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

// The id of a generated name "video_<32 lower-case hex>_<something>", or "" for any other name.
std::string generated_id(std::string_view name) {
    constexpr std::string_view prefix = "video_";
    constexpr std::size_t id_length = 32;
    // The 2 stands for the underscore after the id and one more character: 6 + 32 + 2 = 40, which
    // also keeps the index 38 read below in range.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + id_length + 2) return {};
    const auto id = name.substr(prefix.size(), id_length);
    const bool hex = std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    return hex && name[prefix.size() + id_length] == '_' ? std::string(id) : std::string();
}

}  // namespace

std::string video_name_for_title(const fs::path& current, std::string_view title, std::string_view fresh_id) {
    std::string id = generated_id(current.filename().string());
    if (id.empty()) id = fresh_id;
    return "video_" + id + "_" + title_file_part(title) + current.extension().string();
}

fs::path rename_video_for_title(const fs::path& current, std::string_view title) {
    std::error_code ec;
    if (!fs::exists(current, ec)) return current;
    // The fresh id is used only when the current name has none, so a file already named for this
    // title compares equal below and is not moved.
    const auto renamed = current.parent_path() / video_name_for_title(current, title, random_hex_id());
    if (renamed == current) return current;
    const auto log = logging::get("zorvel.videos");
    try {
        move_file(current, renamed);
    } catch (const std::exception& e) {
        log->error("Erreur lors du renommage physique du fichier vidéo {} -> {}: {}", current.string(),
                   renamed.string(), e.what());
        return current;
    }
    log->info("Fichier vidéo physiquement renommé de {} à {}", current.filename().string(), renamed.filename().string());
    return renamed;
}

}  // namespace zorvel::media
