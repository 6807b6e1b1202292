#pragma once
//! Reading the tail of the technical log as text.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvel::admin {

/// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

/// The last `lines` lines of `text`, with their line ends (all of it when it has fewer).
std::string last_lines(std::string_view text, std::int64_t lines);

/// The last `lines` lines of the file as UTF-8; empty when the file does not exist.
std::string technical_log_tail(const std::filesystem::path& file, std::int64_t lines);

}  // namespace zorvel::admin
