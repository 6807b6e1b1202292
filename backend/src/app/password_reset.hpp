#pragma once
//! `ZorvelBackend --reset-password`: the way back in for the person at the machine who forgot the
//! administration password. Whoever can write the data folder can already replace the library, so
//! this proves nothing less than a password would; there is no built-in password to fall back on.

#include "core/config/locations.hpp"

#include <ostream>

namespace zorvel::app {

/// Turns access control off in the access file and ends every manager session; paired devices stay
/// paired. Prints what happened and what to do next; answers the process's exit status.
int reset_password(const config::LoadContext& context, std::ostream& out);

}  // namespace zorvel::app
