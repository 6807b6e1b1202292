#pragma once
//! The access file (`access.db`, beside the library's database): whether access control is on, the
//! password's hash, the managers' sessions and the paired devices. It is the machine's, not the
//! library's: a backup does not carry it, and a restore or an erased library leaves it as it is,
//! so that neither can turn access control off. Tokens are kept only as their digests.

#include "access/role.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::access {

using db::Instant;

struct AccessConfig {
    bool enabled = false;
    std::string password_hash{};  // empty while off
};

struct SessionRow {
    std::int64_t id = 0;
    std::string token_digest{};
    Instant created_at{};
    Instant last_used_at{};
    std::optional<Instant> confirmed_at{};  // the last time its password was typed
};

struct DeviceRow {
    std::int64_t id = 0;
    Role role = Role::coach;
    std::string name{};
    std::string token_digest{};
    Instant created_at{};
    Instant last_used_at{};
};

/// The file beside the database file.
std::filesystem::path access_database_file(const std::filesystem::path& database_file);

void create_access_tables(db::Session& session);

AccessConfig read_access_config(db::Session& session);
void write_access_config(db::Session& session, const AccessConfig& config);

std::vector<SessionRow> list_sessions(db::Session& session);
std::int64_t insert_session(db::Session& session, const std::string& token_digest, Instant now);
void touch_session(db::Session& session, std::int64_t id, Instant last_used);
void confirm_session(db::Session& session, std::int64_t id, Instant now);
void delete_session(db::Session& session, std::int64_t id);
void delete_all_sessions(db::Session& session);

std::vector<DeviceRow> list_devices(db::Session& session);
std::int64_t insert_device(db::Session& session, Role role, const std::string& name, const std::string& token_digest,
                           Instant now);
void touch_device(db::Session& session, std::int64_t id, Instant last_used);
/// False when there was no such device.
bool delete_device(db::Session& session, std::int64_t id);

}  // namespace zorvel::access
