#pragma once
//! The access state that the gate reads at every request and command, in memory: the event loop
//! asks it and never waits on the access file. The routes that change the state write the file
//! first and then this mirror, on the workers; the mutex keeps the two threads apart.

#include "access/access_store.hpp"
#include "access/role.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::access {

/// A session ends when it has not been used for this long.
inline constexpr std::chrono::hours SESSION_IDLE_LIMIT{12};
/// Typing the password again counts for this long.
inline constexpr std::chrono::minutes CONFIRMATION_WINDOW{5};
/// A last use is written to the file at most this often per session or device.
inline constexpr std::chrono::minutes STAMP_INTERVAL{1};

/// The credentials of one request or WebSocket.
struct Credentials {
    std::string cookie_header{};
    bool on_machine = false;
};

/// Who the credentials name, and the last use to write down when one is due.
struct Resolved {
    Caller caller{};
    std::optional<std::int64_t> session_id{};
    std::optional<std::int64_t> device_id{};
    /// Set when the last use of the session or device should be written to the file now.
    std::optional<Instant> stamp{};
};

class AccessRegistry {
public:
    /// `machine_is_screen`: a caller on the machine itself with no cookie is a screen (the kiosk
    /// and radio of the appliance). Off only where a test stands for a device on the network.
    explicit AccessRegistry(bool machine_is_screen = true) : machine_is_screen_(machine_is_screen) {}

    /// Replaces the whole state by what the file holds; expired sessions are left out.
    void load(const AccessConfig& config, const std::vector<SessionRow>& sessions,
              const std::vector<DeviceRow>& devices, Instant now);

    bool enabled() const;
    void set_enabled(bool enabled);

    /// Counts the use: a session's idle time starts again.
    Resolved resolve(const Credentials& credentials, Instant now);

    void add_session(std::int64_t id, const std::string& token_digest, Instant now);
    void confirm_session(std::int64_t id, Instant now);
    void remove_session(std::int64_t id);
    void remove_all_sessions();
    void add_device(std::int64_t id, Role role, const std::string& token_digest, Instant now);
    void remove_device(std::int64_t id);

    /// The sessions that are no longer valid at `now`, to delete from the file.
    std::vector<std::int64_t> expired_sessions(Instant now) const;

private:
    struct Entry {
        std::int64_t id = 0;
        std::optional<Role> role;  // devices only
        Instant last_used{};
        Instant stamped{};  // the last use the file holds
        std::optional<Instant> confirmed_at{};
    };

    bool machine_is_screen_;
    mutable std::mutex mutex_;
    bool enabled_ = false;
    std::map<std::string, Entry, std::less<>> sessions_;  // by token digest
    std::map<std::string, Entry, std::less<>> devices_;
};

}  // namespace zorvel::access
