#pragma once
//! Names that people read on the screens and in lists (titles, artists, albums, genres, tags,
//! playlist names): bounded in length and free of the characters that reorder text.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvel::http {

/// The longest name, in characters: far beyond any real title, short enough that one name cannot
/// stretch a list or a state message across the page.
inline constexpr std::size_t kLabelMaxCharacters = 300;

/// Characters of UTF-8 text (lead bytes; a stray continuation byte counts as nothing).
std::size_t count_characters(std::string_view text);

/// `text` without the bidirectional embedding, override and isolate controls (U+202A–U+202E,
/// U+2066–U+2069), which make a name show other than it reads ("evil" shown as "live").
std::string without_direction_controls(std::string_view text);

/// What a name read from a file becomes in the library: without direction controls and cut, at a
/// character boundary, to `max_characters`.
std::string bounded_label(std::string_view text, std::size_t max_characters = kLabelMaxCharacters);

}  // namespace zorvel::http
