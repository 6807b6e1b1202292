#pragma once
//! The French texts of the media toolkit, user messages and log lines alike, written once here.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvel::media::messages {

// Reported to the user.
std::string probe_timed_out(std::chrono::milliseconds limit);
std::string probe_failed(std::string_view stderr_text);
std::string probe_unreadable(std::string_view error);
std::string drm_protected();
std::string thumbnail_empty();
std::string thumbnail_timed_out(std::chrono::milliseconds limit);
std::string normalize_timed_out(std::chrono::milliseconds limit);
std::string normalize_failed(std::string_view stderr_text);

// Technical log lines.
std::string log_probe_timed_out(std::chrono::milliseconds limit, const std::filesystem::path& file);
std::string log_probe_failed(const std::filesystem::path& file, std::string_view stderr_text);
std::string log_probe_error(const std::filesystem::path& file, std::string_view error);
std::string log_box_walk_failed(const std::filesystem::path& file, std::string_view error);
std::string log_normalize_timed_out(std::chrono::milliseconds limit, const std::filesystem::path& input);
std::string log_normalize_failed(std::string_view stderr_text);

/// Tool output as it goes into a message: without the trailing line break.
std::string_view trimmed(std::string_view tool_output);

}  // namespace zorvel::media::messages
