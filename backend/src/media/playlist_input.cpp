/*
 * Turns the JSON body of a playlist request into a PlaylistInput. The schema settles the name but
 * lets `items` through as any value, because the parser checks the list itself and collects its
 * issues to throw them together. The parser reads the name without a check, so the body must have
 * passed the schema first. A blank name survives parsing as an empty string; the separate 400
 * check refuses it, which lets a route look up its record in between.
 */
#include "media/playlist_input.hpp"

#include "core/db/time_text.hpp"
#include "media/library_messages.hpp"
#include "platform/http/validation.hpp"

#include <cmath>

namespace zorvel::media {

using json = nlohmann::ordered_json;

namespace {

// Whole floats count as integers: 3.0 gives 3, while 3.5 fails the floor test. The 9.0e15 bound
// stays under 2^53, where a double still holds each integer exactly, and it also shuts out
// infinity before the cast.
bool integral(const json& value, std::int64_t& out) {
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) {
            out = static_cast<std::int64_t>(d);
            return true;
        }
    }
    return false;
}

// An optional integer member: absent and null give none, anything else must be an integer.
std::optional<std::int64_t> optional_int(const json& item, const char* member, const std::string& index,
                                         std::vector<http::ValidationIssue>& issues) {
    if (!item.contains(member) || item[member].is_null()) return std::nullopt;
    std::int64_t value = 0;
    if (item[member].is_boolean() || !integral(item[member], value)) {
        issues.push_back({"int_type", {"body", "items", index, member}, "Input should be a valid integer", item[member]});
        return std::nullopt;
    }
    return value;
}

}  // namespace

http::BodySchema playlist_body_schema() {
    using http::Field;
    using http::FieldType;
    return {{Field{.name = "name", .type = FieldType::string, .required = true, .nullable = false, .label = true},
             Field{.name = "items", .type = FieldType::any, .nullable = false}}};
}

PlaylistInput parse_playlist_input(const json& body, std::string_view ref_field, bool with_background) {
    std::vector<http::ValidationIssue> issues;
    PlaylistInput input;
    const auto& name = body["name"].get_ref<const std::string&>();
    constexpr std::string_view blanks = " \t\r\n\f\v";
    // For "  Yoga " first is 2 and last is 5, so 5 - 2 + 1 = 4 characters are kept. A name of
    // blanks only leaves input.name empty.
    if (const auto first = name.find_first_not_of(blanks); first != std::string::npos) {
        input.name = name.substr(first, name.find_last_not_of(blanks) - first + 1);
    }
    json items = body.contains("items") ? body["items"] : json::array();
    if (!items.is_array()) {
        issues.push_back({"list_type", {"body", "items"}, "Input should be a valid list", items});
        // With an empty list the loop is skipped, so a non-list gives this single issue.
        items = json::array();
    }
    const std::string ref(ref_field);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto index = std::to_string(i);
        if (!item.is_object()) {
            issues.push_back({"model_type", {"body", "items", index}, "Input should be a valid dictionary", item});
            continue;
        }
        PlaylistItemInput parsed;
        if (!item.contains(ref) || item[ref].is_null()) {
            issues.push_back({"missing", {"body", "items", index, ref}, "Field required", nullptr});
        } else if (item[ref].is_boolean() || !integral(item[ref], parsed.ref_id)) {
            issues.push_back({"int_type", {"body", "items", index, ref}, "Input should be a valid integer", item[ref]});
        }
        parsed.position = optional_int(item, "position", index, issues);
        if (with_background) parsed.background_id = optional_int(item, "background_id", index, issues);
        // An item with a bad member is added too; the throw below keeps it from reaching a caller.
        input.items.push_back(parsed);
    }
    if (!issues.empty()) throw http::ValidationError(std::move(issues));
    return input;
}

void require_playlist_name(const PlaylistInput& input) {
    if (input.name.empty()) throw http::HttpError(400, std::string(library_messages::PLAYLIST_NAME_EMPTY));
}

std::string playlist_created_at_text(const std::string& stored) {
    auto text = db::iso_utc(stored);
    // Drops the 6 characters of a UTC offset; text that ends otherwise is returned unchanged.
    if (text.ends_with("+00:00")) text.resize(text.size() - 6);
    return text;
}

}  // namespace zorvel::media
