#pragma once
//! The studio's settings as the pages read them, and the checks of a change.

#include "admin/admin_context.hpp"
#include "core/db/session.hpp"
#include "platform/http/validation.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::admin {

inline constexpr std::array<std::string_view, 15> THEMES = {
    "ciel", "coco", "lune", "miel", "beige", "chili", "clair", "hiver", "taupe", "menthe",
    "automne", "charbon", "lavande", "orchidee", "korvane-sombre"};
inline constexpr const char* DEFAULT_THEME = "korvane-sombre";
/// The ".local" name the service is published under (host label of the mDNS record).
inline constexpr const char* MDNS_HOSTNAME = "zorvel";
inline constexpr const char* LOGO_FILE_NAME = "logo.png";

/// The custom logo file, whose presence is what `has_custom_logo` reports.
std::filesystem::path logo_path(const config::Settings& settings);

/// One accepted member of a change: its row and, for the numbers, the live field it also sets.
struct SettingWrite {
    std::string key;
    std::string stored;
    std::atomic<int>* live = nullptr;
    int number = 0;
};

/// The body of PUT /api/settings: the declared types (422 before the handler).
http::BodySchema settings_update_schema();

/// Checks every member present, in their declared order, before anything is written; the first
/// failure throws HttpError 400. Members not listed are ignored; none present is a 400 too.
std::vector<SettingWrite> validate_settings_update(const nlohmann::ordered_json& body, config::Settings& settings,
                                                   bool logo_exists);

/// True when the change touches what the screens show (theme, language, intro, logo).
bool changes_appearance(const std::vector<SettingWrite>& writes);

/// theme, language, intro_animation_enabled, has_custom_logo, active_logo: effective values.
nlohmann::ordered_json appearance(db::Session& session, const config::Settings& settings);

/// The settings object of GET and PUT /api/settings.
nlohmann::ordered_json settings_object(db::Session& session, const AdminContext& context);

}  // namespace zorvel::admin
