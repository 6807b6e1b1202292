/*
 * Reads and writes the settings table, one key at a time or as a whole, through the session the
 * caller passes in. Keys and values travel as bound parameters, never as part of the SQL text.
 */
#include "core/db/settings_table.hpp"

namespace zorvel::db {

std::optional<std::string> read_setting(Session& session, std::string_view key) {
    auto row = session.query_one("SELECT value FROM settings WHERE key = ?", {std::string(key)});
    if (!row) return std::nullopt;
    return row->get_text("value");
}

void write_setting(Session& session, std::string_view key, std::string_view value) {
    // ON CONFLICT(key) needs a unique constraint on key; excluded.value is the value this INSERT
    // tried to store.
    session.execute("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                    {std::string(key), std::string(value)});
}

void update_setting(Session& session, std::string_view key, std::string_view value) {
    // The parameters follow the placeholders: value first, then key, the reverse of write_setting.
    session.execute("UPDATE settings SET value = ? WHERE key = ?", {std::string(value), std::string(key)});
}

std::vector<std::pair<std::string, std::string>> read_all_settings(Session& session) {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& row : session.query("SELECT key, value FROM settings"))
        settings.emplace_back(row.get_text("key"), row.get_text("value"));
    return settings;
}

}  // namespace zorvel::db
