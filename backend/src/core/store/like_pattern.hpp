#pragma once
//! Matching a person's text inside a column with LIKE.

#include <string>
#include <string_view>

namespace zorvel::store {

/// The text as a LIKE pattern that matches it literally (with ESCAPE '\'): "%", "_" and "\" escaped.
std::string escape_like(std::string_view text);

}  // namespace zorvel::store
