#pragma once
//! Holds back guessing: failed password or pairing attempts slow each address down, twice as much
//! at each failure, then lock it out; failures from everywhere together do the same to everyone,
//! so that many addresses gain nothing. Only the person at the machine lifts a lock-out (or a
//! restart of the service, since this is kept in memory).

#include "core/db/time_text.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace zorvel::access {

struct ThrottleLimits {
    int free_failures = 3;       // failures before any wait
    int lock_failures = 10;      // failures of one address that lock it out
    int overall_free = 20;       // failures of all addresses before everyone waits
    int overall_lock = 100;      // and before everyone is locked out
    std::chrono::seconds longest_wait{300};
};

struct ThrottleVerdict {
    bool allowed = true;
    bool locked = false;
    std::chrono::seconds retry_after{0};  // when not allowed and not locked
};

class AttemptThrottle {
public:
    explicit AttemptThrottle(ThrottleLimits limits = {}) : limits_(limits) {}

    ThrottleVerdict check(const std::string& address, db::Instant now);
    void failed(const std::string& address, db::Instant now);
    /// A success clears the address's failures; those of everyone count on until a lift.
    void succeeded(const std::string& address);
    void lift();

private:
    struct Failures {
        int count = 0;
        db::Instant last{};
    };
    std::chrono::seconds wait_after(int failures, int free) const;

    ThrottleLimits limits_;
    std::mutex mutex_;
    std::map<std::string, Failures> by_address_;
    Failures overall_;
};

}  // namespace zorvel::access
