#include "live/library_records.hpp"

#include "core/streaming/media_stream.hpp"

namespace zorvel::live {
namespace {

VideoRecord video_from(const db::Row& row) {
    return {row.get_int("id"), row.get_text("title"), row.get_opt_double("duration_seconds"),
            row.get_opt_text("program"), row.get_opt_text("thumbnail_path")};
}

constexpr const char* VIDEO_COLUMNS = "v.id, v.title, v.duration_seconds, v.program, v.thumbnail_path";

}  // namespace

std::optional<VideoRecord> find_video(db::Session& session, std::int64_t video_id) {
    auto row = session.query_one(std::string("SELECT ") + VIDEO_COLUMNS + " FROM videos v WHERE v.id = ?", {video_id});
    if (!row) return std::nullopt;
    return video_from(*row);
}

std::optional<BackgroundRecord> find_background(db::Session& session, std::int64_t background_id) {
    auto row = session.query_one("SELECT id, title, file_path FROM backgrounds WHERE id = ?", {background_id});
    if (!row) return std::nullopt;
    return BackgroundRecord{row->get_int("id"), row->get_text("title"),
                            core::is_image_background(row->get_text("file_path"))};
}

std::optional<AudioCourseRecord> find_audio_course(db::Session& session, std::int64_t course_id) {
    auto row = session.query_one("SELECT id, title, program, background_id FROM audio_courses WHERE id = ?", {course_id});
    if (!row) return std::nullopt;
    AudioCourseRecord course;
    course.id = row->get_int("id");
    course.title = row->get_text("title");
    course.program = row->get_opt_text("program");
    course.background_id = row->get_opt_int("background_id");
    if (course.background_id) {
        if (auto background = find_background(session, *course.background_id)) {
            course.background_title = background->title;
            course.background_is_image = background->is_image;
        }
    }
    for (const auto& t : session.query("SELECT id, number, title, duration_seconds FROM audio_tracks "
                                       "WHERE audio_course_id = ? ORDER BY position, id",
                                       {course_id})) {
        course.tracks.push_back({t.get_int("id"), t.get_opt_int("number"), t.get_text("title"),
                                 t.get_opt_double("duration_seconds")});
    }
    return course;
}

std::optional<PlaylistRecords> find_playlist(db::Session& session, std::int64_t playlist_id) {
    auto row = session.query_one("SELECT id, name FROM playlists WHERE id = ?", {playlist_id});
    if (!row) return std::nullopt;
    PlaylistRecords playlist{row->get_int("id"), row->get_text("name"), {}};
    for (const auto& v : session.query(std::string("SELECT ") + VIDEO_COLUMNS +
                                           " FROM playlist_items i JOIN videos v ON v.id = i.video_id "
                                           "WHERE i.playlist_id = ? ORDER BY i.position, i.id",
                                       {playlist_id})) {
        playlist.videos.push_back(video_from(v));
    }
    return playlist;
}

std::optional<AudioPlaylistRecords> find_audio_playlist(db::Session& session, std::int64_t playlist_id) {
    auto row = session.query_one("SELECT id, name FROM audio_playlists WHERE id = ?", {playlist_id});
    if (!row) return std::nullopt;
    AudioPlaylistRecords playlist{row->get_int("id"), row->get_text("name"), {}};
    for (const auto& r : session.query("SELECT t.id, t.number, t.title, t.duration_seconds, i.background_id, "
                                       "b.title AS background_title, b.file_path AS background_path "
                                       "FROM audio_playlist_items i JOIN audio_tracks t ON t.id = i.audio_track_id "
                                       "LEFT JOIN backgrounds b ON b.id = i.background_id "
                                       "WHERE i.playlist_id = ? ORDER BY i.position, i.id",
                                       {playlist_id})) {
        AudioPlaylistTrackRecord item;
        item.track = {r.get_int("id"), r.get_opt_int("number"), r.get_text("title"), r.get_opt_double("duration_seconds")};
        item.background_id = r.get_opt_int("background_id");
        item.background_title = r.get_opt_text("background_title");
        const auto path = r.get_opt_text("background_path");
        item.background_is_image = path && core::is_image_background(*path);
        playlist.tracks.push_back(std::move(item));
    }
    return playlist;
}

}  // namespace zorvel::live
