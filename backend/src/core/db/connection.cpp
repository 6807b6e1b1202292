/*
 * Runs single SQL statements on one SQLite handle and turns SQLite's error codes into Error
 * exceptions. query() and execute() both go through prepare(), which compiles the text and binds
 * the values, then step the statement to its end. Each statement is finalized before the call
 * returns or throws, so none is left open when the handle closes. The handle is opened without
 * SQLite's own mutex, so callers must keep to one thread at a time.
 */
#include "core/db/connection.hpp"

#include "core/db/error.hpp"

#include <sqlite3.h>

#include <memory>

namespace zorvel::db {

namespace {

// Call it right after the failing SQLite call: the code and message belong to the handle, and a
// later call on it may overwrite them.
[[noreturn]] void fail(sqlite3* db) { throw Error(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

bool only_blanks(const char* tail) {
    for (; *tail; ++tail) {
        if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r' && *tail != ';') return false;
    }
    return true;
}

Statement prepare(sqlite3* db, std::string_view sql, const std::vector<Value>& params) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) fail(db);
    Statement stmt(raw);
    // SQLite reports success with a null statement for text that is empty or holds only comments.
    if (!stmt) throw Error(0, "Instruction SQL vide");
    // One statement per call: a second one would run unbound and unnoticed.
    if (tail && tail < sql.data() + sql.size() && !only_blanks(std::string(tail, sql.data() + sql.size()).c_str())) {
        throw Error(0, "Une seule instruction SQL par appel : " + std::string(sql));
    }
    // SQLite would treat an unbound placeholder as NULL, so a missing value is caught here.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(raw)) {
        throw Error(0, "Nombre de paramètres incorrect (" + std::to_string(params.size()) + " pour " +
                           std::to_string(sqlite3_bind_parameter_count(raw)) + ") : " + std::string(sql));
    }
    // SQLite numbers placeholders from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite copy the
    // text, so the statement does not depend on the lifetime of params.
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
        const auto& v = params[static_cast<std::size_t>(i)];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(raw, i + 1);
        else if (auto n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(raw, i + 1, *n);
        else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(raw, i + 1, *d);
        else {
            const auto& s = std::get<std::string>(v);
            rc = sqlite3_bind_text64(raw, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) fail(db);
    }
    return stmt;
}

Value column_value(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_NULL: return std::monostate{};
        default: {
            // Text and blobs both end up here. The text is fetched before its byte count because
            // fetching may convert the value; the explicit length keeps embedded zero bytes.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        }
    }
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, const Options& options) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which must be closed. The message is taken
        // first because closing frees it; without a handle, only memory can have run out.
        Error error(db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN,
                    "Ouverture de la base " + file.string() + " impossible : " +
                        (db_ ? sqlite3_errmsg(db_) : "mémoire insuffisante"));
        sqlite3_close(db_);
        throw error;
    }
    sqlite3_extended_result_codes(db_, 1);
    try {
        query("PRAGMA journal_mode=" + options.journal_mode);
        query("PRAGMA synchronous=NORMAL");
        query("PRAGMA cache_size=-64000");
        query("PRAGMA busy_timeout=" + std::to_string(options.busy_timeout_ms));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close(db_);
        throw;
    }
}

Connection::~Connection() { sqlite3_close(db_); }

std::vector<Row> Connection::query(std::string_view sql, const std::vector<Value>& params) {
    auto stmt = prepare(db_, sql, params);
    const int count = sqlite3_column_count(stmt.get());
    // All rows share one list of column names instead of each holding a copy.
    auto columns = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < count; ++i) columns->emplace_back(sqlite3_column_name(stmt.get(), i));
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) values.push_back(column_value(stmt.get(), i));
        rows.emplace_back(columns, std::move(values));
    }
    if (rc != SQLITE_DONE) fail(db_);
    return rows;
}

ExecResult Connection::execute(std::string_view sql, const std::vector<Value>& params) {
    auto stmt = prepare(db_, sql, params);
    // Cleared so that a statement inserting nothing reports 0 rather than the id of an earlier
    // insert.
    sqlite3_set_last_insert_rowid(db_, 0);
    const auto total_before = sqlite3_total_changes64(db_);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(db_);
    // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE across other statements.
    const bool wrote = sqlite3_total_changes64(db_) != total_before;
    // After a DELETE of 3 rows, a COMMIT would still read 3 from sqlite3_changes64; its unchanged
    // total makes the result 0.
    return {wrote ? sqlite3_changes64(db_) : 0, sqlite3_last_insert_rowid(db_)};
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace zorvel::db
