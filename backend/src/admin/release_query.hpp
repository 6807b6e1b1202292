#pragma once
//! Asking the project's GitHub repository for its latest release.

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace zorvel::admin {

inline constexpr const char* RELEASE_API_BASE = "https://api.github.com";
inline constexpr const char* REPOSITORY_SLUG = "zorvel-studio/zorvel";
inline constexpr const char* PROJECT_ADDRESS = "https://github.com/zorvel-studio/zorvel";

struct ReleaseQuery {
    std::string api_base = RELEASE_API_BASE;
    std::string slug = REPOSITORY_SLUG;
    std::chrono::milliseconds timeout{4500};
};

/// GET {api_base}/repos/{slug}/releases/latest, following redirections. Blocking: call it off
/// the loop. Throws std::runtime_error (network, time-out, a status other than 200, a body that
/// is not JSON).
nlohmann::json fetch_latest_release(const ReleaseQuery& query);

}  // namespace zorvel::admin
