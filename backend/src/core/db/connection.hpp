#pragma once
//! One open SQLite connection with the service's pragmas; runs statements with bound values.

#include "core/db/row.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zorvel::db {

struct ExecResult {
    std::int64_t changes = 0;         // rows written by the statement itself (not by triggers)
    std::int64_t last_insert_id = 0;  // id of the row the statement inserted, 0 when it inserted none
};

/// Owns a sqlite3 handle. Used by one thread at a time (the pool hands it out exclusively).
class Connection {
public:
    struct Options {
        int busy_timeout_ms = 30000;
        std::string journal_mode = "WAL";
    };

    /// Opens (creating the file if needed) and runs, in order: journal_mode, synchronous=NORMAL,
    /// cache_size=-64000, busy_timeout. Throws db::Error.
    Connection(const std::filesystem::path& file, const Options& options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// One statement; every value is bound, never pasted into the text. Throws db::Error.
    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {});
    ExecResult execute(std::string_view sql, const std::vector<Value>& params = {});

    /// True while a transaction is open on this connection.
    bool in_transaction() const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace zorvel::db
