/*
 * Fills a Settings object in layers, driven by one table that ties each setting name to its
 * member. An environment variable beats the file, and a field found in neither keeps its
 * constructed value. Relative locations are then anchored to the data root, and the database
 * overrides come last. A value that cannot be converted throws on the way, so the caller never
 * receives a half-filled object.
 */
#include "core/config/load_settings.hpp"

#include "core/config/config_file.hpp"
#include "core/config/value_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

namespace zorvel::config {
namespace fs = std::filesystem;

namespace {

using Member = std::variant<std::string Settings::*, int Settings::*, std::atomic<int> Settings::*, bool Settings::*>;

// The name is both the key looked up in the file and the base of the variable name. Set
// is_directory only on a string member: the anchoring pass takes that alternative with std::get,
// which throws on any other.
struct Field {
    std::string_view name;
    Member member;
    bool is_directory = false;
};

// Declaration order of Settings.
const std::array<Field, 26> FIELDS = {{
    {"database_url", &Settings::database_url},
    {"media_dir", &Settings::media_dir, true},
    {"watch_dir", &Settings::watch_dir, true},
    {"thumbnails_dir", &Settings::thumbnails_dir, true},
    {"backgrounds_dir", &Settings::backgrounds_dir, true},
    {"backgrounds_watch_dir", &Settings::backgrounds_watch_dir, true},
    {"audio_dir", &Settings::audio_dir, true},
    {"audio_watch_dir", &Settings::audio_watch_dir, true},
    {"radio_dir", &Settings::radio_dir, true},
    {"radio_covers_dir", &Settings::radio_covers_dir, true},
    {"radio_announcements_dir", &Settings::radio_announcements_dir, true},
    {"radio_watch_dir", &Settings::radio_watch_dir, true},
    {"branding_dir", &Settings::branding_dir, true},
    {"logs_dir", &Settings::logs_dir, true},
    {"audio_chain_timer_seconds", &Settings::audio_chain_timer_seconds},
    {"host", &Settings::host},
    {"port", &Settings::port},
    {"wait_time_between_courses", &Settings::wait_time_between_courses},
    {"volume_default", &Settings::volume_default},
    {"radio_volume_default", &Settings::radio_volume_default},
    {"radio_crossfade_seconds", &Settings::radio_crossfade_seconds},
    {"radio_announcement_duck_level", &Settings::radio_announcement_duck_level},
    {"radio_announcement_fade_ms", &Settings::radio_announcement_fade_ms},
    {"radio_autostart_on_boot", &Settings::radio_autostart_on_boot},
    {"allowed_hosts", &Settings::allowed_hosts},
    {"allowed_origins", &Settings::allowed_origins},
}};

constexpr std::string_view SQLITE_FILE_PREFIX = "sqlite:///";

std::string env_name(std::string_view field) {
    std::string name = "ZORVEL_";
    // media_dir gives ZORVEL_MEDIA_DIR. The inner cast matters because toupper is undefined for
    // negative char values.
    for (char c : field) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

/// One value with where it came from, for the error message.
struct Source {
    FileValue value;
    std::string origin;
};

// Text is quoted so that the error message tells the string "12" from the number 12.
std::string shown(const FileValue& v) {
    struct {
        std::string operator()(std::monostate) const { return "<tableau ou table>"; }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return std::to_string(d); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    } visitor;
    return std::visit(visitor, v);
}

[[noreturn]] void wrong_type(std::string_view field, const Source& src, std::string_view expected) {
    throw Error("Configuration invalide : la valeur " + shown(src.value) + " de " + std::string(field) + " (" +
                src.origin + ") n'est pas " + std::string(expected));
}

// Takes a whole number as text, as an integer or as a float without a fraction: 80.0 gives 80,
// while 80.5 gives nothing. A boolean matches none of these and is refused, as is a value outside
// the range of int.
std::optional<int> as_int(const FileValue& v) {
    std::optional<std::int64_t> whole;
    if (auto s = std::get_if<std::string>(&v)) whole = parse_whole_number(*s);
    if (auto i = std::get_if<std::int64_t>(&v)) whole = *i;
    // The finite check drops NaN and infinities, and the 1e18 bound keeps the cast within 64 bits,
    // where an overflowing conversion would be undefined.
    if (auto d = std::get_if<double>(&v); d && std::isfinite(*d) && std::trunc(*d) == *d && std::abs(*d) < 1e18) {
        whole = static_cast<std::int64_t>(*d);
    }
    if (!whole || *whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*whole);
}

std::optional<bool> as_bool(const FileValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto s = std::get_if<std::string>(&v)) return parse_bool(*s);
    // Only 0 and 1 pass as booleans; 2 is an error rather than true.
    if (auto i = std::get_if<std::int64_t>(&v); i && (*i == 0 || *i == 1)) return *i == 1;
    return std::nullopt;
}

// The member's type picks the conversion at compile time. Text members take only text, so an
// unquoted host = 5 in the file is an error. The last branch serves both int and std::atomic<int>,
// whose assignment stores the value.
void assign(Settings& s, const Field& field, const Source& src) {
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                const auto* text = std::get_if<std::string>(&src.value);
                if (!text) wrong_type(field.name, src, "un texte");
                s.*member = *text;
            } else if constexpr (std::is_same_v<T, bool>) {
                const auto b = as_bool(src.value);
                if (!b) wrong_type(field.name, src, "un booléen");
                s.*member = *b;
            } else {
                const auto i = as_int(src.value);
                if (!i) wrong_type(field.name, src, "un entier");
                s.*member = *i;
            }
        },
        field.member);
}

