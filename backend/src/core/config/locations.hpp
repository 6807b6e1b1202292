#pragma once
//! Where the service finds its installation root, its data root and its configuration files.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zorvel::config {

/// Everything the loading reads from the outside world, so that tests can pin it.
struct LoadContext {
    std::filesystem::path root_dir;  // ROOT_DIR: absolute, symbolic links resolved
    bool packaged = false;           // packaged build (desktop installers) or tree installation
    std::string os;                  // "linux", "windows", "macos" or "other"
    std::function<std::optional<std::string>(const std::string&)> getenv;
    std::filesystem::path home;
    /// Whether the process may write into a directory (the Linux data root depends on it).
    std::function<bool(const std::filesystem::path&)> is_writable;
    /// The machine-wide file used when no platform-specific one applies.
    std::filesystem::path system_config_file = "/etc/zorvel/config.toml";
};

/// The running process: run mode from the build, real environment, real home directory.
LoadContext current_context();

/// DATA_ROOT, the anchor of relative paths. Creates it (and ignores failures) on macOS and on
/// Linux when it lies in the per-user data directory.
std::filesystem::path data_root(const LoadContext& ctx);

/// The machine-wide configuration file for this platform (it may not exist).
std::filesystem::path global_config_path(const LoadContext& ctx);

/// The configuration file to read: the machine-wide one if it exists, else ROOT_DIR/config.toml
/// if it exists, else none. The two are never merged.
std::optional<std::filesystem::path> chosen_config_file(const LoadContext& ctx);

}  // namespace zorvel::config
