//! Small blocking-socket helpers shared by the test stubs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zorvel::tray::testing {

/// A socket listening on 127.0.0.1 at a port chosen by the system.
int listen_on_loopback(std::uint16_t& port);

/// Waits until `fd` is readable; false on time-out.
bool wait_readable(int fd, std::chrono::milliseconds timeout);

/// Reads until `terminator` has arrived, the peer closes, or `timeout` passes.
std::string read_until(int fd, const std::string& terminator, std::chrono::milliseconds timeout);

void send_all(int fd, const std::string& data);

}  // namespace zorvel::tray::testing
