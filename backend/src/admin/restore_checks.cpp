/*
 * Brings a database file to the current schema and stops at the first thing in it that the checks
 * refuse. One session looks for false tables and drops the triggers, init_db then runs, and a
 * second session checks columns, settings and stored paths. The order matters: init_db must find
 * real tables under the schema's names, and the later checks read what it leaves. The expected
 * columns come from a reference database in memory, built once and shared by the later calls. A
 * refusal travels as a Finding, whose text names the table, setting or path concerned.
 */
#include "admin/restore_checks.hpp"

#include "admin/admin_messages.hpp"
#include "admin/settings_values.hpp"
#include "admin/sqlite_files.hpp"
#include "core/config/library_paths.hpp"
#include "core/config/value_text.hpp"
#include "core/db/init_db.hpp"
#include "core/db/schema.hpp"
#include "core/db/session.hpp"
#include "core/db/settings_table.hpp"
#include "core/store/stored_paths.hpp"
#include "platform/http/http_types.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace zorvel::admin {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// A refusal by one of the checks. It adds nothing to runtime_error, so a caller that catches the
// base type gets the message unchanged.
struct Finding : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Column {
    std::string name;
    std::string type;
    bool required = false;  // NOT NULL without a default: every insert must name it
    int key = 0;            // place in the primary key, 0 when not part of it
};

using Columns = std::vector<Column>;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Columns columns_of(db::Session& session, const std::string& table) {
    Columns columns;
    for (const auto& row : session.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                         {table})) {
        columns.push_back({row.get_text("name"), lower(row.get_text("type")),
                           row.get_int("notnull") != 0 && row.is_null("dflt_value"), static_cast<int>(row.get_int("pk"))});
    }
    return columns;
}

/// The columns of every table as the schema creates them, read back from a database in memory
/// made with the same statements, so that nothing here restates the schema.
const std::map<std::string, Columns>& current_columns() {
    // Built on the first call, under the lock C++ puts around a static local. If the lambda
    // throws, nothing is kept and the next call tries again.
    static const auto all = [] {
        sqlite3* raw = nullptr;
        if (sqlite3_open(":memory:", &raw) != SQLITE_OK) throw std::runtime_error("base de référence");
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> memory(raw, sqlite3_close);
        std::map<std::string, Columns> columns;
        for (const auto& table : db::tables()) {
            const std::string sql(table.create_sql);
            if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(raw));
            sqlite3_stmt* statement = nullptr;
            const auto query = "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                               std::string(table.name) + "')";  // our own constant names
            sqlite3_prepare_v2(raw, query.c_str(), -1, &statement, nullptr);
            auto& list = columns[std::string(table.name)];
            while (sqlite3_step(statement) == SQLITE_ROW) {
                list.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                lower(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
                                sqlite3_column_int(statement, 2) != 0 && sqlite3_column_type(statement, 3) == SQLITE_NULL,
                                sqlite3_column_int(statement, 4)});
            }
            // Must come before the connection closes: sqlite3_close refuses to close while a
            // statement is still open.
            sqlite3_finalize(statement);
        }
        return columns;
    }();
    return all;
}

/// A view (or anything else) under a table's name would be taken for the table by every query,
/// and the schema's CREATE TABLE IF NOT EXISTS would leave it there.
void check_no_impostors(db::Session& session) {
    for (const auto& row : session.query("SELECT name, type FROM sqlite_master WHERE type <> 'table'")) {
        if (current_columns().contains(row.get_text("name")))
            throw Finding(fmt::format(messages::RESTORE_NOT_A_TABLE, row.get_text("name"), row.get_text("type")));
    }
}

