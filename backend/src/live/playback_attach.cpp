/*
 * Connects the live playback to the service by registering its routes and its start and stop steps
 * on the assembly. The lambdas hold pointers to the objects behind the references in parts, not to
 * parts itself, so the struct may go away after the call, but the states and the connections must
 * outlive the registered steps and routes.
 */
#include "live/playback_attach.hpp"

#include "live/interrupted_playback.hpp"
#include "live/playback_routes.hpp"

namespace zorvel::live {

using core::StepThread;

void attach_playback(core::Assembly& assembly, const PlaybackParts& parts) {
    auto& group = assembly.group("playback");
    add_playback_state_route(group, parts.states);
    group.websocket("/ws/playback", parts.socket);
    add_interrupted_playback_routes(group, parts.engine, parts.loop,
                                    [states = &parts.states](core::Channel channel) -> PlaybackManager& {
                                        // The manager is looked up by channel at the time of the
                                        // call, so one set of routes serves whichever channel it
                                        // is given.
                                        return states->get(channel);
                                    });

    auto* states = &parts.states;
    assembly.on_start("cinema_position_loops", StepThread::loop, [states] {
        for (PlaybackManager& manager : states->all()) manager.start_position_loop();
    });
    assembly.on_stop("cinema_position_loops", StepThread::loop, [states] {
        for (PlaybackManager& manager : states->all()) manager.stop_position_loop();
    });
    assembly.on_stop("websocket_keep_alive", StepThread::loop,
                     [connections = &parts.connections] { connections->shutdown(); });
}

}  // namespace zorvel::live
