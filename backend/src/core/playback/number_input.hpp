#pragma once
//! Numbers received by the playback operations: refusal of non-finite values and truncation to integers.

#include <cstdint>
#include <string_view>

namespace zorvel::core {

/// True for a finite number; otherwise logs a warning naming the operation and answers false, so that the
/// operation leaves the state alone instead of storing a value the clients cannot read.
bool accept_number(double value, std::string_view operation, std::string_view channel);

/// The integer part of a finite `value` (truncated towards zero), clamped to lo..hi.
std::int64_t truncate_clamped(double value, std::int64_t lo, std::int64_t hi);

}  // namespace zorvel::core
