/*
 * Calls the getter a setting came with, or falls back to a fixed default when that std::function
 * is empty.
 */
#include "radio/radio_config.hpp"

namespace zorvel::radio {

int read_radio_volume_default(const RadioSettings& settings) {
    return settings.volume_default ? settings.volume_default() : 100;
}

int read_radio_crossfade_seconds(const RadioSettings& settings) {
    return settings.crossfade_seconds ? settings.crossfade_seconds() : 4;
}

}  // namespace zorvel::radio
