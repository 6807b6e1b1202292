#include "platform/logging/line_formatter.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace zorvel::logging {

void append_escaped(std::string_view text, spdlog::memory_buf_t& dest) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            const char escaped[] = {'\\', 'n'};
            dest.append(escaped, escaped + sizeof escaped);
        } else if (byte < 0x20 || byte == 0x7f) {
            const char escaped[] = {'\\', 'x', hex[byte >> 4], hex[byte & 0xf]};
            dest.append(escaped, escaped + sizeof escaped);
        } else {
            dest.push_back(c);  // bytes of multi-byte UTF-8 sequences are all 0x80 or above
        }
    }
}

std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "DEBUG";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARNING";
        case spdlog::level::err: return "ERROR";
        case spdlog::level::critical: return "CRITICAL";
        default: return "INFO";
    }
}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    using namespace std::chrono;
    const auto since_epoch = msg.time.time_since_epoch();
    const auto secs = duration_cast<seconds>(since_epoch);
    const auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    const std::time_t t = secs.count();
    std::tm local{};
    localtime_r(&t, &local);
    fmt::format_to(std::back_inserter(dest), "{:04}-{:02}-{:02} {:02}:{:02}:{:02},{:03} {} {}: ",
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec, millis, level_name(msg.level),
                   std::string_view(msg.logger_name.data(), msg.logger_name.size()));
    // Messages quote names chosen by others (archive entries, uploaded files, request fields): one
    // record stays one line, so nobody can forge a line of the log with a newline in a name.
    append_escaped(std::string_view(msg.payload.data(), msg.payload.size()), dest);
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const {
    return std::make_unique<LineFormatter>();
}

}  // namespace zorvel::logging
