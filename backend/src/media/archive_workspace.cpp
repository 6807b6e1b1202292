/*
 * Pairs an archive file with a randomly named folder: construction only works out the paths,
 * extract creates and fills the folder, and destruction deletes both. The paths that extract
 * returns are therefore valid only while the object lives.
 */
#include "media/archive_workspace.hpp"

#include "media/media_error.hpp"
#include "media/random_id.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

ArchiveWorkspace::ArchiveWorkspace(fs::path archive, const fs::path& temp_dir, std::string_view prefix)
    : archive_(std::move(archive)), folder_(temp_dir / (std::string(prefix) + random_hex_id())) {}

ArchiveWorkspace::~ArchiveWorkspace() {
    // The error_code overloads keep filesystem errors from leaving the destructor, and a folder
    // that extract never created counts as already removed.
    std::error_code ignored;
    fs::remove(archive_, ignored);
    fs::remove_all(folder_, ignored);
}

std::vector<std::pair<fs::path, std::string>> ArchiveWorkspace::extract(
    const std::function<bool(const archive::Entry&)>& keep) const {
    std::vector<std::pair<fs::path, std::string>> files;
    try {
        fs::create_directories(folder_);
        const auto archive = archive::ZipArchive::open_file(archive_, MEDIA_ARCHIVE_LIMITS);
        for (auto& file : archive.extract_all(folder_, keep)) {
            // The name is computed before file is moved from on the next line.
            auto name = fs::relative(file, folder_).generic_string();
            files.emplace_back(std::move(file), std::move(name));
        }
    } catch (const archive::ArchiveError& e) {
        throw MediaError(e.what());
    }
    return files;
}

}  // namespace zorvel::media
