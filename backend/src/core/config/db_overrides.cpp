#include "core/config/load_settings.hpp"
#include "core/config/value_text.hpp"

#include <sqlite3.h>

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace zorvel::config {

namespace {

// The engine does not exist yet when the settings are loaded, so the table is read with a
// connection of its own. Any failure leaves the earlier layers in place: on a first start there
// is no database, and a damaged one is reported by the engine later.
std::vector<std::pair<std::string, std::string>> read_settings_rows(const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (rc != SQLITE_OK) return {};
    sqlite3_stmt* raw_stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM settings", -1, &raw_stmt, nullptr) != SQLITE_OK) {
        return {};
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw_stmt, &sqlite3_finalize);
    int step;
    while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const auto* key = sqlite3_column_text(stmt.get(), 0);
        const auto* value = sqlite3_column_text(stmt.get(), 1);
        if (!key || !value) continue;
        rows.emplace_back(reinterpret_cast<const char*>(key), reinterpret_cast<const char*>(value));
    }
    return step == SQLITE_DONE ? rows : decltype(rows){};
}

}  // namespace

void apply_db_overrides(Settings& settings) {
    const auto file = settings.sqlite_path();
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) return;
    for (const auto& [key, value] : read_settings_rows(*file)) {
        auto* field = overridable_field(settings, key);
        if (!field) continue;
        const auto number = parse_whole_number(value);
        if (!number || *number < INT32_MIN || *number > INT32_MAX) continue;
        field->store(static_cast<int>(*number));
    }
}

}  // namespace zorvel::config
