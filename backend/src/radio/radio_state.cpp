/*
 * Builds the starting state; members not named here keep their declared defaults.
 */
#include "radio/radio_state.hpp"

namespace zorvel::radio {

RadioState initial_radio_state(int volume, int crossfade_seconds) {
    return {.volume = volume, .crossfade_seconds = crossfade_seconds};
}

}  // namespace zorvel::radio
