#pragma once
//! Serving a directory read-only: safe path resolution, index.html and 404.html for the site.

#include "platform/http/http_types.hpp"
#include "platform/http/router.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorvel::http {

/// The file below `dir` that the decoded relative path names, or nullopt when the path leaves the
/// directory (`..`, absolute parts, a link pointing outside) or names nothing.
std::optional<std::filesystem::path> resolve_below(const std::filesystem::path& dir, std::string_view relative);

/// Content type by file extension (compared in lower case).
std::string_view content_type_for_file(const std::filesystem::path& path);

/// The answer of a static area for a GET of `relative` below the mount.
Response serve_static(const StaticMount& mount, std::string_view relative);

}  // namespace zorvel::http
