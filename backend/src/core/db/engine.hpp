#pragma once
//! The connection pool of the process, built from database_url.

#include "core/db/connection.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zorvel::db {

struct EngineOptions {
    std::size_t keep = 5;                          // connections kept open
    std::size_t overflow = 5;                      // extra connections opened on demand
    std::chrono::milliseconds wait{30000};         // wait for a free connection, then an error
    std::chrono::seconds recycle{3600};            // a connection older than this is replaced when taken
    int busy_timeout_ms = 30000;                   // SQLite's own wait on a lock, per statement
    std::chrono::milliseconds retry_base_delay{200};  // session retries wait 1, 2, 4 times this
    std::string journal_mode = "WAL";
    /// How a session waits between retries; tests replace it to observe the delays.
    std::function<void(std::chrono::milliseconds)> sleep = {};
};

/// Thread-safe. Connections may be used on any thread, by one user at a time.
class Engine : public std::enable_shared_from_this<Engine> {
public:
    class Lease;

    /// Only "sqlite:///<file>" URLs are supported. Opens nothing yet.
    static std::shared_ptr<Engine> create(const std::string& database_url, EngineOptions options = {});

    const std::string& url() const { return url_; }
    const EngineOptions& options() const { return options_; }
    bool is_sqlite() const;
    const std::filesystem::path& file() const { return file_; }

    /// A connection for the exclusive use of the caller, returned when the lease ends.
    /// Throws db::Error when none is free within the wait.
    Lease acquire();

    /// Closes the idle connections, and those in use when they come back (before a restore
    /// replaces the database file).
    void dispose();

    std::size_t open_connections() const;

    Engine(const std::string& url, std::filesystem::path file, EngineOptions options);

private:
    struct Pooled {
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point opened;
        std::uint64_t generation = 0;
    };
    std::unique_ptr<Connection> open_new();
    void give_back(Pooled pooled, bool broken);

    std::string url_;
    std::filesystem::path file_;
    EngineOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::deque<Pooled> idle_;
    std::size_t open_ = 0;
    std::uint64_t generation_ = 0;
};

/// Exclusive use of one pooled connection; move-only.
class Engine::Lease {
public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();

    explicit operator bool() const { return engine_ != nullptr; }
    Connection& operator*() const { return *pooled_.connection; }
    Connection* operator->() const { return pooled_.connection.get(); }
    /// Returns the connection now; a connection left in a transaction is rolled back first.
    void release();

private:
    friend class Engine;
    Lease(Engine* engine, Pooled pooled) : engine_(engine), pooled_(std::move(pooled)) {}
    Engine* engine_ = nullptr;
    Pooled pooled_;
};

}  // namespace zorvel::db
