/*
 * Copies library rows from the stores into the records that playback works with. Each lookup gives
 * nullopt when its main row is missing; those for courses and playlists then read the tracks or
 * items in a further query and copy them in the order the store returns.
 */
#include "live/library_records.hpp"

#include "core/store/audio_course_store.hpp"
#include "core/store/audio_playlist_store.hpp"
#include "core/store/background_store.hpp"
#include "core/store/playlist_store.hpp"
#include "core/store/video_store.hpp"
#include "core/streaming/media_stream.hpp"

namespace zorvel::live {
namespace {

// The values are matched by position, so their order must follow VideoRecord. Single videos and
// playlist items both pass through here and therefore carry the same fields.
VideoRecord video_record(const store::Video& video) {
    return {video.id, video.title, video.duration_seconds, video.program, video.thumbnail_path};
}

}  // namespace

std::optional<VideoRecord> find_video(db::Session& session, std::int64_t video_id) {
    auto video = store::find_video(session, video_id);
    if (!video) return std::nullopt;
    return video_record(*video);
}

std::optional<BackgroundRecord> find_background(db::Session& session, std::int64_t background_id) {
    auto background = store::find_background(session, background_id);
    if (!background) return std::nullopt;
    // The kind is worked out from the file path, and the path itself is not handed on.
    return BackgroundRecord{background->id, background->title, core::is_image_background(background->file_path)};
}

std::optional<AudioCourseRecord> find_audio_course(db::Session& session, std::int64_t course_id) {
    auto stored = store::find_audio_course(session, course_id);
    if (!stored) return std::nullopt;
    AudioCourseRecord course;
    course.id = stored->id;
    course.title = stored->title;
    course.program = stored->program;
    // The course keeps naming a background deleted since; only its title and kind are then unknown.
    course.background_id = stored->background_id;
    if (course.background_id) {
        if (auto background = find_background(session, *course.background_id)) {
            course.background_title = background->title;
            course.background_is_image = background->is_image;
        }
    }
    for (const auto& track : store::course_tracks(session, course_id)) {
        course.tracks.push_back({track.id, track.number, track.title, track.duration_seconds});
    }
    return course;
}

std::optional<PlaylistRecords> find_playlist(db::Session& session, std::int64_t playlist_id) {
    // Video and audio playlists share this store function, so the table named here has to match
    // the item query below; an id alone does not say which kind is meant.
    auto stored = store::find_playlist(session, store::PlaylistTable::video, playlist_id);
    if (!stored) return std::nullopt;
    // A playlist without items is still returned, with an empty list, so callers can tell it from
    // a missing one.
    PlaylistRecords playlist{stored->id, stored->name, {}};
    for (const auto& item : store::video_playlist_items(session, playlist_id)) {
        playlist.videos.push_back(video_record(item.video));
    }
    return playlist;
}

std::optional<AudioPlaylistRecords> find_audio_playlist(db::Session& session, std::int64_t playlist_id) {
    auto stored = store::find_playlist(session, store::PlaylistTable::audio, playlist_id);
    if (!stored) return std::nullopt;
    AudioPlaylistRecords playlist{stored->id, stored->name, {}};
    for (const auto& item : store::audio_playlist_items(session, playlist_id)) {
        AudioPlaylistTrackRecord record;
        record.track = {item.track.id, item.track.number, item.track.title, item.track.duration_seconds};
        record.background_id = item.background_id;
        record.background_title = item.background_title;
        // False means either no background or one that is not an image; background_id tells the
        // two apart. The path comes with the item, so unlike in find_audio_course no background
        // lookup is made per track.
        record.background_is_image = item.background_path && core::is_image_background(*item.background_path);
        playlist.tracks.push_back(std::move(record));
    }
    return playlist;
}

}  // namespace zorvel::live
