#include "media/shown_paths.hpp"

namespace zorvel::media {

namespace {

// Where a path may begin: at the start, or after a space or an opening quote or bracket.
bool opens_path(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return before == ' ' || before == '\t' || before == '\n' || before == '[' || before == '(' || before == '\'' ||
           before == '"' || before == '=' || before == '`';
}

// Where a path ends: a space, a closing quote or bracket, a comma, or a colon that a message
// puts after it ("…/upload.mp4: Invalid data").
bool closes_path(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ']' || c == ')' || c == '\'' || c == '"' ||
        c == ',' || c == '`')
        return true;
    return c == ':' && (at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\n');
}

}  // namespace

std::string without_server_paths(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '/' || !opens_path(text, i)) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !closes_path(text, end)) ++end;
        const auto path = text.substr(i, end - i);
        const auto last_slash = path.find_last_of('/');
        // "/s" or "/" alone is no folder path; a path ending in a slash keeps its last folder name.
        if (last_slash == 0) {
            out += path;
        } else {
            auto name = path.substr(last_slash + 1);
            if (name.empty()) {
                const auto trimmed = path.substr(0, last_slash);
                name = trimmed.substr(trimmed.find_last_of('/') + 1);
            }
            out += name;
        }
        i = end;
    }
    return out;
}

}  // namespace zorvel::media
