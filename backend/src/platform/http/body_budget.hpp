#pragma once
//! One bound on the bytes of request bodies held in memory, all connections together: each body
//! may be large, and many slow ones at once must not add up past it. Used on the loop only.

#include <cstdint>

namespace zorvel::http {

class BodyBudget {
public:
    explicit BodyBudget(std::uint64_t limit) : limit_(limit) {}
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    std::uint64_t in_flight() const { return in_flight_; }

    /// One request's body: its bytes count against the bound until the share is destroyed, once
    /// the request is answered.
    class Share {
    public:
        explicit Share(BodyBudget& budget) : budget_(budget) {}
        ~Share() { budget_.in_flight_ -= reserved_; }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        /// Counts the body as `size` bytes, never fewer than before: a declared length counts at
        /// once, a chunked body as it grows. False when all bodies together are now past the bound;
        /// what was counted stays counted until the share ends.
        bool grow_to(std::uint64_t size);

    private:
        BodyBudget& budget_;
        std::uint64_t reserved_ = 0;
    };

private:
    std::uint64_t limit_;
    std::uint64_t in_flight_ = 0;
};

}  // namespace zorvel::http
