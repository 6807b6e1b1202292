/*
 * Compares the installed version with a published release and builds the answer the pages read.
 * local_version asks git for the commit and tag, check_result sets them beside the release given
 * in CheckInput, and matching_asset picks the download for the deployment profile. No network
 * request is made here: an absent release means the servers could not be reached. Missing or
 * mistyped release members fall back to other values or null instead of throwing.
 */
#include "admin/update_check.hpp"

#include "admin/version_key.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace zorvel::admin {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::chrono::seconds GIT_TIMEOUT{3};

// A git that fails, throws or prints only blanks gives nullopt, so a version that cannot be read
// never fails the check.
std::optional<std::string> git_answer(const ProfileHandler& handler, std::vector<std::string> args) {
    const auto& host = handler.host();
    args.insert(args.begin(), host.git);
    try {
        const auto result = host.run(args, {.timeout = GIT_TIMEOUT, .working_dir = host.program_dir});
        if (!result.succeeded()) return std::nullopt;
        const auto first = result.out.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::nullopt;
        return result.out.substr(first, result.out.find_last_not_of(" \t\r\n") - first + 1);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The text member, or `fallback` when absent or not text.
std::string text_or(const json& object, const char* key, const std::string& fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
// which is undefined.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

LocalVersion local_version(const ProfileHandler& handler) {
    LocalVersion version;
    // Without git versioning the default-constructed version is returned and no command runs.
    if (!handler.supports_git_versioning()) return version;
    if (auto commit = git_answer(handler, {"rev-parse", "--short", "HEAD"})) version.current_commit = *commit;
    // With --always, git answers with an abbreviated commit hash when no tag can be found, so this
    // text is not necessarily a tag.
    if (auto tag = git_answer(handler, {"describe", "--tags", "--always"})) version.current_tag = *tag;
    version.current_version = version_of_tag(version.current_tag);
    return version;
}

// Returns a pointer into `release`, valid only as long as that object lives unchanged. The first
// asset with the right ending wins, whatever its case: "Setup.EXE" suits "windows". Other profiles
// get null.
const json* matching_asset(const std::string& profile, const json& release) {
    const char* extension = profile == "windows" ? ".exe" : profile == "linux-desktop" ? ".deb"
                          : profile == "macos"   ? ".dmg" : nullptr;
    const auto assets = release.find("assets");
    if (!extension || assets == release.end() || !assets->is_array()) return nullptr;
    for (const auto& asset : *assets) {
        if (asset.is_object() && lower(text_or(asset, "name", "")).ends_with(extension)) return &asset;
    }
    return nullptr;
}

ordered_json check_result(const CheckInput& in) {
    ordered_json j;
    j["online"] = in.release.has_value();
    j["current_version"] = in.local.current_version;
    j["current_tag"] = in.local.current_tag;
    j["current_commit"] = in.local.current_commit;
    // The offline answer has the same keys as the online one, set to null where the release would
    // supply them, plus a message.
    if (!in.release) {
        for (const char* key : {"latest_version"}) j[key] = nullptr;
        j["has_update"] = false;
        for (const char* key : {"release_title", "release_notes", "published_at", "html_url"}) j[key] = nullptr;
        j["can_auto_apply"] = in.can_auto_apply;
        for (const char* key : {"download_url", "asset_name", "asset_size"}) j[key] = nullptr;
        j["deployment_profile"] = in.profile;
        j["message"] = "Impossible de contacter les serveurs de mise à jour (hors ligne ou indisponible).";
        j["checked_at"] = in.checked_at;
        return j;
    }
    const auto& release = *in.release;
    const auto latest = text_or(release, "tag_name", "");
    const auto title = text_or(release, "name", "");
    const auto html_url = text_or(release, "html_url", RELEASES_PAGE);
    j["latest_version"] = latest;
    // Compares keys, not texts: as plain strings, "1.10" would sort before "1.9".
    j["has_update"] = version_key(latest) > version_key(in.local.current_version);
    j["release_title"] = title.empty() ? latest : title;
    j["release_notes"] = text_or(release, "body", "");
    j["published_at"] = text_or(release, "published_at", "");
    j["html_url"] = html_url;
    j["can_auto_apply"] = in.can_auto_apply;
    const auto* asset = matching_asset(in.profile, release);
    // Without a matching asset, or one lacking its link, the download leads to the release page.
    j["download_url"] = asset ? text_or(*asset, "browser_download_url", html_url) : html_url;
    j["asset_name"] = asset ? ordered_json(text_or(*asset, "name", "")) : ordered_json();
    // The default iterator is only a placeholder; the next statement tests `asset` first and so
    // never compares it.
    const auto size = asset ? asset->find("size") : json::const_iterator();
    // A size that is absent or not an integer is reported as null.
    j["asset_size"] = asset && size != asset->end() && size->is_number_integer() ? ordered_json(size->get<std::int64_t>())
                                                                                : ordered_json();
    j["deployment_profile"] = in.profile;
    j["checked_at"] = in.checked_at;
    return j;
}

}  // namespace zorvel::admin
