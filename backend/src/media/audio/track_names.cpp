#include "media/audio/track_names.hpp"

#include "media/audio/audio_messages.hpp"
#include "platform/http/label_text.hpp"

#include <algorithm>
#include <cctype>

namespace zorvel::media {

namespace {

constexpr std::string_view WHITE_SPACE = " \t\n\r\f\v";

std::string underscores_to_spaces(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of a leading "[track][white space]0*ddd" (ddd: one to three digits not followed by
// another digit), with the number; none when the stem does not start that way.
std::optional<std::pair<std::size_t, int>> leading_number(std::string_view stem) {
    std::size_t i = 0;
    if (stem.size() >= 5) {
        std::string head(stem.substr(0, 5));
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        if (head == "track") i = 5;
    }
    while (i < stem.size() && WHITE_SPACE.find(stem[i]) != std::string_view::npos) ++i;
    // Leading zeros belong to the match, but the last digit of a run of zeros may be the number
    // itself ("007", "0"): back off until one to three digits remain to be read.
    const std::size_t zeros_start = i;
    while (i < stem.size() && stem[i] == '0') ++i;
    std::size_t end = i;
    while (end < stem.size() && is_digit(stem[end])) ++end;
    std::size_t start = i;
    if (start == end) {
        if (i == zeros_start) return std::nullopt;  // no digit at all
        start = end - 1;                             // only zeros: the last one is the number
    }
    if (end - start > 3) return std::nullopt;
    int number = 0;
    for (std::size_t k = start; k < end; ++k) number = number * 10 + (stem[k] - '0');
    return std::make_pair(end, number);
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    const auto first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1));
}

std::pair<std::optional<int>, std::string> parse_track_number_and_title(std::string_view filename) {
    std::string_view stem = filename;
    if (const auto slash = stem.find_last_of('/'); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
    if (const auto dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);

    std::optional<int> number;
    std::string_view rest = stem;
    if (const auto match = leading_number(stem)) {
        number = match->second;
        rest = stem.substr(match->first);
    }
    const auto first = rest.find_first_not_of(" \t\n\r\f\v-_.");
    rest = first == std::string_view::npos ? std::string_view() : rest.substr(first);
    std::string title = trim_white_space(underscores_to_spaces(trim_white_space(rest)));
    if (title.empty()) title = trim_white_space(underscores_to_spaces(std::string(stem)));
    return {number, http::bounded_label(title)};
}

std::string course_title_from_folder(std::string_view folder_name) {
    std::string title(folder_name);
    std::replace_if(title.begin(), title.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
    title = trim_white_space(http::bounded_label(title));
    return title.empty() ? std::string(audio_messages::DEFAULT_COURSE_TITLE) : title;
}

}  // namespace zorvel::media
