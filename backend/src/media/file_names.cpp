/*
 * Derives disk names, extensions, titles and guesses from file names and titles. Most functions
 * isolate the part after the last '/' or filter the text character by character, and extension_dot
 * is their shared rule for what counts as an extension. Shortening cuts between UTF-8 characters,
 * never inside one. Nothing here touches the disk or keeps state between calls.
 */
#include "media/file_names.hpp"

#include "media/utf8_text.hpp"
#include "platform/http/label_text.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace zorvel::media {
namespace {

// A prefixed disk name ("video_<32 hex>_" or "temp_<32 hex>_" plus a possible ".mp4") must stay
// under the usual 255-byte limit of a file name.
constexpr std::size_t MAX_CLEAN_BYTES = 200;
// The count includes the dot. A longer tail is treated as part of the stem when a name is
// shortened, and is_generated_name refuses it.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 16;

// Keeps the characters for which `keep` holds, copying their UTF-8 bytes unchanged.
template <typename Keep>
std::string filter_utf8(std::string_view text, Keep keep) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = text::decode_utf8(text, i);
        // U+FFFD, the Unicode replacement character, is dropped before `keep` is asked. The loop
        // advances by the decoded length, so it relies on that being at least 1.
        if (sequence.code_point != 0xFFFD && keep(sequence.code_point)) out.append(text.substr(i, sequence.length));
        i += sequence.length;
    }
    return out;
}

// The character at `i`, moving `i` past it.
char32_t next_character(std::string_view text, std::size_t& i) {
    const auto sequence = text::decode_utf8(text, i);
    i += sequence.length;
    return sequence.code_point;
}

// The longest prefix of at most `bytes` bytes that does not cut a character.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // Bytes of the form 10xxxxxx continue a character, so the cut steps back to a first byte:
    // "abé" limited to 3 bytes gives "ab", as the third byte is only half of "é".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string_view last_component(std::string_view name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Position of the dot of the last extension, npos when the name has none (".bashrc", "name.").
std::size_t extension_dot(std::string_view component) {
    const auto dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return std::string_view::npos;
    return dot;
}

std::string_view stem_of(std::string_view component) {
    const auto dot = extension_dot(component);
    return dot == std::string_view::npos ? component : component.substr(0, dot);
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

bool is_word(char32_t cp) { return cp == U'_' || is_unicode_alnum(cp); }

}  // namespace

std::string temp_name(std::string_view final_name) { return std::string(TEMP_PREFIX) + std::string(final_name); }

