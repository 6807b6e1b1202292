#pragma once
//! Who may call what, in one place: every route of the service and every command of the playback
//! WebSocket names the least role that may call it. The service refuses to start with a route the
//! table does not name, so that no route is added without deciding who may call it.

#include "access/role.hpp"
#include "platform/http/router.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace zorvel::access {

struct RouteAccess {
    std::string_view method;
    std::string_view pattern;
    Audience audience;
};

/// The whole table, in the order of the route groups.
const std::vector<RouteAccess>& route_table();

/// The audience of a route; nothing for a route the table does not name.
std::optional<Audience> route_audience(std::string_view method, std::string_view pattern);

/// Throws std::logic_error naming every route of the router the table lacks, and every entry of
/// the table no route answers to.
void check_route_table(const http::Router& router);

/// The least role that may send a playback command: screens send what a screen reports, coaches
/// everything else the pages send.
Audience command_audience(std::string_view command);

}  // namespace zorvel::access
