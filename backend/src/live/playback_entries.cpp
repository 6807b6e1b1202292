#include "live/playback_entries.hpp"

#include "core/playback/json_values.hpp"

namespace zorvel::live {

using nlohmann::ordered_json;

std::string file_name_of(const std::string& path) {
    // Thumbnail paths come from this machine's database and may use either separator.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ordered_json video_entry(const VideoRecord& video) {
    ordered_json entry = ordered_json::object();
    entry["id"] = video.id;
    entry["title"] = video.title;
    entry["duration_seconds"] = core::or_null(video.duration_seconds);
    entry["program"] = core::or_null(video.program);
    entry["thumbnail_url"] =
        video.thumbnail_path ? ordered_json(file_name_of(*video.thumbnail_path)) : ordered_json(nullptr);
    return entry;
}

ordered_json background_entry(const BackgroundRecord& background) {
    ordered_json entry = ordered_json::object();
    entry["id"] = background.id;
    entry["title"] = background.title;
    entry["is_image"] = background.is_image;
    return entry;
}

ordered_json audio_track_entry(const AudioTrackRecord& track) {
    ordered_json entry = ordered_json::object();
    entry["id"] = track.id;
    entry["number"] = core::or_null(track.number);
    entry["title"] = track.title;
    entry["duration_seconds"] = core::or_null(track.duration_seconds);
    return entry;
}

ordered_json audio_track_entry(const AudioPlaylistTrackRecord& item) {
    ordered_json entry = audio_track_entry(item.track);
    entry["background_id"] = core::or_null(item.background_id);
    entry["background_title"] = core::or_null(item.background_title);
    entry["background_is_image"] = item.background_is_image;
    return entry;
}

namespace {
template <typename Record>
std::vector<ordered_json> entries_of(const std::vector<Record>& records, ordered_json (*build)(const Record&)) {
    std::vector<ordered_json> list;
    list.reserve(records.size());
    for (const auto& record : records) list.push_back(build(record));
    return list;
}
}  // namespace

std::vector<ordered_json> video_entries(const std::vector<VideoRecord>& videos) { return entries_of(videos, &video_entry); }

std::vector<ordered_json> audio_track_entries(const std::vector<AudioTrackRecord>& tracks) {
    return entries_of<AudioTrackRecord>(tracks, &audio_track_entry);
}

std::vector<ordered_json> audio_track_entries(const std::vector<AudioPlaylistTrackRecord>& items) {
    return entries_of<AudioPlaylistTrackRecord>(items, &audio_track_entry);
}

}  // namespace zorvel::live
