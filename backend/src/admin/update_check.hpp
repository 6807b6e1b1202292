#pragma once
//! What the settings page shows about updates: the installed version, the latest release and
//! the download that suits this machine.

#include "admin/profile_handler.hpp"
#include "zorvel/version.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zorvel::admin {

/// The release built into the program, used when git cannot say more.
inline constexpr const char* BUILT_IN_TAG = ZORVEL_VERSION_TAG;

struct LocalVersion {
    std::string current_version = BUILT_IN_TAG;
    std::string current_tag = BUILT_IN_TAG;
    std::string current_commit = "unknown";
};

/// The built-in version, or on a git installation what `git rev-parse --short HEAD` and
/// `git describe --tags --always` say (3 s each; a failing command keeps the built-in value).
LocalVersion local_version(const ProfileHandler& handler);

/// The first asset whose lower-cased name ends with the profile's installer extension; none on
/// the appliance, which updates through git.
const nlohmann::json* matching_asset(const std::string& profile, const nlohmann::json& release);

struct CheckInput {
    std::string profile;
    bool can_auto_apply = false;
    LocalVersion local;
    std::optional<nlohmann::json> release;  // none: offline
    std::string checked_at;
};

/// The answer of GET /api/updates/check, online or offline form.
nlohmann::ordered_json check_result(const CheckInput& input);

}  // namespace zorvel::admin
