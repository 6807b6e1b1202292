/*
 * Holds the pending pairing offers in a map keyed by code, under one mutex. Each public call first
 * drops what has expired, so a code that is found is still valid; find leaves the offer in place,
 * redeem removes it.
 */
#include "access/pairing_codes.hpp"

#include "access/secrets.hpp"

namespace zorvel::access {

std::string PairingCodes::create(Role role, std::string name, db::Instant now) {
    const std::lock_guard lock(mutex_);
    forget_expired(now);
    std::string code;
    do {
        code = new_pairing_code();
    } while (offers_.contains(code));
    offers_[code] = {role, std::move(name), now + PAIRING_CODE_LIFETIME};
    return code;
}

std::optional<PairingOffer> PairingCodes::redeem(const std::string& code, db::Instant now) {
    const std::lock_guard lock(mutex_);
    forget_expired(now);
    const auto it = offers_.find(code);
    if (it == offers_.end()) return std::nullopt;
    auto offer = std::move(it->second);
    offers_.erase(it);
    return offer;
}

std::optional<PairingOffer> PairingCodes::find(const std::string& code, db::Instant now) {
    const std::lock_guard lock(mutex_);
    forget_expired(now);
    const auto it = offers_.find(code);
    if (it == offers_.end()) return std::nullopt;
    return it->second;
}

// Runs with mutex_ already held by the caller. An offer made at 12:00:00 is gone at 12:10:00
// exactly.
void PairingCodes::forget_expired(db::Instant now) {
    std::erase_if(offers_, [now](const auto& item) { return item.second.expires_at <= now; });
}

}  // namespace zorvel::access
