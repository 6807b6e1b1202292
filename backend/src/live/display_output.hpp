#pragma once
//! Which page a cinema channel's screen shows: the kiosk page that follows the playback state,
//! or the self-service cinema page.

#include "core/db/session.hpp"

#include <string>
#include <string_view>

namespace zorvel::live {

/// "kiosk" or "cinema": the `display_output_<channel>` setting when it holds one of them, else "kiosk".
std::string get_display_output_value(db::Session& session, std::string_view channel);

}  // namespace zorvel::live
