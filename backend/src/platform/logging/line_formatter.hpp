#pragma once
//! Formats a log record as `YYYY-MM-DD HH:MM:SS,mmm LEVEL component: message`, on one line.

#include <spdlog/formatter.h>

#include <string_view>

namespace zorvel::logging {

class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

/// Appends `text` with its control characters made visible: a line feed as `\n`, the other C0
/// controls and DEL as `\xNN`. Every other byte, UTF-8 sequences included, is kept as it is.
void append_escaped(std::string_view text, spdlog::memory_buf_t& dest);

/// Upper-case level names as the log shows them: DEBUG, INFO, WARNING, ERROR, CRITICAL.
std::string_view level_name(spdlog::level::level_enum level);

}  // namespace zorvel::logging
