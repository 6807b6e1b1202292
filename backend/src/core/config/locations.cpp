/*
 * Works out the installation root, the data root and the configuration file to read.
 * current_context() fills a LoadContext from the running process; the other public functions take
 * platform, environment and home from that context alone, so a hand-built one can stand for
 * another platform. They still query the real file system, and data_root() may create a directory.
 * chosen_config_file() asks global_config_path() first and falls back to the root directory.
 */
#include "core/config/locations.hpp"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <unistd.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zorvel::config {
namespace fs = std::filesystem;

namespace {

// An unset variable, an empty one and a context without getenv all give an empty string, so
// callers need only test empty(). Calling an empty std::function would throw.
std::string env_or_empty(const LoadContext& ctx, const std::string& name) {
    if (!ctx.getenv) return {};
    return ctx.getenv(name).value_or(std::string{});
}

void create_quietly(const fs::path& dir) {
    // A data root that cannot be created is reported later, by the first directory made below it.
    std::error_code ignored;
    fs::create_directories(dir, ignored);
}

constexpr const char* build_os() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "other";
#endif
}

[[maybe_unused]] fs::path executable_dir() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const auto n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0) return fs::path(buffer.substr(0, n)).parent_path();
#elif defined(__APPLE__)
    std::uint32_t size = 0;
    // With size 0 this call copies nothing and only stores the needed length, terminator included.
    // That is why the path is later taken through c_str(), which stops at the terminator.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) == 0) return fs::path(buffer.c_str()).parent_path();
#else
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
#endif
    // Reached when the platform gave no executable path; the working directory is used instead.
    return fs::current_path();
}

// Links are resolved in the part of the path that exists and the rest is kept, so p need not
// exist. If that fails, "." and ".." are collapsed in the text alone, without following links.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    auto r = fs::weakly_canonical(fs::absolute(p), ec);
    return ec ? fs::absolute(p).lexically_normal() : r;
}

}  // namespace

LoadContext current_context() {
    LoadContext ctx;
    ctx.os = build_os();
#ifdef ZORVEL_PACKAGED_BUILD
    ctx.packaged = true;
    const auto dir = resolved(executable_dir());
    // Inside a macOS bundle the executable sits in Contents/MacOS; the resources are beside it.
    ctx.root_dir = resolved(ctx.os == "macos" ? dir.parent_path() / "Resources" : dir);
#else
    ctx.packaged = false;
    ctx.root_dir = resolved(ZORVEL_SOURCE_ROOT);
#endif
    ctx.getenv = [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
    const char* home = std::getenv(ctx.os == "windows" ? "USERPROFILE" : "HOME");
    ctx.home = home ? fs::path(home) : fs::path("/");
#if defined(_WIN32)
    ctx.is_writable = [](const fs::path&) { return true; };  // only the Linux data root asks
#else
    // access() checks the real user and group, and a missing directory counts as not writable.
    ctx.is_writable = [](const fs::path& p) { return ::access(p.c_str(), W_OK) == 0; };
#endif
    return ctx;
}

fs::path data_root(const LoadContext& ctx) {
    if (ctx.os == "windows") {
        const auto program_data = env_or_empty(ctx, "ProgramData");
        return program_data.empty() ? ctx.root_dir : fs::path(program_data) / "Zorvel";
    }
    if (ctx.os == "macos") {
        auto dir = ctx.home / "Library" / "Application Support" / "Zorvel";
        create_quietly(dir);
        return dir;
    }
    if (ctx.os == "linux") {
        const bool writable = ctx.is_writable ? ctx.is_writable(ctx.root_dir) : true;
        // The root itself is used only by an unpackaged build with a writable root and no opt-in.
        // Otherwise, with home /home/user and no XDG_DATA_HOME, the result is
        // /home/user/.local/share/zorvel.
        if (ctx.packaged || !writable || env_or_empty(ctx, "ZORVEL_USE_XDG") == "1") {
            const auto xdg = env_or_empty(ctx, "XDG_DATA_HOME");
            auto dir = (xdg.empty() ? ctx.home / ".local" / "share" : fs::path(xdg)) / "zorvel";
            create_quietly(dir);
            return dir;
        }
        return ctx.root_dir;
    }
    return ctx.root_dir;
}

fs::path global_config_path(const LoadContext& ctx) {
    if (ctx.os == "windows") {
        const auto program_data = env_or_empty(ctx, "ProgramData");
        if (!program_data.empty()) return fs::path(program_data) / "Zorvel" / "config.toml";
    } else if (ctx.os == "macos") {
        return ctx.home / "Library" / "Application Support" / "Zorvel" / "config.toml";
    } else if (ctx.os == "linux") {
        const auto xdg = env_or_empty(ctx, "XDG_CONFIG_HOME");
        auto candidate = (xdg.empty() ? ctx.home / ".config" : fs::path(xdg)) / "zorvel" / "config.toml";
        std::error_code ec;
        // Existence matters here because the system file is the next choice; an error from
        // exists() counts as absent.
        if (fs::exists(candidate, ec)) return candidate;
    }
    return ctx.system_config_file;
}

std::optional<fs::path> chosen_config_file(const LoadContext& ctx) {
    std::error_code ec;
    if (auto global = global_config_path(ctx); fs::exists(global, ec)) return global;
    if (auto local = ctx.root_dir / "config.toml"; fs::exists(local, ec)) return local;
    return std::nullopt;
}

}  // namespace zorvel::config
