/*
 * Keeps sessions and paired devices in two maps keyed by token digest and tells from them who a
 * request comes from, without asking the database. Loading fills the maps from stored rows, the
 * add, confirm and remove methods follow later changes, and resolve matches cookies against the
 * maps and moves the last use forward. One mutex guards the maps and the enabled flag, so each
 * method takes it before touching them.
 */
#include "access/access_registry.hpp"

#include "access/credentials.hpp"
#include "access/secrets.hpp"

#include <algorithm>

namespace zorvel::access {

namespace {

// A session last used exactly 12 hours ago is already idle: the limit itself counts as too long.
bool idle_too_long(Instant last_used, Instant now) { return now - last_used >= SESSION_IDLE_LIMIT; }

}  // namespace

void AccessRegistry::load(const AccessConfig& config, const std::vector<SessionRow>& sessions,
                          const std::vector<DeviceRow>& devices, Instant now) {
    const std::lock_guard lock(mutex_);
    enabled_ = config.enabled;
    sessions_.clear();
    devices_.clear();
    for (const auto& s : sessions) {
        if (idle_too_long(s.last_used_at, now)) continue;
        // The stored last use fills both last_used and stamped, because it is what the file
        // already holds; the next stamp falls due one minute after it.
        sessions_[s.token_digest] = {s.id, std::nullopt, s.last_used_at, s.last_used_at, s.confirmed_at};
    }
    for (const auto& d : devices) devices_[d.token_digest] = {d.id, d.role, d.last_used_at, d.last_used_at, {}};
}

bool AccessRegistry::enabled() const {
    const std::lock_guard lock(mutex_);
    return enabled_;
}

void AccessRegistry::set_enabled(bool enabled) {
    const std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

Resolved AccessRegistry::resolve(const Credentials& credentials, Instant now) {
    Resolved out;
    out.caller.on_machine = credentials.on_machine;
    const auto session_token = cookie_value(credentials.cookie_header, SESSION_COOKIE);
    const auto device_token = cookie_value(credentials.cookie_header, DEVICE_COOKIE);
    const std::lock_guard lock(mutex_);
    // Call it with the mutex held, as it changes the entry. With a stamp at 10:00:00, a use at
    // 10:00:40 moves last_used but returns nothing, and one at 10:01:00 returns a stamp. The max
    // keeps last_used from going back when a call brings an older now.
    const auto due = [now](Entry& entry) -> std::optional<Instant> {
        entry.last_used = std::max(entry.last_used, now);
        if (now - entry.stamped < STAMP_INTERVAL) return std::nullopt;
        entry.stamped = now;
        return now;
    };
    // An unknown or idle session falls through to the device cookie, so a paired browser drops
    // from manager to its device's role.
    if (session_token) {
        const auto it = sessions_.find(token_digest(*session_token));
        if (it != sessions_.end() && !idle_too_long(it->second.last_used, now)) {
            out.caller.role = Role::manager;
            out.caller.confirmed = it->second.confirmed_at && now - *it->second.confirmed_at < CONFIRMATION_WINDOW;
            out.session_id = it->second.id;
            out.stamp = due(it->second);
            return out;
        }
    }
    if (device_token) {
        const auto it = devices_.find(token_digest(*device_token));
        if (it != devices_.end()) {
            out.caller.role = it->second.role;
            out.device_id = it->second.id;
            out.stamp = due(it->second);
            return out;
        }
    }
    if (credentials.on_machine && machine_is_screen_) out.caller.role = Role::screen;
    return out;
}

void AccessRegistry::add_session(std::int64_t id, const std::string& token_digest, Instant now) {
    const std::lock_guard lock(mutex_);
    sessions_[token_digest] = {id, std::nullopt, now, now, now};
}

void AccessRegistry::confirm_session(std::int64_t id, Instant now) {
    const std::lock_guard lock(mutex_);
    // The map is keyed by digest, so an id is found by walking the entries; an unknown id changes
    // nothing.
    for (auto& [digest, entry] : sessions_) {
        if (entry.id == id) entry.confirmed_at = now;
    }
}

void AccessRegistry::remove_session(std::int64_t id) {
    const std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [id](const auto& item) { return item.second.id == id; });
}

void AccessRegistry::remove_all_sessions() {
    const std::lock_guard lock(mutex_);
    sessions_.clear();
}

void AccessRegistry::add_device(std::int64_t id, Role role, const std::string& token_digest, Instant now) {
    const std::lock_guard lock(mutex_);
    devices_[token_digest] = {id, role, now, now, {}};
}

void AccessRegistry::remove_device(std::int64_t id) {
    const std::lock_guard lock(mutex_);
    std::erase_if(devices_, [id](const auto& item) { return item.second.id == id; });
}

std::vector<std::int64_t> AccessRegistry::expired_sessions(Instant now) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ids;
    for (const auto& [digest, entry] : sessions_) {
        if (idle_too_long(entry.last_used, now)) ids.push_back(entry.id);
    }
    return ids;
}

}  // namespace zorvel::access