std::set<std::string> schema_trigger_names() {
    std::set<std::string> names;
    constexpr std::string_view lead = "CREATE TRIGGER IF NOT EXISTS ";
    for (const auto sql : db::ownership_triggers()) {
        // Cuts the name out of the statement: "CREATE TRIGGER IF NOT EXISTS t1 AFTER ..." leaves
        // "t1 AFTER ...", then "t1". This relies on each statement beginning with exactly the text
        // in `lead`, with a space after the name.
        const auto rest = sql.substr(lead.size());
        names.emplace(rest.substr(0, rest.find(' ')));
    }
    return names;
}

/// Triggers run on the service's own writes; only the schema's are wanted, and the start
/// creates those again.
void drop_triggers(db::Session& session) {
    // The names are gathered first, so that the read of sqlite_master is over before the DROP
    // statements change it.
    std::vector<std::string> names;
    for (const auto& row : session.query("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
        names.push_back(row.get_text("name"));
    std::vector<std::string> foreign;
    for (const auto& name : names) {
        // A name cannot be bound: it is quoted the standard way, any double quote doubled.
        std::string quoted = "\"";
        // A trigger named a"b becomes "a""b", which SQLite reads back as the one name a"b.
        for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        session.execute("DROP TRIGGER " + quoted + "\"");
        // The schema's own triggers are dropped too, but without a mention; the warning lists the
        // others, their names shortened for the log.
        if (!schema_trigger_names().contains(name)) foreign.push_back(config::shortened(name, 40));
    }
    session.commit();
    if (!foreign.empty())
        logging::get("zorvel.backup")->warn(messages::RESTORE_TRIGGERS_DROPPED, fmt::join(foreign, ", "));
}

// Compares both ways. A wanted column must exist with the same place in the primary key; an
// unknown column is tolerated as long as inserts that do not name it still work.
void check_columns(db::Session& session) {
    for (const auto& [table, wanted] : current_columns()) {
        const auto found = columns_of(session, table);
        for (const auto& column : wanted) {
            const auto it = std::find_if(found.begin(), found.end(), [&](const Column& c) { return c.name == column.name; });
            if (it == found.end()) throw Finding(fmt::format(messages::RESTORE_MISSING_COLUMN, table, column.name));
            // The type counts for key columns alone, because in SQLite it changes how a key
            // behaves: a lone INTEGER primary key is the rowid itself. The place counts as well:
            // with a key on (a, b), a has 1 and b has 2, so a key on (b, a) is refused.
            if (it->key != column.key || (column.key && it->type != column.type))
                throw Finding(fmt::format(messages::RESTORE_KEY_DIFFERS, table, column.name));
        }
        for (const auto& column : found) {
            const bool known = std::any_of(wanted.begin(), wanted.end(), [&](const Column& c) { return c.name == column.name; });
            // An extra column that accepts NULL or has a default passes. One that is NOT NULL
            // without a default would make the service's inserts fail, and one in the key would
            // change what makes a row unique.
            if (!known && (column.required || column.key))
                throw Finding(fmt::format(messages::RESTORE_EXTRA_COLUMN, table, column.name));
        }
    }
}

int whole_setting(const std::string& key, const std::string& text) {
    const auto number = config::parse_whole_number(text);
    // The range is tested before the cast, which would otherwise change the value: 3000000000 is a
    // whole number but exceeds an int of 32 bits, so it is refused.
    if (!number || *number < INT_MIN || *number > INT_MAX)
        throw Finding(fmt::format(messages::RESTORE_BAD_SETTING, key, fmt::format(messages::RESTORE_NOT_WHOLE, key)));
    return static_cast<int>(*number);
}

/// The values the settings pages write go through their own checks; the radio values that only
/// the start reads get the same rules (never negative, a level at most 100).
void check_settings(db::Session& session, config::Settings& settings) {
    ordered_json body = ordered_json::object();
    // Rebuilds from the table the body that a settings request would carry: numbers as JSON
    // integers, the rest as strings. validate_settings_update picks its rule partly by JSON type,
    // so the conversion is needed. Keys not named in these branches are passed over.
    for (const auto& [key, value] : db::read_all_settings(session)) {
        if (key == "wait_time_between_courses" || key == "volume_default" || key == "audio_chain_timer_seconds" ||
            key == "radio_announcement_fade_ms") {
            // Only the conversion is checked here; the sign and the upper limit are left to
            // validate_settings_update, so a volume_default of 150 is refused there.
            body[key] = whole_setting(key, value);
        } else if ((key == "theme" || key == "language" || key == "active_logo") && !value.empty()) {
            // An empty text is left out because the readers of these settings replace it with
            // their default.
            body[key] = value;
        } else if (key == "radio_volume_default" || key == "radio_crossfade_seconds" ||
                   key == "radio_announcement_duck_level") {
            const auto number = whole_setting(key, value);
            if (number < 0) throw Finding(fmt::format(messages::NOT_NEGATIVE, key));
            // The crossfade is a duration in seconds, so the limit of 100 does not apply to it:
            // 120 passes there but is refused as a volume.
            if (key != "radio_crossfade_seconds" && number > 100)
                throw Finding(fmt::format(messages::VOLUME_ABOVE_100, key));
        }
    }
    // An empty body would be refused as a request that gives no setting, whereas a database
    // without these keys is acceptable.
    if (body.empty()) return;
    try {
        // The logo is not part of a backup: a "custom" logo the machine lacks shows the default one.
        validate_settings_update(body, settings, true);
    } catch (const http::HttpError& e) {
        // Turns the web error into a Finding, so that a caller sees one kind of refusal whichever
        // check made it.
        throw Finding(e.detail());
    }
}

// Gives a pointer to a member, not a path, so the caller applies it to the settings it holds. A
// new library folder needs a case here; a value outside the listed ones falls back to the media
// folder.
std::string config::Settings::*folder_of(store::LibraryFolder folder) {
    using F = store::LibraryFolder;
    switch (folder) {
        case F::media: return &config::Settings::media_dir;
        case F::thumbnails: return &config::Settings::thumbnails_dir;
        case F::backgrounds: return &config::Settings::backgrounds_dir;
        case F::audio: return &config::Settings::audio_dir;
        case F::radio: return &config::Settings::radio_dir;
        case F::radio_covers: return &config::Settings::radio_covers_dir;
        case F::radio_announcements: return &config::Settings::radio_announcements_dir;
    }
    return &config::Settings::media_dir;
}

// The folders are those of the settings passed in, so an archive from a machine with other library
// folders is refused at its first stored path outside them.
void check_paths(db::Session& session, const config::Settings& settings) {
    for (const auto& stored : store::stored_paths(session)) {
        if (!config::is_inside_folder(fs::path(stored.path), settings.*folder_of(stored.folder)))
            throw Finding(fmt::format(messages::RESTORE_PATH_OUTSIDE, stored.table, stored.row_id, stored.column,
                                      config::shortened(stored.path)));
    }
}

}  // namespace

void check_archive_database(const fs::path& file, config::Settings& settings) {
    auto engine = db::Engine::create("sqlite:///" + fs::absolute(file).string());
    // Declared before the sessions, so it is destroyed after them, on success and on a throw
    // alike: the sessions end, then the checkpoint runs, then the engine is released. The catch
    // keeps an exception from leaving the destructor, which would end the process.
    struct Closer {
        std::shared_ptr<db::Engine> engine;
        ~Closer() {
            try {
                checkpoint(*engine);
            } catch (const std::exception&) {
                // Closing the last connection checkpoints as well.
            }
            engine->dispose();
        }
    } closer{engine};
    {
        // This session has its own block so that it is closed before init_db works on the same
        // engine.
        db::Session session(engine);
        check_no_impostors(session);
        drop_triggers(session);
    }
    db::init_db(settings, *engine);
    db::Session session(engine);
    check_columns(session);
    check_settings(session, settings);
    check_paths(session, settings);
}

}  // namespace zorvel::admin
