/*
 * Counts body bytes against the shared limit by adding only a share's growth: 100 then 150 adds
 * 50.
 */
#include "platform/http/body_budget.hpp"

namespace zorvel::http {

bool BodyBudget::Share::grow_to(std::uint64_t size) {
    if (size > reserved_) {
        budget_.in_flight_ += size - reserved_;
        reserved_ = size;
    }
    return budget_.in_flight_ <= budget_.limit_;
}

}  // namespace zorvel::http
