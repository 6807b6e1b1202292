/*
 * A flag guarded by a mutex admits one holder, and the token's deleter clears it.
 */
#include "admin/backup_lane.hpp"

#include "admin/admin_messages.hpp"
#include "platform/http/http_types.hpp"

namespace zorvel::admin {

std::shared_ptr<void> BackupLane::enter() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, patience_, [this] { return !busy_; }))
        throw http::HttpError(409, std::string(messages::BACKUP_BUSY));
    busy_ = true;
    // The pointer is null, yet its deleter runs with the last copy; test nothing on its value.
    return std::shared_ptr<void>(nullptr, [this](void*) { leave(); });
}

void BackupLane::leave() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    freed_.notify_one();
}

}  // namespace zorvel::admin
