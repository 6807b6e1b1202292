#pragma once
//! The machine's IPv4 address toward the network, as other devices of the studio reach it.

#include <chrono>
#include <optional>
#include <string>

namespace zorvel::admin {

/// Any globally routable address: "connecting" a datagram socket to it sends nothing, the system
/// only picks the outgoing interface.
inline constexpr const char* ROUTE_PROBE_ADDRESS = "1.1.1.1";

/// Asks the system which local address it would use toward the internet. Null on any socket
/// error (no route, no network). `timeout` bounds the socket's operations; none means no limit.
std::optional<std::string> detect_local_address(std::optional<std::chrono::milliseconds> timeout);

/// detect_local_address with 0.2 s, computed once for the life of the process (null included).
std::optional<std::string> cached_local_address();

}  // namespace zorvel::admin
