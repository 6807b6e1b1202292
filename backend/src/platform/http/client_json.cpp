#include "platform/http/client_json.hpp"

namespace zorvel::http {
namespace {

// Brackets outside strings are exactly the structure of a valid document, so this count is the
// document's depth; for invalid text it may be anything, and the parser refuses that text anyway.
bool nests_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

ClientJson parse_client_json(std::string_view text, std::size_t max_depth) {
    if (!nests_within(text, max_depth))
        return {std::nullopt, "JSON nested deeper than " + std::to_string(max_depth) + " levels"};
    auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) return {std::nullopt, "JSON decode error"};
    return {std::move(doc), {}};
}

}  // namespace zorvel::http
