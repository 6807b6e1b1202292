/*
 * Closes idle connections to make room, oldest first: the keys of idle_ only grow, so its first
 * element has waited longest.
 */
#include "platform/http/connection_table.hpp"

#include "platform/http/server_log.hpp"

#include <fmt/format.h>

namespace zorvel::http {

std::size_t ConnectionTable::shed_idle(std::size_t count) {
    std::size_t closed = 0;
    while (closed < count && !idle_.empty()) {
        auto* socket = idle_.begin()->second;
        // Removed before closing so the loop moves on to the next; the IdleMark's later erase of
        // the same key then finds nothing and does no harm.
        idle_.erase(idle_.begin());
        boost::system::error_code ignored;
        socket->close(ignored);  // its read ends with operation_aborted and the connection ends
        ++closed;
    }
    if (closed > 0)
        warn_limited("shed", fmt::format("{} connexions ouvertes : connexion inactive la plus ancienne fermée "
                                         "pour en accepter une nouvelle",
                                         open_.size()));
    return closed;
}

}  // namespace zorvel::http
