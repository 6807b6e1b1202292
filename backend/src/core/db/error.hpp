#pragma once
//! The database error: SQLite's message with its extended result code.

#include <stdexcept>
#include <string>

namespace zorvel::db {

class Error : public std::runtime_error {
public:
    /// `code` is SQLite's extended result code, or 0 for failures of this layer (pool exhausted,
    /// unknown column, unsupported URL).
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

    int code() const noexcept { return code_; }
    /// A lock that outlasted SQLite's busy wait: worth a retry of the whole transaction.
    bool is_locked() const noexcept;
    /// A UNIQUE, PRIMARY KEY or NOT NULL constraint refused the change.
    bool is_constraint() const noexcept;

private:
    int code_;
};

}  // namespace zorvel::db
