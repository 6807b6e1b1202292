#pragma once
//! Every column of the library tables that names a file, for the checks of a database before it
//! is trusted (a restored backup).

#include "core/db/session.hpp"

#include <string>
#include <vector>

namespace zorvel::store {

/// The library folder a stored file must lie in.
enum class LibraryFolder { media, thumbnails, backgrounds, audio, radio, radio_covers, radio_announcements };

struct StoredPath {
    const char* table;
    const char* column;
    LibraryFolder folder;
    std::string row_id;
    std::string path;
};

/// The stored paths table by table in a fixed order, each table's by id. Ids and paths are read
/// as text whatever the rows hold: the database is not trusted yet.
std::vector<StoredPath> stored_paths(db::Session& session);

}  // namespace zorvel::store
