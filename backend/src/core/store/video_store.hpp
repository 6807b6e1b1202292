#pragma once
//! The `videos` table: its row, the listing filters and sorts, and every write to it.

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvel::store {

struct Video {
    std::int64_t id = 0;
    std::string file_path{};
    std::string title{};
    std::optional<std::string> program{};
    std::optional<std::string> release{};
    std::optional<double> duration_seconds{};
    std::optional<std::int64_t> width{};
    std::optional<std::int64_t> height{};
    std::optional<std::string> codec{};
    std::optional<std::string> thumbnail_path{};
    std::string imported_at{};
    std::string source{};  // db::import_source
};

/// A video as its import records it; the import time is the insertion's.
struct NewVideo {
    std::string file_path{};
    std::string title{};
    std::optional<std::string> program{};
    std::optional<std::string> release{};
    std::optional<double> duration_seconds{};
    std::optional<std::int64_t> width{};
    std::optional<std::int64_t> height{};
    std::optional<std::string> codec{};
    std::optional<std::string> thumbnail_path{};
    std::string source{};
};

/// What a conversion changes: the file and what was read from it.
struct VideoMedia {
    std::string file_path{};
    std::optional<double> duration_seconds{};
    std::optional<std::int64_t> width{};
    std::optional<std::int64_t> height{};
    std::optional<std::string> codec{};
    std::optional<std::string> thumbnail_path{};
};

enum class VideoSort { imported_at, title, duration };

struct VideoFilter {
    std::string search{};   // part of the title, ASCII case ignored; empty: no filter
    std::string program{};  // exact; empty: no filter
    std::string release{};  // exact; empty: no filter
    VideoSort sort_by = VideoSort::imported_at;
    bool ascending = false;
};

/// The text columns a person edits.
enum class VideoLabel { title, program, release };

std::optional<Video> find_video(db::Session& session, std::int64_t id);
bool video_exists(db::Session& session, std::int64_t id);
/// The stored file of a video, for streaming.
std::optional<std::string> video_file_path(db::Session& session, std::int64_t id);
std::vector<Video> list_videos(db::Session& session, const VideoFilter& filter);
/// Distinct non-empty programs, in no particular order.
std::vector<std::string> video_programs(db::Session& session);
/// Every stored file, to tell the library's files from strays.
std::set<std::string> video_file_paths(db::Session& session);

std::int64_t insert_video(db::Session& session, const NewVideo& video);
void set_video_label(db::Session& session, std::int64_t id, VideoLabel label, const std::string& value);
void set_video_file(db::Session& session, std::int64_t id, const std::string& file_path);
/// False when the row is gone.
bool replace_video_media(db::Session& session, std::int64_t id, const VideoMedia& media);
/// The video and its places in the video playlists.
void delete_video(db::Session& session, std::int64_t id);

/// The row of a query selecting every column of `videos` (or of a join that names them alike).
Video video_from_row(const db::Row& row);

}  // namespace zorvel::store
