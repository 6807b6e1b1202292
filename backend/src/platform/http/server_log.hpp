#pragma once
//! The HTTP server's technical log, and the bound on the lines clients can make it repeat.

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>

namespace zorvel::http {

std::shared_ptr<spdlog::logger> server_log();

/// A warning that a client or a flood of clients can repeat at will: a few lines per key and
/// interval, then a count of those left out.
void warn_limited(std::string_view key, const std::string& message);

}  // namespace zorvel::http
