#pragma once
//! What the access routes and the gate share: the access file, its mirror in memory, the pairing
//! codes, the hold-backs against guessing, and the clock.

#include "access/access_registry.hpp"
#include "access/attempt_throttle.hpp"
#include "access/pairing_codes.hpp"
#include "access/secrets.hpp"
#include "core/db/engine.hpp"

#include <functional>
#include <memory>

namespace zorvel::access {

struct AccessContext {
    std::shared_ptr<db::Engine> access_engine;   // access.db
    std::shared_ptr<db::Engine> library_engine;  // its activity log records who logged in or failed
    std::shared_ptr<AccessRegistry> registry;
    std::function<db::Instant()> now;
    HashCost hash_cost = HashCost::standard;
    std::shared_ptr<PairingCodes> codes = std::make_shared<PairingCodes>();
    std::shared_ptr<AttemptThrottle> logins = std::make_shared<AttemptThrottle>();
    std::shared_ptr<AttemptThrottle> pairings = std::make_shared<AttemptThrottle>();

    /// Reads the access file into the registry (creating its tables), and forgets the sessions
    /// that ended while the service was stopped. On the workers.
    void load() const;
};

}  // namespace zorvel::access
