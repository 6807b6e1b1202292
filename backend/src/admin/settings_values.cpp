/*
 * Holds the rules for a settings change and builds the objects that describe the current settings.
 * A body passes through validate_settings_update, which writes nothing: it returns a list that the
 * caller stores and then applies to the live values. In the other direction, settings_object takes
 * numbers from the live values and appearance takes its texts from the table, with a default for
 * what is absent. The two key lists tie both halves together, as they drive validation and decide
 * which changes concern the screens.
 */
#include "admin/settings_values.hpp"

#include "admin/admin_messages.hpp"
#include "admin/local_address.hpp"
#include "core/db/settings_table.hpp"
#include "platform/http/http_types.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

namespace zorvel::admin {

using nlohmann::ordered_json;

namespace {

// Used for the schema and for validation alike, so a key added here is accepted by both; the array
// size must follow.
constexpr std::array<const char*, 4> NUMERIC_KEYS = {"wait_time_between_courses", "volume_default",
                                                     "audio_chain_timer_seconds", "radio_announcement_fade_ms"};
// A change to one of these is what makes changes_appearance true, and so leads to a message to the
// screens.
constexpr std::array<const char*, 4> APPEARANCE_KEYS = {"theme", "language", "intro_animation_enabled", "active_logo"};

// Marked noreturn because it always throws: the code after a call can count on the condition
// having been met.
[[noreturn]] void refuse(std::string detail) { throw http::HttpError(400, std::move(detail)); }

// Sorts a copy, so the message lists the themes alphabetically and THEMES keeps its own order.
std::string sorted_themes() {
    std::vector<std::string_view> themes(THEMES.begin(), THEMES.end());
    std::sort(themes.begin(), themes.end());
    return fmt::format("{}", fmt::join(themes, ", "));
}

// A key that is absent and one stored with an empty text both give the fallback.
std::string setting_or(db::Session& session, std::string_view key, std::string fallback) {
    auto value = db::read_setting(session, key);
    return value && !value->empty() ? *value : fallback;
}

}  // namespace

std::filesystem::path logo_path(const config::Settings& settings) {
    return std::filesystem::path(settings.branding_dir) / LOGO_FILE_NAME;
}

http::BodySchema settings_update_schema() {
    http::BodySchema schema;
    for (const char* key : NUMERIC_KEYS) {
        // The bounds are those of int, so the later conversion to int cannot lose anything. The
        // narrower limits are tested during validation, where the message can name the setting.
        schema.fields.push_back({.name = key, .type = http::FieldType::integer, .min = INT_MIN, .max = INT_MAX});
    }
    schema.fields.push_back({.name = "theme", .type = http::FieldType::string});
    schema.fields.push_back({.name = "language", .type = http::FieldType::string});
    schema.fields.push_back({.name = "intro_animation_enabled", .type = http::FieldType::boolean});
    schema.fields.push_back({.name = "active_logo", .type = http::FieldType::string});
    return schema;
}

// The types must be settled before the call, by the schema for a request or by the code that
// builds the body. `settings` is not const because the returned entries point at its live fields,
// so it must outlive them. The first bad value throws, and no partial list comes back.
std::vector<SettingWrite> validate_settings_update(const ordered_json& body, config::Settings& settings,
                                                   bool logo_exists) {
    std::vector<std::string> present;
    for (const char* key : NUMERIC_KEYS) if (body.contains(key)) present.emplace_back(key);
    for (const char* key : APPEARANCE_KEYS) if (body.contains(key)) present.emplace_back(key);
    // Keys outside the two lists are not looked at, so a body made up of those alone is refused
    // like an empty one.
    if (present.empty()) refuse(messages::NO_SETTING_GIVEN);

    std::vector<SettingWrite> writes;
    for (const auto& key : present) {
        const auto& value = body.at(key);
        if (value.is_null()) refuse(fmt::format(messages::NOT_NULL, key));
        // The JSON type is tested before the key, so the numeric settings share one branch: 0 is
        // accepted, -1 is refused, and 101 is refused for volume_default alone.
        if (value.is_number_integer()) {
            const auto number = value.get<int>();
            if (number < 0) refuse(fmt::format(messages::NOT_NEGATIVE, key));
            // The playback volume is a percentage: a larger start volume would reach the screens as is.
            if (key == "volume_default" && number > 100) refuse(fmt::format(messages::VOLUME_ABOVE_100, key));
            // Carries the number twice: as text for the table and as an int for the live field,
            // which the caller sets once the text is committed.
            writes.push_back({key, std::to_string(number), config::overridable_field(settings, key), number});
        } else if (key == "language") {
            const auto text = value.get<std::string>();
            if (text != "fr" && text != "en") refuse(messages::BAD_LANGUAGE);
            writes.push_back({key, text});
        } else if (key == "theme") {
            const auto text = value.get<std::string>();
            if (std::find(THEMES.begin(), THEMES.end(), text) == THEMES.end())
                refuse(fmt::format(messages::BAD_THEME, sorted_themes()));
            writes.push_back({key, text});
        } else if (key == "intro_animation_enabled") {
            // Stored as the words "true" and "false"; appearance compares with "true" when it
            // reads the value back.
            writes.push_back({key, value.get<bool>() ? "true" : "false"});
        } else {
            // The one key left is active_logo. "custom" needs the file to exist, as the caller
            // reports it.
            const auto text = value.get<std::string>();
            if (text != "default" && text != "custom") refuse(messages::BAD_ACTIVE_LOGO);
            if (text == "custom" && !logo_exists) refuse(messages::NO_CUSTOM_LOGO);
            writes.push_back({key, text});
        }
    }
    return writes;
}

bool changes_appearance(const std::vector<SettingWrite>& writes) {
    return std::any_of(writes.begin(), writes.end(), [](const SettingWrite& w) {
        return std::find(APPEARANCE_KEYS.begin(), APPEARANCE_KEYS.end(), w.key) != APPEARANCE_KEYS.end();
    });
}

ordered_json appearance(db::Session& session, const config::Settings& settings) {
    std::error_code ec;
    // The error code form does not throw: a folder that cannot be read counts as having no logo.
    const bool has_logo = std::filesystem::exists(logo_path(settings), ec);
    const auto active = setting_or(session, "active_logo", "default");
    ordered_json j;
    j["theme"] = setting_or(session, "theme", DEFAULT_THEME);
    j["language"] = setting_or(session, "language", "fr");
    // An absent or empty value means enabled; a stored text other than "true" means disabled.
    j["intro_animation_enabled"] = setting_or(session, "intro_animation_enabled", "true") == "true";
    j["has_custom_logo"] = has_logo;
    // With "custom" stored but no file, the answer says "default". The table is left as it is, so
    // the custom logo shows again if the file comes back.
    j["active_logo"] = active == "custom" && !has_logo ? std::string("default") : active;
    return j;
}

ordered_json settings_object(db::Session& session, const AdminContext& context) {
    const auto& s = context.settings;
    ordered_json j;
    // Read from the live values, not from the table, so the answer shows what the service is using
    // now.
    j["wait_time_between_courses"] = s.wait_time_between_courses.load();
    j["volume_default"] = s.volume_default.load();
    j["audio_chain_timer_seconds"] = s.audio_chain_timer_seconds.load();
    j["deployment_profile"] = context.deployment_profile();
    j.update(appearance(session, s));
    const auto address = cached_local_address();
    // Without a known address, local_ip is present as null instead of being left out.
    j["network"] = {{"local_ip", address ? ordered_json(*address) : ordered_json()},
                    {"port", s.port},
                    {"mdns_url", fmt::format("http://{}.local", MDNS_HOSTNAME)},
                    {"mdns_published", context.local_name_published()}};
    j["radio_announcement_duck_level"] = s.radio_announcement_duck_level.load();
    j["radio_announcement_fade_ms"] = s.radio_announcement_fade_ms.load();
    j["paths"] = {{"database_url", s.database_url},   {"media_dir", s.media_dir},
                  {"watch_dir", s.watch_dir},         {"thumbnails_dir", s.thumbnails_dir},
                  {"backgrounds_dir", s.backgrounds_dir}, {"backgrounds_watch_dir", s.backgrounds_watch_dir},
                  {"audio_dir", s.audio_dir},         {"audio_watch_dir", s.audio_watch_dir},
                  {"radio_dir", s.radio_dir},         {"radio_covers_dir", s.radio_covers_dir},
                  {"radio_announcements_dir", s.radio_announcements_dir},
                  {"radio_watch_dir", s.radio_watch_dir}, {"branding_dir", s.branding_dir},
                  {"logs_dir", s.logs_dir}};
    // Each watched folder, and whether the service watches it now (a missing or unreadable one is
    // retried, and says so here meanwhile).
    const auto unwatched = context.unwatched_folders();
    j["watched_folders"] = ordered_json::array();
    // The pairs hold pointers to the strings in the settings, which avoids copying each path.
    for (const auto& [kind, dir] : {std::pair{"videos", &s.watch_dir}, std::pair{"backgrounds", &s.backgrounds_watch_dir},
                                    std::pair{"audio", &s.audio_watch_dir}, std::pair{"radio", &s.radio_watch_dir}}) {
        const bool watched = std::find(unwatched.begin(), unwatched.end(), *dir) == unwatched.end();
        // The context lists the folders that are not watched, so absence from that list means
        // watched. A folder set to an empty text would be absent too, hence the extra test, which
        // reports it as not watched.
        j["watched_folders"].push_back({{"kind", kind}, {"path", *dir}, {"watched", !dir->empty() && watched}});
    }
    return j;
}

}  // namespace zorvel::admin
