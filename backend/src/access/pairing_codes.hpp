#pragma once
//! The short codes that pair a phone or a screen: six digits, valid ten minutes, good once. Kept
//! in memory only: a restart voids them, which costs the manager one new code.

#include "access/role.hpp"
#include "core/db/time_text.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zorvel::access {

inline constexpr std::chrono::minutes PAIRING_CODE_LIFETIME{10};

struct PairingOffer {
    Role role = Role::coach;
    std::string name{};
    db::Instant expires_at{};
};

class PairingCodes {
public:
    /// A new code, different from every code still valid.
    std::string create(Role role, std::string name, db::Instant now);
    /// The offer of a valid code, which is then used up; nothing for an unknown, used or expired one.
    std::optional<PairingOffer> redeem(const std::string& code, db::Instant now);
    std::optional<PairingOffer> find(const std::string& code, db::Instant now);

private:
    void forget_expired(db::Instant now);

    std::mutex mutex_;
    std::map<std::string, PairingOffer> offers_;
};

}  // namespace zorvel::access
