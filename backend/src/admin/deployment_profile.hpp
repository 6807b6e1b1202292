#pragma once
//! Which kind of installation this machine is, and everything the profile handlers need to know
//! about the host: the marker files of the appliance, the programs they start, how to exit.

#include "platform/process/process.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zorvel::admin {

inline constexpr const char* PROFILE_LINUX_HEADLESS = "linux-headless";
inline constexpr const char* PROFILE_LINUX_DESKTOP = "linux-desktop";
inline constexpr const char* PROFILE_WINDOWS = "windows";
inline constexpr const char* PROFILE_MACOS = "macos";

inline constexpr const char* UNINSTALL_WRAPPER = "/usr/local/sbin/zorvel-uninstall";
inline constexpr const char* SUDOERS_FILE = "/etc/sudoers.d/zorvel";
inline constexpr const char* KIOSK_SERVICE_UNIT = "zorvel-kiosk.service";
inline constexpr const char* BACKEND_SERVICE_UNIT = "zorvel-backend.service";

/// The project's public release page, shown wherever an update must be installed by hand.
inline constexpr const char* RELEASES_PAGE = "https://github.com/zorvel-studio/zorvel/releases";

using CommandRunner = std::function<process::RunResult(const std::vector<std::string>&, const process::RunOptions&)>;

/// The host as the handlers see it. The defaults describe this machine; tests point the marker
/// files, the programs and the exit at their own stand-ins.
struct HostEnvironment {
    std::string os;  // "linux", "windows", "macos" or "other"
    std::filesystem::path uninstall_wrapper = UNINSTALL_WRAPPER;
    std::filesystem::path sudoers_file = SUDOERS_FILE;
    std::filesystem::path program_dir;  // the installed program tree (a git working copy on the appliance)
    std::string sudo = "sudo";
    std::string git = "git";
    /// GnuPG home holding the public keys whose signatures an update must carry, and the
    /// fingerprints accepted among them; no update is applied without both.
    std::filesystem::path update_keyring;
    std::vector<std::string> update_signing_keys;
    CommandRunner run = [](const std::vector<std::string>& argv, const process::RunOptions& options) {
        return process::run(argv, options);
    };
    std::function<int(const std::vector<std::string>&)> start_detached = [](const std::vector<std::string>& argv) {
        return process::start_detached(argv);
    };
    /// Ends the process at once with the status (no orderly shutdown).
    std::function<void(int)> exit_process;
};

/// "windows", "macos", else "linux-headless" when both appliance marker files exist, else
/// "linux-desktop". Evaluated anew at every call: the markers may appear or disappear.
std::string get_deployment_profile(const HostEnvironment& host);

/// The operating system's name as mDNS logs show it: "Windows", "Darwin" or "Linux".
std::string system_name(const HostEnvironment& host);

}  // namespace zorvel::admin
