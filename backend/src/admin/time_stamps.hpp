#pragma once
//! The present moment as the administration answers show it.

#include <string>

namespace zorvel::admin {

/// "2026-12-15T10:28:00.123456+00:00": UTC, always with its microseconds.
std::string iso_now_with_offset();

/// "20261215-102800": UTC, for file names.
std::string utc_file_stamp();

}  // namespace zorvel::admin
