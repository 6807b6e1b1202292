/*
 * Goes through a fixed table of path columns, queries each one in turn and gathers its non-NULL
 * values with the row and the folder they belong to.
 */
#include "core/store/stored_paths.hpp"

#include <fmt/format.h>

namespace zorvel::store {

namespace {

// StoredPath copies these two pointers, not the text, so they must point to string literals, which
// outlive any result.
struct PathColumn {
    const char* table;
    const char* column;
    LibraryFolder folder;
};

// A new column naming a file belongs in this list.
constexpr PathColumn PATH_COLUMNS[] = {
    {"videos", "file_path", LibraryFolder::media},
    {"videos", "thumbnail_path", LibraryFolder::thumbnails},
    {"backgrounds", "file_path", LibraryFolder::backgrounds},
    {"backgrounds", "thumbnail_path", LibraryFolder::thumbnails},
    {"audio_tracks", "file_path", LibraryFolder::audio},
    {"radio_tracks", "file_path", LibraryFolder::radio},
    {"radio_tracks", "cover_path", LibraryFolder::radio_covers},
    {"radio_playlists", "cover_path", LibraryFolder::radio_covers},
    {"radio_announcements", "file_path", LibraryFolder::radio_announcements},
};

}  // namespace

// For the first entry, {0} is file_path and {1} is videos. Sorting uses the id column, not the
// text row_id, so integer ids 2 and 10 come in that order.
std::vector<StoredPath> stored_paths(db::Session& session) {
    std::vector<StoredPath> paths;
    for (const auto& c : PATH_COLUMNS) {
        // Table and column names are the constants above.
        const auto sql = fmt::format("SELECT CAST(id AS TEXT) AS row_id, CAST({0} AS TEXT) AS path FROM {1} "
                                     "WHERE {0} IS NOT NULL ORDER BY id",
                                     c.column, c.table);
        for (const auto& row : session.query(sql))
            paths.push_back({c.table, c.column, c.folder, row.get_text("row_id"), row.get_text("path")});
    }
    return paths;
}

}  // namespace zorvel::store
