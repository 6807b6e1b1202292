#pragma once
//! The `backgrounds` table: the animated or still backgrounds shown behind audio classes.

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvel::store {

struct Background {
    std::int64_t id = 0;
    std::string file_path{};
    std::string title{};
    std::optional<double> duration_seconds{};  // none for a still image
    std::optional<std::string> thumbnail_path{};
    std::string imported_at{};
};

/// A background as its import records it; the import time is the insertion's.
struct NewBackground {
    std::string file_path{};
    std::string title{};
    std::optional<double> duration_seconds{};
    std::optional<std::string> thumbnail_path{};
};

std::optional<Background> find_background(db::Session& session, std::int64_t id);
bool background_exists(db::Session& session, std::int64_t id);
/// The stored file of a background, for streaming.
std::optional<std::string> background_file_path(db::Session& session, std::int64_t id);
/// Newest first.
std::vector<Background> list_backgrounds(db::Session& session);
/// Every stored file, to tell the library's files from strays.
std::set<std::string> background_file_paths(db::Session& session);

std::int64_t insert_background(db::Session& session, const NewBackground& background);
void set_background_title(db::Session& session, std::int64_t id, const std::string& title);
void delete_background(db::Session& session, std::int64_t id);

}  // namespace zorvel::store
