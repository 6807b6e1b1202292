#pragma once
//! What a schedule targets, read from the library: titles and existence.

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::scheduling {

struct TargetTitle {
    std::optional<std::string> title;
    std::optional<std::string> program;
};

/// "video": the video's title and program; "radio_playlist": the radio playlist's name; any other
/// type: the video playlist's name. Both null when the row does not exist.
TargetTitle resolve_target_title(db::Session& session, std::string_view target_type, std::int64_t target_id);

/// Whether the row exists, in the table that resolve_target_title reads for this type.
bool target_exists(db::Session& session, std::string_view target_type, std::int64_t target_id);

}  // namespace zorvel::scheduling
