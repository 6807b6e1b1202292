/*
 * Builds the setting key from the channel name, "cable" giving "display_output_cable", and lets
 * only two values through.
 */
#include "live/display_output.hpp"

#include "core/db/settings_table.hpp"

namespace zorvel::live {

std::string get_display_output_value(db::Session& session, std::string_view channel) {
    const auto value = db::read_setting(session, "display_output_" + std::string(channel));
    if (value && (*value == "kiosk" || *value == "cinema")) return *value;
    return "kiosk";
}

}  // namespace zorvel::live
