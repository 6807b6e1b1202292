#pragma once
//! A data root in a temporary directory with its settings, engine and raw SQL helpers.

#include "core/config/load_settings.hpp"
#include "core/db/engine.hpp"
#include "core/db/init_db.hpp"
#include "core/db/session.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace zorvel::testing {

using test::TempDir;

/// Settings of a writable Linux tree installation rooted in `root`, with no file or environment.
inline std::unique_ptr<config::Settings> settings_for_root(const std::filesystem::path& root) {
    config::LoadContext ctx;
    ctx.root_dir = root;
    ctx.os = "linux";
    ctx.getenv = [](const std::string&) { return std::nullopt; };
    ctx.home = root / "home";
    ctx.is_writable = [](const std::filesystem::path&) { return true; };
    ctx.system_config_file = root / "no-such-config.toml";
    return config::load_settings(ctx);
}

class DbTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::unique_ptr<config::Settings> settings = settings_for_root(tmp.path());
    std::shared_ptr<db::Engine> engine = db::Engine::create(settings->database_url);

    std::filesystem::path db_file() const { return *settings->sqlite_path(); }

    DbTest() { std::filesystem::create_directories(db_file().parent_path()); }

    /// Runs the initialisation on the fixture's database.
    void init() { db::init_db(*settings, *engine); }

    /// One value of a one-row query, through a fresh session.
    db::Value scalar(std::string_view sql, std::vector<db::Value> params = {}) {
        db::Session s(engine);
        auto row = s.query_one(sql, std::move(params));
        if (!row) throw std::runtime_error("no row: " + std::string(sql));
        return row->values().front();
    }
    std::int64_t count(std::string_view table) {
        return std::get<std::int64_t>(scalar("SELECT COUNT(*) FROM " + std::string(table)));
    }
};

}  // namespace zorvel::testing
