#pragma once
//! The boot identifier: 32 hexadecimal characters drawn once per start of the service, so that a
//! page that sees a new value knows the service restarted.

#include <string>

namespace zorvel::core {

const std::string& current_boot_id();

/// 32 lower-case hexadecimal characters of a random (version 4) UUID.
std::string random_uuid_hex();

}  // namespace zorvel::core
