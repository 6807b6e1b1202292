#include "core/db/activity_log.hpp"

#include "core/db/time_text.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::db {

void log_activity(Session& session, std::string_view event_type, std::optional<std::string> detail) {
    try {
        session.execute("INSERT INTO activity_log (timestamp, event_type, detail) VALUES (?, ?, ?)",
                        {utc_now_text(), std::string(event_type), nullable(detail)});
        session.commit();
    } catch (const std::exception& e) {
        session.rollback();
        try {
            logging::get("zorvel.activity")->error("Échec de l'écriture du log d'activité ({}): {}", event_type, e.what());
        } catch (...) {
            // The journal is a convenience: nothing about it may fail the operation that logged.
        }
    }
}

}  // namespace zorvel::db
