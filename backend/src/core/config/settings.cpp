/*
 * Derives paths from the settings strings and maps setting names to their live fields. Nothing is
 * cached, so each call reflects the current values.
 */
#include "core/config/settings.hpp"

namespace zorvel::config {

namespace {
constexpr std::string_view SQLITE_FILE_PREFIX = "sqlite:///";
}

std::filesystem::path Settings::technical_log_path() const {
    return std::filesystem::path(logs_dir) / "technical.log";
}

std::filesystem::path Settings::temp_dir() const {
    // parent_path() of a path ending in a slash drops only that slash, which would put tmp inside
    // the videos directory. The loop stops at one character so that "/" stays the root.
    std::string dir = media_dir;
    // "/srv/videos/" names the same directory as "/srv/videos"; its parent is "/srv".
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return std::filesystem::path(dir).parent_path() / "tmp";
}

std::optional<std::filesystem::path> Settings::sqlite_path() const {
    return sqlite_file_of_url(database_url);
}

std::optional<std::filesystem::path> sqlite_file_of_url(std::string_view url) {
    if (!url.starts_with(SQLITE_FILE_PREFIX)) return std::nullopt;
    // The path starts after the third slash: "data/database.db" is relative, and a fourth slash
    // makes it absolute.
    const auto rest = url.substr(SQLITE_FILE_PREFIX.size());
    if (rest.empty() || rest == ":memory:") return std::nullopt;
    return std::filesystem::path(std::string(rest));
}

// These names must stay in step with DB_OVERRIDABLE_FIELDS. The pointer leads into s itself, so it
// must not outlive s.
std::atomic<int>* overridable_field(Settings& s, std::string_view name) {
    if (name == "wait_time_between_courses") return &s.wait_time_between_courses;
    if (name == "volume_default") return &s.volume_default;
    if (name == "audio_chain_timer_seconds") return &s.audio_chain_timer_seconds;
    if (name == "radio_volume_default") return &s.radio_volume_default;
    if (name == "radio_crossfade_seconds") return &s.radio_crossfade_seconds;
    if (name == "radio_announcement_duck_level") return &s.radio_announcement_duck_level;
    if (name == "radio_announcement_fade_ms") return &s.radio_announcement_fade_ms;
    return nullptr;
}

}  // namespace zorvel::config
