/*
 * Checks the typed phrase and carries out the data reset. The reset empties the configured
 * directories, reopens the technical log, then deletes the SQLite database and has it created
 * again. Trouble with a directory or the log is logged and the reset goes on; a database failure
 * becomes a 500, by which time the directories have already been emptied. With another engine it
 * ends before the database step.
 */
#include "admin/backup.hpp"

#include "admin/admin_messages.hpp"
#include "admin/sqlite_files.hpp"
#include "platform/logging/logging.hpp"
#include "platform/http/http_types.hpp"

#include <fmt/format.h>

namespace zorvel::admin {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.backup"); }

/// Removes what the directory holds and keeps the directory. A link is removed, never followed.
void empty_directory(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) return;
    try {
        for (const auto& entry : fs::directory_iterator(dir)) {
            // A fresh code for each entry: one that cannot be removed is logged and the loop moves
            // on to the next.
            std::error_code failure;
            fs::remove_all(entry.path(), failure);  // does not follow links, removes them
            if (failure) log()->warn(messages::RESET_DATA_ENTRY_FAILED, entry.path().string(), failure.message());
        }
    } catch (const std::exception& e) {
        log()->warn(messages::RESET_DATA_DIR_FAILED, dir.string(), e.what());
    }
}

}  // namespace

bool confirmation_matches(std::string_view typed, std::string_view phrase) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = typed.find_first_not_of(blanks);
    // Blank input matches only an empty phrase. Without this return, `substr` would throw on
    // `npos`.
    if (first == std::string_view::npos) return phrase.empty();
    // For "  ok \n", first is 2 and the last non-blank is 3, so the length is 3 - 2 + 1 = 2.
    typed = typed.substr(first, typed.find_last_not_of(blanks) - first + 1);
    std::string normal;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // "é" and "É" (UTF-8 C3 A9 and C3 89) both read as "E".
        if (typed[i] == '\xC3' && i + 1 < typed.size() && (typed[i + 1] == '\xA9' || typed[i + 1] == '\x89')) {
            normal.push_back('E');
            ++i;
        } else {
            // The cast matters: `toupper` is undefined for negative values, which UTF-8 bytes give
            // where char is signed.
            normal.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(typed[i]))));
        }
    }
    // Only the typed text is normalised, so `phrase` itself must be in upper case, with E in place
    // of É.
    return normal == phrase;
}

void reset_data(const AdminContext& context) {
    const auto& s = context.settings;
    for (const auto* dir : {&s.media_dir, &s.watch_dir, &s.thumbnails_dir, &s.backgrounds_dir, &s.backgrounds_watch_dir,
                            &s.audio_dir, &s.audio_watch_dir, &s.radio_dir, &s.radio_covers_dir,
                            &s.radio_announcements_dir, &s.radio_watch_dir, &s.branding_dir, &s.logs_dir}) {
        if (!dir->empty()) empty_directory(*dir);
    }
    // The open technical log was just unlinked: start a new file so later lines are kept.
    try {
        fs::create_directories(s.technical_log_path().parent_path());
        logging::configure_file(s.technical_log_path());
    } catch (const std::exception& e) {
        log()->error("Impossible de rouvrir le log technique : {}", e.what());
    }

    auto& engine = *context.engine;
    if (!engine.is_sqlite()) return;
    try {
        try {
            checkpoint(engine);
        } catch (const std::exception&) {
            // The file goes anyway.
        }
        // Comes before the deletion, so that the engine does not keep working on an unlinked file.
        engine.dispose();
        const auto database = engine.file();
        std::error_code ec;
        // This removal throws on failure, so `init_db` never runs over the old data. Errors on the
        // two side files are ignored.
        if (fs::exists(database, ec)) fs::remove(database);
        fs::remove(wal_file(database), ec);
        fs::remove(shm_file(database), ec);
        context.init_db();
    } catch (const std::exception& e) {
        log()->error(messages::RESET_DATA_DB_LOG, e.what());
        throw http::HttpError(500, fmt::format(messages::RESET_DATA_DB_FAILED, e.what()));
    }
}

}  // namespace zorvel::admin
