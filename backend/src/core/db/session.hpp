#pragma once
//! The database session of one task: lazy connection, lazy write transaction, retry on a lock.

#include "core/db/engine.hpp"
#include "core/db/row.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::db {

/// Used by one task at a time (a request, a job, a WebSocket connection). It takes a connection
/// at its first statement and gives it back at commit, rollback or close, and also right after a
/// read made outside a write transaction; destroying it closes it, discarding uncommitted work.
///
/// Writes run at once inside a transaction begun at the first write with BEGIN IMMEDIATE, and are
/// kept in a journal. When the database stays locked beyond SQLite's busy wait, at a write or at
/// the commit, the session rolls back, waits 0.2, 0.4 then 0.8 s, replays the journal in a fresh
/// transaction and carries on; after the third retry the error reaches the caller. Other errors
/// (a unique constraint) reach the caller at once.
class Session {
public:
    using ExecResult = db::ExecResult;

    explicit Session(std::shared_ptr<Engine> engine);
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    std::vector<Row> query(std::string_view sql, std::vector<Value> params = {});
    std::optional<Row> query_one(std::string_view sql, std::vector<Value> params = {});
    ExecResult execute(std::string_view sql, std::vector<Value> params = {});

    void commit();
    /// Never throws: a failed rollback is logged and its connection discarded.
    void rollback() noexcept;
    void close() noexcept;

    bool in_transaction() const { return in_transaction_; }
    Engine& engine() const { return *engine_; }

private:
    struct Write {
        std::string sql;
        std::vector<Value> params;
        ExecResult result;
    };
    Connection& connection();
    void begin();
    void abandon_transaction() noexcept;
    void replay_journal();
    /// Runs `step` again after a lock, in fresh transactions replaying the journal; rethrows the
    /// last error when the retries are spent.
    void retry_after_lock(const class Error& first, const std::function<void()>& step);

    std::shared_ptr<Engine> engine_;
    Engine::Lease lease_;
    bool in_transaction_ = false;
    std::vector<Write> journal_;
};

/// Runs the cheapest statement there is: throws as any statement would when the database cannot
/// be reached.
void probe(Session& session);

}  // namespace zorvel::db
