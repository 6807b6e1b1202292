/*
 * Turns a caller's cookie and address into a verdict on a route or a playback command. Both checks
 * let everything through while the registry is disabled; otherwise they find the required
 * audience, resolve the caller through the registry and leave the decision to admits(). Resolving
 * may also yield a stamp, whose write to the access file is posted to the workers, so a verdict
 * never waits on it.
 */
#include "access/access_gate.hpp"

#include "access/access_messages.hpp"
#include "access/access_policy.hpp"
#include "access/credentials.hpp"
#include "platform/logging/logging.hpp"

#include <boost/asio/post.hpp>

namespace zorvel::access {

AccessGate::AccessGate(std::shared_ptr<const AccessContext> context, boost::asio::any_io_executor workers)
    : context_(std::move(context)), workers_(std::move(workers)) {}

Resolved AccessGate::resolve(const std::string& cookie_header, const std::string& address) const {
    auto resolved = context_->registry->resolve({cookie_header, is_loopback_address(address)}, context_->now());
    if (resolved.stamp) {
        // The task holds its own copies of the context pointer, the ids and the time, so it can
        // still run after this call, or the gate itself, has ended.
        boost::asio::post(workers_, [context = context_, session = resolved.session_id, device = resolved.device_id,
                                     at = *resolved.stamp] {
            try {
                db::Session s(context->access_engine);
                if (session) touch_session(s, *session, at);
                if (device) touch_device(s, *device, at);
                s.commit();
            } catch (const std::exception& e) {
                // Only the shown "last use" lags; the session itself lives on in memory.
                logging::get("zorvel.access")->warn(messages::LOG_STAMP_FAILED, e.what());
            }
        });
    }
    return resolved;
}

std::optional<http::Response> AccessGate::check_route(const http::Request& request, const http::Route& route) const {
    if (!context_->registry->enabled()) return std::nullopt;
    // The service does not start with a route missing from the table; should one slip through, it
    // is the manager's.
    const auto audience = route_audience(route.method, route.pattern).value_or(Audience::manager);
    // Leaving before resolve() means a public route neither needs a cookie nor stamps a last use.
    if (audience == Audience::anyone) return std::nullopt;
    const auto caller = resolve(request.header("cookie").value_or(""), request.remote_address).caller;
    if (admits(audience, caller)) return std::nullopt;
    // Tested before the role, so a caller without one gets 403 here and not a 401 inviting a
    // login.
    if (audience == Audience::machine) return http::Response::error(403, messages::MACHINE_ONLY);
    if (!caller.role) return http::Response::error(401, messages::NOT_AUTHENTICATED);
    // A manager refused on such a route lacks only the confirmation; a coach falls through to the
    // plain 403.
    if (audience == Audience::manager_confirmed && caller.role == Role::manager)
        return http::Response::error(403, messages::CONFIRMATION_REQUIRED);
    return http::Response::error(403, messages::NOT_ALLOWED);
}

std::optional<std::string> AccessGate::check_command(const http::WsConnection& connection,
                                                     std::string_view command) const {
    if (!context_->registry->enabled()) return std::nullopt;
    const auto caller = resolve(connection.cookie(), connection.remote_address()).caller;
    if (admits(command_audience(command), caller)) return std::nullopt;
    return std::string(caller.role ? "not_allowed" : "not_authenticated");
}

}  // namespace zorvel::access
