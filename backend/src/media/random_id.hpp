#pragma once
//! Random identifiers for job ids and generated file names.

#include <string>

namespace zorvel::media {

/// 32 lower-case hexadecimal digits of a random version-4 UUID.
std::string random_hex_id();

}  // namespace zorvel::media
