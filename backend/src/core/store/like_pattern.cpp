/*
 * Puts a backslash before each LIKE special character, so `50%_a` becomes `50\%\_a`.
 */
#include "core/store/like_pattern.hpp"

namespace zorvel::store {

std::string escape_like(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace zorvel::store