// With an extension given, the rest of the name must equal it exactly. Without one, the rest may
// be empty or a dot plus 1 to 15 lowercase letters or digits. Uppercase hex digits are refused.
bool is_generated_name(std::string_view name, std::string_view prefix, std::optional<std::string_view> extension) {
    constexpr std::size_t HEX_DIGITS = 32;
    if (!name.starts_with(prefix) || name.size() < prefix.size() + HEX_DIGITS) return false;
    const auto hex = name.substr(prefix.size(), HEX_DIGITS);
    if (!std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    const auto rest = name.substr(prefix.size() + HEX_DIGITS);
    if (extension) return rest == *extension;
    if (rest.empty()) return true;
    return rest.size() >= 2 && rest.size() <= MAX_KEPT_EXTENSION_BYTES && rest[0] == '.' &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

std::string lower_extension(std::string_view name) {
    // The directory part goes first, so a dot in a folder name is not taken for an extension:
    // "set.v2/Clip.MP4" gives ".mp4" and "set.v2/Clip" gives nothing.
    const auto component = last_component(name);
    const auto dot = extension_dot(component);
    if (dot == std::string_view::npos) return {};
    std::string ext(component.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string clean_file_name(std::string_view name) {
    // Unwanted characters are dropped, not replaced: "My clip (1).mp4" becomes "Myclip1.mp4".
    // Slashes go too, so the result is a single component, and it can be empty.
    std::string clean =
        filter_utf8(name, [](char32_t cp) { return cp == U'.' || cp == U'_' || cp == U'-' || is_unicode_alnum(cp); });
    if (clean.size() <= MAX_CLEAN_BYTES) return clean;
    const auto dot = extension_dot(clean);
    const std::string_view ext =
        dot != std::string_view::npos && clean.size() - dot <= MAX_KEPT_EXTENSION_BYTES ? std::string_view(clean).substr(dot)
                                                                                       : std::string_view{};
    const auto stem = std::string_view(clean).substr(0, clean.size() - ext.size());
    // The extension survives the cut: a 250-byte name ending in ".mp4" keeps at most 196 bytes of
    // stem, 200 in all. Both views point into `clean`, which must stay unchanged until they are
    // copied here.
    return std::string(utf8_prefix(stem, MAX_CLEAN_BYTES - ext.size())) + std::string(ext);
}

std::string clean_file_stem(std::string_view name) { return std::string(stem_of(clean_file_name(name))); }

std::string strip_extension(std::string_view name) {
    const auto component = last_component(name);
    const auto dot = extension_dot(component);
    // Directories are kept: for "a.b/clip.mp4" the length is 12 - 8 + 4 = 8, which leaves
    // "a.b/clip".
    return std::string(dot == std::string_view::npos ? name : name.substr(0, name.size() - component.size() + dot));
}

std::string derive_title(std::string_view name) {
    std::string title(stem_of(last_component(name)));
    std::replace(title.begin(), title.end(), '_', ' ');
    std::replace(title.begin(), title.end(), '-', ' ');
    return http::bounded_label(title);
}

// The title is upper-cased before the search, so each needle must be written in upper case. A
// needle also matches inside a longer word, and the earliest entry of the table wins when several
// match.
std::optional<std::string> guess_program(std::string_view title) {
    static constexpr std::pair<std::string_view, std::string_view> PROGRAMS[] = {
        {"TALVO", "TALVO"}, {"BRISKO", "Brisko"}, {"MIREL", "The Mirel"}};
    const auto upper = ascii_upper(title);
    for (const auto& [needle, program] : PROGRAMS) {
        if (upper.find(needle) != std::string::npos) return std::string(program);
    }
    return std::nullopt;
}

std::optional<std::string> guess_release(std::string_view title) {
    // A release is a whole word of one to three digits: the digits must be bounded by non-word
    // characters (or the ends), so "TALVO101" and "1234" give none.
    const auto is_digit = [](char32_t cp) { return cp >= U'0' && cp <= U'9'; };
    std::size_t i = 0;
    while (i < title.size()) {
        const std::size_t start = i;
        const char32_t first = next_character(title, i);
        if (!is_word(first)) continue;
        bool digits_only = is_digit(first);
        while (i < title.size()) {
            // Reads ahead on a copy, so `i` stays just behind the word when the next character
            // does not belong to it.
            std::size_t next = i;
            const char32_t cp = next_character(title, next);
            if (!is_word(cp)) break;
            // A word with a letter in it is still read to its end; stopping early would let its
            // trailing digits start a word of their own.
            digits_only = digits_only && is_digit(cp);
            i = next;
        }
        // A digits-only word is ASCII, so its byte length is its number of digits. "1234 - 07"
        // skips the first word and returns "07", with its leading zero kept.
        if (digits_only && i - start <= 3) return std::string(title.substr(start, i - start));
    }
    return std::nullopt;
}

std::string title_file_part(std::string_view title) {
    std::string kept =
        filter_utf8(title, [](char32_t cp) { return cp == U' ' || cp == U'_' || cp == U'-' || is_unicode_alnum(cp); });
    const auto first = kept.find_first_not_of(' ');
    if (first == std::string::npos) return "video";
    // Trimming comes before the replacement, or outer spaces would turn into underscores: " Warm
    // up! " gives "Warm_up". A title with nothing but spaces left has already returned "video".
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    std::replace(kept.begin(), kept.end(), ' ', '_');
    return std::string(utf8_prefix(kept, MAX_CLEAN_BYTES));
}

}  // namespace zorvel::media
