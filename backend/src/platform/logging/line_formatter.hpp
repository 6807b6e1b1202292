#pragma once
//! Formats a log record as `YYYY-MM-DD HH:MM:SS,mmm LEVEL component: message`.

#include <spdlog/formatter.h>

namespace zorvel::logging {

class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

/// Upper-case level names as the log shows them: DEBUG, INFO, WARNING, ERROR, CRITICAL.
std::string_view level_name(spdlog::level::level_enum level);

}  // namespace zorvel::logging
