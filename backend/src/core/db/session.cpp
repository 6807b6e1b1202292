#include "core/db/session.hpp"

#include "core/db/error.hpp"
#include "core/db/loop_thread.hpp"
#include "platform/logging/logging.hpp"

#include <cstdlib>

namespace zorvel::db {

namespace {
constexpr int MAX_RETRIES = 3;
}

Session::Session(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

Session::Session(Session&& other) noexcept
    : engine_(std::move(other.engine_)),
      lease_(std::move(other.lease_)),
      in_transaction_(std::exchange(other.in_transaction_, false)),
      journal_(std::move(other.journal_)) {}

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        close();
        engine_ = std::move(other.engine_);
        lease_ = std::move(other.lease_);
        in_transaction_ = std::exchange(other.in_transaction_, false);
        journal_ = std::move(other.journal_);
    }
    return *this;
}

Session::~Session() { close(); }

Connection& Session::connection() {
#ifndef NDEBUG
    // A session may be created anywhere (a WebSocket connection keeps one for its commands), but
    // it takes a connection only on the thread that runs its statements: that must never be the
    // loop's. Stopping here names the caller in the test that does it.
    if (on_event_loop_thread()) {
        logging::get("zorvel.db")->critical("Session de base de données ouverte sur la boucle d'événements");
        std::abort();
    }
#endif
    if (!lease_) lease_ = engine_->acquire();
    return *lease_;
}

std::vector<Row> Session::query(std::string_view sql, std::vector<Value> params) {
    auto rows = connection().query(sql, params);
    // A read outside a write transaction runs in autocommit and leaves nothing to keep: giving the
    // connection back at once stops long-lived sessions (one per WebSocket connection) that only
    // read from holding the pool's connections until they close.
    if (!in_transaction_) lease_.release();
    return rows;
}

std::optional<Row> Session::query_one(std::string_view sql, std::vector<Value> params) {
    auto rows = query(sql, std::move(params));
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

void Session::begin() {
    // IMMEDIATE takes the write lock now: a deferred transaction that read first could later
    // fail to write with SQLITE_BUSY_SNAPSHOT, which no busy wait cures.
    connection().execute("BEGIN IMMEDIATE");
    in_transaction_ = true;
}

Session::ExecResult Session::execute(std::string_view sql, std::vector<Value> params) {
    ExecResult result;
    auto step = [&] {
        if (!in_transaction_) begin();
        result = connection().execute(sql, params);
        journal_.push_back({std::string(sql), params, result});
    };
    try {
        step();
    } catch (const Error& e) {
        if (!e.is_locked()) throw;
        retry_after_lock(e, step);
    }
    return result;
}

void Session::commit() {
    if (!in_transaction_) {
        lease_.release();
        return;
    }
    auto step = [&] { connection().execute("COMMIT"); };
    try {
        step();
    } catch (const Error& e) {
        if (!e.is_locked()) {
            rollback();
            throw;
        }
        retry_after_lock(e, step);
    }
    in_transaction_ = false;
    journal_.clear();
    lease_.release();
}

void Session::replay_journal() {
    for (const auto& write : journal_) {
        const auto again = connection().execute(write.sql, write.params);
        // Later statements of the transaction may carry the ids the first attempt handed out;
        // committing a replay that produced other ids would link rows to the wrong records.
        if (again.last_insert_id != write.result.last_insert_id) {
            throw Error(0, "Rejeu de la transaction impossible : identifiant " + std::to_string(again.last_insert_id) +
                               " au lieu de " + std::to_string(write.result.last_insert_id) +
                               " après une écriture concurrente");
        }
    }
}

void Session::retry_after_lock(const Error& first, const std::function<void()>& step) {
    auto journal = journal_;  // abandon_transaction() clears it
    Error last = first;
    for (int n = 0; n < MAX_RETRIES; ++n) {
        abandon_transaction();
        const auto delay = engine_->options().retry_base_delay * (1 << n);
        logging::get("zorvel.db")->warn("Base SQLite verrouillée, nouvelle tentative dans {:.1f}s (essai {}/{})",
                                        std::chrono::duration<double>(delay).count(), n + 1, MAX_RETRIES);
        engine_->options().sleep(delay);
        try {
            journal_ = journal;
            begin();
            replay_journal();
            step();
            return;
        } catch (const Error& e) {
            if (!e.is_locked()) {
                rollback();
                throw;
            }
            last = e;
        }
    }
    rollback();
    throw last;
}

void Session::abandon_transaction() noexcept {
    if (in_transaction_ && lease_) {
        try {
            if (lease_->in_transaction()) lease_->execute("ROLLBACK");
        } catch (const std::exception& e) {
            logging::get("zorvel.db")->error("Échec de l'annulation de la transaction : {}", e.what());
            // The lease's own release tries once more and drops the connection if it still fails.
        }
    }
    in_transaction_ = false;
    journal_.clear();
}

void Session::rollback() noexcept {
    abandon_transaction();
    lease_.release();
}

void Session::close() noexcept { rollback(); }

void probe(Session& session) { session.query("SELECT 1"); }

}  // namespace zorvel::db
