/*
 * Wraps the SQLite C interface for work on whole database files, apart from the engine's pool,
 * which only checkpoint uses. The copy and the check each open their own short-lived connections
 * through open, whose Handle closes them on every way out, and SQLite failures there become
 * std::runtime_error. The path helpers only build names and touch no file.
 */
#include "admin/sqlite_files.hpp"

#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace zorvel::admin {

namespace fs = std::filesystem;

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle open(const fs::path& file, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes ownership before the result is tested, because SQLite usually hands back a connection
    // even when opening fails, and it must be closed. The exception copies the message before the
    // handle goes.
    Handle handle(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    }
    // Waits up to 30 seconds for a lock held by another connection before giving up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 30000);
    return handle;
}

// Collects the first column of each row; NULL becomes an empty string.
std::vector<std::string> column_texts(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    std::vector<std::string> values;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(raw, 0);
        values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    // The loop also ends on an error, so anything but SQLITE_DONE means the list is incomplete.
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    return values;
}

}  // namespace

void checkpoint(db::Engine& engine) {
    auto lease = engine.acquire();
    lease->query("PRAGMA wal_checkpoint(TRUNCATE)");
}

void copy_live_database(const fs::path& source, const fs::path& target) {
    auto from = open(source, SQLITE_OPEN_READONLY);
    auto to = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
    auto* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup) throw std::runtime_error(sqlite3_errmsg(to.get()));
    // Every page in one step: the copy is the database as one read transaction saw it.
    const int step = sqlite3_backup_step(backup, -1);
    // Called whatever the step returned, since it frees the backup object before the two
    // connections close. Both codes are tested because a step stopped by a lock (SQLITE_BUSY) is
    // not reported again by finish.
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        throw std::runtime_error(step != SQLITE_DONE ? sqlite3_errstr(step) : sqlite3_errmsg(to.get()));
    }
}

std::vector<std::string> checked_tables(const fs::path& file) {
    // Read-write: a database in WAL mode cannot always be opened read-only without its companion
    // files. The file is the caller's private copy; the caller removes the companions.
    auto db = open(file, SQLITE_OPEN_READWRITE);
    const auto findings = column_texts(db.get(), "PRAGMA integrity_check");
    // A sound database answers with the single row "ok". Otherwise the rows are findings, joined
    // as "a; b" in the message.
    if (findings.size() != 1 || findings.front() != "ok") {
        std::string text;
        for (const auto& f : findings) text += (text.empty() ? "" : "; ") + f;
        throw std::runtime_error("intégrité : " + (text.empty() ? std::string("aucun résultat") : text));
    }
    return column_texts(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'");
}

bool has_sqlite_header(const fs::path& file) {
    // The explicit length keeps the zero byte that ends the header; without it the string would
    // stop at 15 characters.
    static const std::string header("SQLite format 3\0", 16);
    std::ifstream in(file, std::ios::binary);
    std::string start(16, '\0');
    // A file shorter than 16 bytes makes the read fail and gives false.
    return in.read(start.data(), 16) && start == header;
}

fs::path wal_file(const fs::path& database) { return fs::path(database).concat("-wal"); }
fs::path shm_file(const fs::path& database) { return fs::path(database).concat("-shm"); }

// Only the last extension goes: "data.sqlite" and "data.db" both give "data.db.bak".
fs::path safety_copy_path(const fs::path& database) { return fs::path(database).replace_extension(".db.bak"); }

}  // namespace zorvel::admin
