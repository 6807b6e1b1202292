#pragma once
//! The radio's share of the service: its position loop and the announcement timer. Its routes belong
//! to the radio library; its commands arrive over the playback WebSocket.

#include "core/service/assembly.hpp"
#include "radio/announcement_timer.hpp"
#include "radio/radio_manager.hpp"

namespace zorvel::radio {

/// Start steps radio_position_loop and start_radio_announcement_scheduler; stop steps
/// radio_position_loop and stop_radio_announcement_scheduler.
void attach_radio(core::Assembly& assembly, RadioPlaybackManager& radio, AnnouncementTimer& announcements);

}  // namespace zorvel::radio
