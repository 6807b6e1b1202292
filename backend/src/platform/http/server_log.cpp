/*
 * Keeps one logger and one rate limiter for the whole process, each built on first use, so repeats
 * from different callers count together.
 */
#include "platform/http/server_log.hpp"

#include "platform/logging/logging.hpp"
#include "platform/logging/rate_limit.hpp"

namespace zorvel::http {

std::shared_ptr<spdlog::logger> server_log() {
    static auto logger = logging::get("zorvel.http");
    return logger;
}

void warn_limited(std::string_view key, const std::string& message) {
    static logging::RateLimit limit;
    logging::log_limited(*server_log(), spdlog::level::warn, limit, key, message);
}

}  // namespace zorvel::http
