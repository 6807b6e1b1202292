/*
 * Lends SQLite connections to callers through leases and takes them back for reuse. acquire()
 * hands out an idle connection or opens one, and the lease gives it back through give_back() when
 * released or destroyed. open_ counts idle and leased connections together and, like the idle list
 * and the generation, is guarded by mutex_. Leases hold a plain pointer to the engine, so the
 * engine must outlive them.
 */
#include "core/db/engine.hpp"

#include "core/config/settings.hpp"
#include "core/db/error.hpp"
#include "platform/logging/logging.hpp"

#include <thread>

namespace zorvel::db {

std::shared_ptr<Engine> Engine::create(const std::string& database_url, EngineOptions options) {
    auto file = config::sqlite_file_of_url(database_url);
    if (!file) throw Error(0, "URL de base de données non prise en charge : " + database_url);
    // Only this factory supplies a default sleep; the constructor stores the options as given.
    if (!options.sleep) options.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return std::make_shared<Engine>(database_url, *file, std::move(options));
}

Engine::Engine(const std::string& url, std::filesystem::path file, EngineOptions options)
    : url_(url), file_(std::move(file)), options_(std::move(options)) {}

bool Engine::is_sqlite() const { return url_.starts_with("sqlite"); }

std::unique_ptr<Connection> Engine::open_new() {
    return std::make_unique<Connection>(file_, Connection::Options{options_.busy_timeout_ms, options_.journal_mode});
}

Engine::Lease Engine::acquire() {
    std::unique_lock lock(mutex_);
    const auto limit = options_.keep + options_.overflow;
    // With the default options, up to 10 connections may be open; the eleventh caller waits up to
    // 30 seconds.
    if (!freed_.wait_for(lock, options_.wait, [&] { return !idle_.empty() || open_ < limit; })) {
        throw Error(0, "Aucune connexion libre à la base de données après " +
                           std::to_string(options_.wait.count()) + " ms d'attente");
    }
    Pooled pooled;
    if (!idle_.empty()) {
        // Most recently returned first: its page cache is the warmest.
        pooled = std::move(idle_.back());
        idle_.pop_back();
        // Age runs from opening, not from last use, so a busy connection is replaced too.
        if (std::chrono::steady_clock::now() - pooled.opened < options_.recycle) {
            return Lease(this, std::move(pooled));
        }
        // Too old: replaced by a fresh one below, in the same slot.
        lock.unlock();
        pooled.connection.reset();
    } else {
        // The slot is reserved before unlocking, so callers opening at the same time cannot exceed
        // the limit, and none waits on the mutex while a file opens.
        ++open_;
        lock.unlock();
    }
    try {
        pooled.connection = open_new();
    } catch (...) {
        // The reserved slot is handed back and a waiter woken; otherwise each failed opening would
        // shrink the pool for good.
        std::lock_guard relock(mutex_);
        --open_;
        freed_.notify_one();
        throw;
    }
    pooled.opened = std::chrono::steady_clock::now();
    {
        std::lock_guard relock(mutex_);
        pooled.generation = generation_;
    }
    return Lease(this, std::move(pooled));
}

void Engine::give_back(Pooled pooled, bool broken) {
    std::unique_lock lock(mutex_);
    // A connection from before a dispose() carries an older generation and is closed instead of
    // kept. So is one returned when the idle list is full, which brings the pool back down after a
    // burst.
    if (broken || pooled.generation != generation_ || idle_.size() >= options_.keep) {
        --open_;
        lock.unlock();
        pooled.connection.reset();
        lock.lock();
    } else {
        idle_.push_back(std::move(pooled));
    }
    freed_.notify_one();
}

void Engine::dispose() {
    // Declared outside the locked block so that the connections close after the mutex is released.
    std::deque<Pooled> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
        open_ -= closing.size();
        ++generation_;
        freed_.notify_all();
    }
}

std::size_t Engine::open_connections() const {
    std::lock_guard lock(mutex_);
    return open_;
}

Engine::Lease::Lease(Lease&& other) noexcept
    : engine_(std::exchange(other.engine_, nullptr)), pooled_(std::move(other.pooled_)) {}

Engine::Lease& Engine::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The connection already held goes back first; overwriting it would leave its slot counted
        // as open.
        release();
        engine_ = std::exchange(other.engine_, nullptr);
        pooled_ = std::move(other.pooled_);
    }
    return *this;
}

Engine::Lease::~Lease() { release(); }

void Engine::Lease::release() {
    if (!engine_) return;
    bool broken = false;
    if (pooled_.connection->in_transaction()) {
        try {
            pooled_.connection->execute("ROLLBACK");
        } catch (const Error& e) {
            logging::get("zorvel.db")->error("Annulation impossible d'une transaction restée ouverte : {}", e.what());
            broken = true;
        }
    }
    // Clearing engine_ makes a second release(), or the destructor after an explicit one, do
    // nothing.
    std::exchange(engine_, nullptr)->give_back(std::move(pooled_), broken);
}

}  // namespace zorvel::db
