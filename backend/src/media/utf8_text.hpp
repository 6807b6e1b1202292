#pragma once
//! Code points of UTF-8 text, classified with the C.UTF-8 tables (every script), without
//! touching the process-wide locale.

#include <string>
#include <string_view>

namespace zorvel::media {

void append_utf8(std::string& out, char32_t code_point);

/// A letter or digit of any script.
bool is_unicode_alnum(char32_t code_point);

/// Lower-cased, every script: the key for sorting without regard to case.
std::string fold_case(std::string_view text);

}  // namespace zorvel::media
