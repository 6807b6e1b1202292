#pragma once
//! One backup operation at a time: an export (until its archive is sent) or a restore.
//!
//! An export copies the whole database, compresses it and sends it; a restore checks and swaps
//! it. Two exports at once double the disk and CPU work for the same archive, and two restores
//! would swap the database under each other. A second caller waits a moment (the previous answer
//! may be at its last bytes) and is then refused rather than holding a worker for minutes.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zorvel::admin {

class BackupLane {
public:
    explicit BackupLane(std::chrono::milliseconds patience = std::chrono::seconds(2)) : patience_(patience) {}

    /// A token held for the whole operation; its last copy frees the lane. Throws HttpError 409
    /// when the lane stays busy for the patience.
    std::shared_ptr<void> enter();

private:
    void leave();

    std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable freed_;
    bool busy_ = false;
};

}  // namespace zorvel::admin
