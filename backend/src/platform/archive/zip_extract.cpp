/*
 * Writes the chosen file entries of an open archive below a folder that must already exist.
 * extract_all picks the entries, compares their total size with the free space, then for each one
 * creates the missing parents, settles the name and hands over to extract_to. It records finished
 * files and new folders as it goes, and an exception sends both lists to undo before it is
 * rethrown.
 */
#include <string>
#include <system_error>

#include "platform/archive/archive_messages.hpp"
#include "platform/archive/zip_archive.hpp"

namespace zorvel::archive {

namespace fs = std::filesystem;

namespace {

// A free name beside `wanted`: "name (2).ext", "name (3).ext"…
fs::path next_free_name(const fs::path& wanted) {
    const std::string stem = wanted.stem().string();
    const std::string ext = wanted.extension().string();
    for (int n = 2;; ++n) {
        fs::path candidate = wanted.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            return candidate;
        }
    }
}

// Removes what an interrupted extraction wrote: files first, then the folders it created,
// deepest first. Errors are ignored: the caller is already reporting the real failure.
void undo(const std::vector<fs::path>& files, const std::vector<fs::path>& dirs) {
    std::error_code ignored;
    for (const fs::path& f : files) {
        fs::remove(f, ignored);
    }
    // Parents were recorded before their children, so the reverse order empties a folder before
    // its own turn comes.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        fs::remove(*it, ignored);  // only when empty
    }
}

}  // namespace

std::vector<fs::path> ZipArchive::extract_all(const fs::path& folder,
                                             const std::function<bool(const Entry&)>& keep) const {
    std::vector<const Entry*> chosen;
    std::uint64_t needed = 0;
    for (const Entry& e : entries_) {
        if (e.kind == EntryKind::file && !e.safe_path.empty() && (!keep || keep(e))) {
            chosen.push_back(&e);
            needed += e.size;
        }
    }
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    // When the free space cannot be read the check is skipped, and a full disk then shows up as a
    // write failure.
    if (!ec && needed > space.available) {
        throw ArchiveError(ArchiveError::Reason::no_space, messages::no_space(needed, space.available));
    }

    std::vector<fs::path> written;
    std::vector<fs::path> created_dirs;
    try {
        for (const Entry* e : chosen) {
            fs::path target = folder / e->safe_path;
            // Create the missing parents one by one, remembering them for the undo.
            fs::path dir = folder;
            for (const auto& part : e->safe_path.parent_path()) {
                dir /= part;
                const auto status = fs::symlink_status(dir, ec);
                if (fs::is_directory(status)) {
                    continue;
                }
                // A link or file standing where a parent should be is refused, so nothing is
                // written through it; ec is clear in that case, hence the fallback text.
                if (fs::exists(status) || !fs::create_directory(dir, ec)) {
                    throw ArchiveError(ArchiveError::Reason::write_failed,
                                       messages::write_failed(e->name, ec ? ec.message() : "dossier impossible"));
                }
                created_dirs.push_back(dir);
            }
            // Entries "a/x.mp3" and "a\x.mp3" share one safe path; the second is written as "a/x
            // (2).mp3".
            if (fs::exists(fs::symlink_status(target, ec))) {
                target = next_free_name(target);
            }
            extract_to(*e, target);
            // Recorded only once complete: extract_to removes its own partial file when it fails.
            written.push_back(target);
        }
    } catch (...) {
        undo(written, created_dirs);
        throw;
    }
    return written;
}

}  // namespace zorvel::archive
