/*
 * Turns roles into text and back, and decides whether a caller meets an audience. Roles are
 * compared by rank, with no role at 0, so a manager (3) passes where a coach (2) is asked for.
 */
#include "access/role.hpp"

namespace zorvel::access {

std::string_view role_name(Role role) {
    switch (role) {
        case Role::screen: return "screen";
        case Role::coach: return "coach";
        case Role::manager: return "manager";
    }
    return "screen";
}

std::optional<Role> find_role(std::string_view name) {
    for (const auto role : {Role::screen, Role::coach, Role::manager}) {
        if (role_name(role) == name) return role;
    }
    return std::nullopt;
}

namespace {

int rank(std::optional<Role> role) {
    if (!role) return 0;
    switch (*role) {
        case Role::screen: return 1;
        case Role::coach: return 2;
        case Role::manager: return 3;
    }
    return 0;
}

}  // namespace

bool admits(Audience audience, const Caller& caller) {
    switch (audience) {
        case Audience::anyone: return true;
        case Audience::screen: return rank(caller.role) >= rank(Role::screen);
        case Audience::coach: return rank(caller.role) >= rank(Role::coach);
        case Audience::manager: return caller.role == Role::manager;
        case Audience::manager_confirmed: return caller.role == Role::manager && caller.confirmed;
        // Role plays no part: a manager calling from elsewhere is refused, a caller without a role
        // on the machine is admitted.
        case Audience::machine: return caller.on_machine;
    }
    // A value outside the enum is refused.
    return false;
}

}  // namespace zorvel::access
