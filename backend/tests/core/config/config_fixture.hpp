/*
 * Gives each test its own directories and a LoadContext built from plain members: a test sets env,
 * root_writable or files first and passes the result of context() to the code it checks. SetUp()
 * creates root and home but not the system configuration file, which stays absent until a test
 * writes it.
 */
#pragma once
//! A pinned outside world for loading settings: temp installation root, home and fake environment.

#include "core/config/load_settings.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace zorvel::testing {

using test::TempDir;

class ConfigTest : public ::testing::Test {
protected:
    TempDir tmp;
    // Built from tmp, so tmp must stay declared above it: members are initialised in declaration
    // order.
    std::filesystem::path root = tmp.path() / "install";
    std::filesystem::path home = tmp.path() / "home";
    std::map<std::string, std::string> env;
    bool root_writable = true;

    void SetUp() override {
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(home);
    }

    config::LoadContext context(std::string os = "linux", bool packaged = false) {
        config::LoadContext ctx;
        ctx.root_dir = root;
        ctx.packaged = packaged;
        ctx.os = std::move(os);
        // Captures this and looks in env at call time, so a context must not outlive the fixture.
        // A variable set to "" comes back as "", not as nullopt.
        ctx.getenv = [this](const std::string& name) -> std::optional<std::string> {
            if (auto it = env.find(name); it != env.end()) return it->second;
            return std::nullopt;
        };
        ctx.home = home;
        ctx.is_writable = [this](const std::filesystem::path&) { return root_writable; };
        ctx.system_config_file = tmp.path() / "etc" / "zorvel" / "config.toml";
        return ctx;
    }

    static void write_file(const std::filesystem::path& path, std::string_view text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

}  // namespace zorvel::testing
