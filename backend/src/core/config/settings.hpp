#pragma once
//! The one process-wide settings object: locations, timings and volumes read by every component.

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::config {

/// Built once at start by load_settings() and never replaced or copied: every component keeps a
/// reference to the same object. The integers that the settings pages change while the service
/// runs are atomics so that readers on other threads always see a whole value.
struct Settings {
    std::string database_url = "sqlite:///data/database.db";
    // Directories; absolute once loaded.
    std::string media_dir = "data/videos";
    std::string watch_dir = "data/watched";
    std::string thumbnails_dir = "data/thumbnails";
    std::string backgrounds_dir = "data/backgrounds";
    std::string backgrounds_watch_dir = "data/backgrounds_watched";
    std::string audio_dir = "data/audio";
    std::string audio_watch_dir = "data/audio_watched";
    std::string radio_dir = "data/radio";
    std::string radio_covers_dir = "data/radio_covers";
    std::string radio_announcements_dir = "data/radio_announcements";
    std::string radio_watch_dir = "data/radio_watched";
    std::string branding_dir = "data/branding";
    std::string logs_dir = "data/logs";
    std::atomic<int> audio_chain_timer_seconds{20};
    std::string host = "0.0.0.0";  // read like the others; the listener ignores it
    int port = 8000;               // advertised and reported; the listener ignores it
    std::atomic<int> wait_time_between_courses{10};
    std::atomic<int> volume_default{100};
    std::atomic<int> radio_volume_default{100};
    std::atomic<int> radio_crossfade_seconds{4};
    std::atomic<int> radio_announcement_duck_level{15};
    std::atomic<int> radio_announcement_fade_ms{1500};
    bool radio_autostart_on_boot = true;
    // Names and origins the service answers besides its own (localhost, the machine's host name
    // and .local name, address literals): a comma- or blank-separated list each.
    std::string allowed_hosts;
    std::string allowed_origins;

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    /// logs_dir / "technical.log", computed on every call so that it follows logs_dir.
    std::filesystem::path technical_log_path() const;
    /// The spool directory of uploads, "tmp" beside the videos directory (same volume).
    std::filesystem::path temp_dir() const;
    /// The database file when database_url is a "sqlite:///" URL naming a file.
    std::optional<std::filesystem::path> sqlite_path() const;
};

/// The integers that rows of the `settings` table override at start, in their order.
inline constexpr std::array<std::string_view, 7> DB_OVERRIDABLE_FIELDS = {
    "wait_time_between_courses",     "volume_default",          "audio_chain_timer_seconds",
    "radio_volume_default",          "radio_crossfade_seconds", "radio_announcement_duck_level",
    "radio_announcement_fade_ms",
};

/// The live field of one of DB_OVERRIDABLE_FIELDS, or nullptr for any other name.
std::atomic<int>* overridable_field(Settings& settings, std::string_view name);

/// The file named by a "sqlite:///<path>" URL; nullopt for other URLs and for in-memory databases.
std::optional<std::filesystem::path> sqlite_file_of_url(std::string_view url);

}  // namespace zorvel::config

// Loading and locations come with the type, so that one include gives the whole interface.
#include "core/config/load_settings.hpp"  // IWYU pragma: export
