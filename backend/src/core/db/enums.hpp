/*
 * String constants with one namespace for each kind of value, so that code writing or comparing
 * such a column shares a single spelling. The tables declare these columns as plain VARCHAR
 * without a CHECK, so SQLite would store a mistyped literal without any error. Changing a text
 * here does not convert the rows already stored.
 */
#pragma once
//! The values that enumeration columns hold, as text.

#include <string_view>

namespace zorvel::db {

namespace import_source {
inline constexpr std::string_view upload = "upload";
inline constexpr std::string_view watched_folder = "watched_folder";
}  // namespace import_source

namespace schedule_type {
inline constexpr std::string_view once = "once";
inline constexpr std::string_view recurring = "recurring";
}  // namespace schedule_type

namespace schedule_target_type {
inline constexpr std::string_view video = "video";
inline constexpr std::string_view playlist = "playlist";
inline constexpr std::string_view radio_playlist = "radio_playlist";
}  // namespace schedule_target_type

namespace override_action {
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view replaced = "replaced";
}  // namespace override_action

namespace radio_cover_source {
inline constexpr std::string_view id3 = "id3";
inline constexpr std::string_view manual = "manual";
// A text of its own rather than SQL NULL, which radio_tracks.cover_source refuses.
inline constexpr std::string_view none = "none";
}  // namespace radio_cover_source

namespace radio_announcement_rule_type {
inline constexpr std::string_view every_n_tracks = "every_n_tracks";
inline constexpr std::string_view every_x_minutes = "every_x_minutes";
inline constexpr std::string_view fixed_times = "fixed_times";
}  // namespace radio_announcement_rule_type

}  // namespace zorvel::db
