#include "media/video_library_queries.hpp"

#include "media/utf8_text.hpp"

#include <algorithm>

namespace zorvel::media {

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::vector<db::Row> list_videos(db::Session& session, const VideoListQuery& query) {
    std::string sql = "SELECT * FROM videos WHERE 1 = 1";
    std::vector<db::Value> params;
    if (!query.search.empty()) {
        // The user's text is matched literally: its "%" and "_" are not wildcards.
        sql += " AND title LIKE ? ESCAPE '\\'";
        params.emplace_back("%" + escape_like(query.search) + "%");
    }
    if (!query.program.empty()) {
        sql += " AND program = ?";
        params.emplace_back(query.program);
    }
    if (!query.release.empty()) {
        sql += " AND release = ?";
        params.emplace_back(query.release);
    }
    // Column and direction come from fixed texts, never from the request.
    const char* column = query.sort_by == "title" ? "title" : query.sort_by == "duration" ? "duration_seconds" : "imported_at";
    sql += std::string(" ORDER BY ") + column + (query.order == "asc" ? " ASC" : " DESC");
    return session.query(sql, std::move(params));
}

std::vector<std::string> list_programs(db::Session& session) {
    std::vector<std::string> programs;
    for (const auto& row :
         session.query("SELECT DISTINCT program FROM videos WHERE program IS NOT NULL AND program != ''")) {
        programs.push_back(row.get_text("program"));
    }
    std::sort(programs.begin(), programs.end(), [](const std::string& a, const std::string& b) {
        const auto fa = fold_case(a), fb = fold_case(b);
        return fa != fb ? fa < fb : a < b;
    });
    return programs;
}

}  // namespace zorvel::media
