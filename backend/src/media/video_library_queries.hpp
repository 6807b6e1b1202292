#pragma once
//! Reading the video library: the filtered, sorted listing and the programs in use.

#include "core/db/row.hpp"
#include "core/db/session.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

struct VideoListQuery {
    std::string search;   // part of the title, ASCII case ignored; empty: no filter
    std::string program;  // exact; empty: no filter
    std::string release;  // exact; empty: no filter
    std::string sort_by = "imported_at";  // "title", "duration", anything else: import time
    std::string order = "desc";           // only "asc" means ascending
};

std::vector<db::Row> list_videos(db::Session& session, const VideoListQuery& query);

/// Distinct non-empty programs, sorted without regard to case.
std::vector<std::string> list_programs(db::Session& session);

/// The text as a LIKE pattern that matches it literally (with ESCAPE '\'): "%", "_" and "\" escaped.
std::string escape_like(std::string_view text);

}  // namespace zorvel::media
