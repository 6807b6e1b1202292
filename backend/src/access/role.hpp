#pragma once
//! Who a caller is once access control is on, and whom a route or command is for.

#include <optional>
#include <string_view>

namespace zorvel::access {

/// A screen (kiosk, cinema, radio player) plays and reports; a coach runs classes from the remote;
/// the manager does everything.
enum class Role { screen, coach, manager };

std::string_view role_name(Role role);
std::optional<Role> find_role(std::string_view name);

/// The least a caller must be to call a route. Each rung admits the callers of the rungs above it.
enum class Audience {
    anyone,
    screen,
    coach,
    manager,
    /// The manager, having typed the password again a moment ago: what cannot be undone (erasing the
    /// library, a restore, an update, the uninstall) is not left to a session someone walked away from.
    manager_confirmed,
    /// Only the person at the machine itself, whoever else the service knows.
    machine,
};

/// What the gate knows of a caller.
struct Caller {
    std::optional<Role> role;
    bool confirmed = false;  // a manager's session that logged in or confirmed recently
    bool on_machine = false;  // came from the machine itself (loopback)
};

bool admits(Audience audience, const Caller& caller);

}  // namespace zorvel::access
