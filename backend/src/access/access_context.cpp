/*
 * Fills the in-memory registry from the access file in one pass, with the tables created before
 * anything is read from them.
 */
#include "access/access_context.hpp"

#include "access/access_messages.hpp"
#include "access/access_store.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::access {

void AccessContext::load() const {
    db::Session session(access_engine);
    create_access_tables(session);
    const auto config = read_access_config(session);
    const auto sessions = list_sessions(session);
    const auto devices = list_devices(session);
    // One clock reading serves both the registry and the deletions below.
    const auto at = now();
    registry->load(config, sessions, devices, at);
    for (const auto& s : sessions) {
        // A session idle for exactly SESSION_IDLE_LIMIT already counts as ended.
        if (at - s.last_used_at >= SESSION_IDLE_LIMIT) delete_session(session, s.id);
    }
    session.commit();
    logging::get("zorvel.access")
        ->info(messages::LOG_LOADED, config.enabled ? "activé" : "désactivé", sessions.size(), devices.size());
}

}  // namespace zorvel::access
