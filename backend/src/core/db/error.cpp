#include "core/db/error.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace zorvel::db {

bool Error::is_locked() const noexcept {
    const int primary = code_ & 0xff;
    // SQLITE_BUSY_SNAPSHOT (517) shares the primary code: a snapshot that went stale under a
    // writer is a lock like any other for the retry.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return true;
    std::string text = what();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return code_ != 0 && text.find("locked") != std::string::npos;
}

bool Error::is_constraint() const noexcept { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

}  // namespace zorvel::db
