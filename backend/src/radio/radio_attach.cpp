/*
 * Hooks the radio's two background jobs into the service's start and stop steps. All four steps
 * ask for the loop thread, where the timer expects its calls. They capture references, so both
 * objects must outlive them.
 */
#include "radio/radio_attach.hpp"

namespace zorvel::radio {

using core::StepThread;

void attach_radio(core::Assembly& assembly, RadioPlaybackManager& radio, AnnouncementTimer& announcements) {
    assembly.on_start("radio_position_loop", StepThread::loop, [&radio] { radio.start_position_broadcast_loop(); });
    assembly.on_start("start_radio_announcement_scheduler", StepThread::loop,
                      [&announcements] { announcements.start(); });
    assembly.on_stop("radio_position_loop", StepThread::loop, [&radio] { radio.stop_position_broadcast_loop(); });
    assembly.on_stop("stop_radio_announcement_scheduler", StepThread::loop, [&announcements] { announcements.stop(); });
}

}  // namespace zorvel::radio
