/*
 * Turns library records into the entries that the playback states hold, dropping what clients must
 * not receive, such as the directory of a thumbnail. Single-item builders do the conversion, and
 * the list versions apply them to each record in order, so an index into a record list is valid
 * for the entry list too.
 */
#include "live/playback_entries.hpp"

namespace zorvel::live {

std::string file_name_of(const std::string& path) {
    // Thumbnail paths come from this machine's database and may use either separator.
    const auto slash = path.find_last_of("/\\");
    // "a\b/c.jpg" gives "c.jpg", a bare "c.jpg" comes back unchanged, and a path ending in a
    // separator gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

VideoEntry video_entry(const VideoRecord& video) {
    return {.id = video.id,
            .title = video.title,
            .duration_seconds = video.duration_seconds,
            .program = video.program,
            .thumbnail_url = video.thumbnail_path ? std::optional(file_name_of(*video.thumbnail_path)) : std::nullopt};
}

BackgroundEntry background_entry(const BackgroundRecord& background) {
    return {.id = background.id, .title = background.title, .is_image = background.is_image};
}

AudioTrackEntry audio_track_entry(const AudioTrackRecord& track) {
    return {.id = track.id,
            .number = track.number,
            .title = track.title,
            .duration_seconds = track.duration_seconds,
            .playlist_background = std::nullopt};
}

// Builds on the course track's conversion, then always fills playlist_background, even with an
// empty id, because its presence marks a playlist's track.
AudioTrackEntry audio_track_entry(const AudioPlaylistTrackRecord& item) {
    AudioTrackEntry entry = audio_track_entry(item.track);
    entry.playlist_background = PlaylistTrackBackground{
        .id = item.background_id, .title = item.background_title, .is_image = item.background_is_image};
    return entry;
}

AudioCourseEntry audio_course_entry(const AudioCourseRecord& course) {
    return {.id = course.id, .title = course.title, .program = course.program, .background_id = course.background_id};
}

namespace {
// The builder is a plain function pointer, so a single overload must be chosen. video_entry has
// one and the types are deduced; audio_track_entry has two, which is why its callers name both
// template arguments.
template <typename Entry, typename Record>
std::vector<Entry> entries_of(const std::vector<Record>& records, Entry (*build)(const Record&)) {
    std::vector<Entry> list;
    list.reserve(records.size());
    for (const auto& record : records) list.push_back(build(record));
    return list;
}
}  // namespace

std::vector<VideoEntry> video_entries(const std::vector<VideoRecord>& videos) { return entries_of(videos, &video_entry); }

std::vector<AudioTrackEntry> audio_track_entries(const std::vector<AudioTrackRecord>& tracks) {
    return entries_of<AudioTrackEntry, AudioTrackRecord>(tracks, &audio_track_entry);
}

std::vector<AudioTrackEntry> audio_track_entries(const std::vector<AudioPlaylistTrackRecord>& items) {
    return entries_of<AudioTrackEntry, AudioPlaylistTrackRecord>(items, &audio_track_entry);
}

}  // namespace zorvel::live