// An absolute value is returned untouched, links and dots included. A relative one is joined to
// the root and normalised even if it does not exist yet: with root /data and no links,
// media/../audio gives /data/audio.
std::string anchored(const fs::path& root, const std::string& value) {
    const fs::path p(value);
    if (p.is_absolute()) return value;
    std::error_code ec;
    const auto joined = fs::absolute(root / p);
    const auto resolved = fs::weakly_canonical(joined, ec);
    return (ec ? joined.lexically_normal() : resolved).string();
}

}  // namespace

std::unique_ptr<Settings> load_settings(const LoadContext& ctx) { return load_settings(ctx, chosen_config_file(ctx)); }

std::unique_ptr<Settings> load_settings(const LoadContext& ctx, const std::optional<fs::path>& config_file) {
    auto settings = std::make_unique<Settings>();
    const auto root = data_root(ctx);

    FlatConfig file;
    if (config_file) file = read_config_file(*config_file);

    for (const auto& field : FIELDS) {
        const auto variable = env_name(field.name);
        // A context without a getenv function reads no variables. When a variable is found, the
        // file's value is not looked at, so a wrong type there goes unreported.
        if (auto env = ctx.getenv ? ctx.getenv(variable) : std::nullopt) {
            assign(*settings, field, {*env, "variable d'environnement " + variable});
        } else if (auto it = file.find(std::string(field.name)); it != file.end()) {
            assign(*settings, field, {it->second, "fichier config.toml"});
        }
    }

    // A separate pass over all the fields, so that default directories are anchored as well as
    // configured ones.
    for (const auto& field : FIELDS) {
        if (!field.is_directory) continue;
        auto& value = (*settings).*std::get<std::string Settings::*>(field.member);
        value = anchored(root, value);
    }
    if (auto db_file = settings->sqlite_path(); db_file && db_file->is_relative()) {
        settings->database_url = std::string(SQLITE_FILE_PREFIX) + anchored(root, db_file->string());
    }

    // This must follow the anchoring, since it opens the file that database_url names. Its rows
    // win over the environment and the file for the integers they may override.
    apply_db_overrides(*settings);
    return settings;
}

std::unique_ptr<Settings> load_settings() { return load_settings(current_context()); }

}  // namespace zorvel::config
