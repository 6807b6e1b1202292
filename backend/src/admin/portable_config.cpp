#include "admin/portable_config.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <stdexcept>

namespace zorvel::admin {

namespace {

// This machine's own: where its data lies, and whom it trusts (the names and origins it answers,
// the keys an update must be signed with). A backup carries the studio, never these.
constexpr std::array<std::string_view, 18> MACHINE_KEYS = {
    "database_url",      "media_dir",         "watch_dir",        "thumbnails_dir",
    "backgrounds_dir",   "backgrounds_watch_dir", "audio_dir",    "audio_watch_dir",
    "radio_dir",         "radio_covers_dir",  "radio_announcements_dir", "radio_watch_dir",
    "branding_dir",      "logs_dir",          "update_keyring",   "update_signing_keys",
    "allowed_hosts",     "allowed_origins"};

// Secrets of access control are named so; a key added later is the machine's without a new entry here.
constexpr std::array<std::string_view, 4> SECRET_SUFFIXES = {"_secret", "_token", "_password", "_key"};

void strip_machine_keys(toml::table& table) {
    std::vector<std::string> doomed;
    for (auto& [key, value] : table) {
        if (is_machine_key(key.str())) doomed.emplace_back(key.str());
        else if (auto* nested = value.as_table()) strip_machine_keys(*nested);
    }
    for (const auto& key : doomed) table.erase(key);
}

}  // namespace

bool is_machine_key(std::string_view key) {
    if (std::find(MACHINE_KEYS.begin(), MACHINE_KEYS.end(), key) != MACHINE_KEYS.end()) return true;
    return std::any_of(SECRET_SUFFIXES.begin(), SECRET_SUFFIXES.end(),
                       [&](std::string_view suffix) { return key.ends_with(suffix); });
}

std::string portable_config(std::string_view archived, const std::optional<std::filesystem::path>& current) {
    toml::table result;
    try {
        result = toml::parse(archived);
    } catch (const toml::parse_error& e) {
        throw std::runtime_error(std::string(e.description()));
    }
    strip_machine_keys(result);
    if (current) {
        try {
            // Same reading as the loader: top-level values, then the values of each table, the
            // later one winning.
            const auto mine = toml::parse_file(current->string());
            for (const auto& [key, value] : mine) {
                if (is_machine_key(key.str()) && !value.is_table()) result.insert_or_assign(key, value);
                if (const auto* nested = value.as_table()) {
                    for (const auto& [inner, inner_value] : *nested) {
                        if (is_machine_key(inner.str())) result.insert_or_assign(inner, inner_value);
                    }
                }
            }
        } catch (const toml::parse_error&) {
            // The running machine read no such file either: it runs on defaults and environment.
        }
    }
    std::ostringstream out;
    out << result << '\n';
    return out.str();
}

}  // namespace zorvel::admin
