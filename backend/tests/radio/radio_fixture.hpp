#pragma once
//! Test fixture: a radio state on a real event loop driven by the test thread, recording every broadcast.

#include "radio/radio_manager.hpp"
#include "support/run_io.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zorvel::radio::testing {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

inline RadioTiming fast_timing() {
    return {.position_period = 5ms, .position_freshness = 300ms, .position_clock = {}};
}

/// A radio track entry with the given id, lasting 200 + id seconds unless told.
inline RadioTrackEntry track(std::int64_t id, std::optional<double> duration = std::nullopt) {
    return {.id = id,
            .title = "Titre " + std::to_string(id),
            .artist = "Artiste",
            .album = std::nullopt,
            .duration_seconds = duration.value_or(200.0 + static_cast<double>(id)),
            .cover_url = std::nullopt};
}

/// Entries with ids 1 .. count.
inline std::vector<RadioTrackEntry> tracks(int count) {
    std::vector<RadioTrackEntry> list;
    for (int i = 1; i <= count; ++i) list.push_back(track(i));
    return list;
}

/// The ids of the entries of an order, in order.
inline std::vector<std::int64_t> ids_of(const ordered_json& order) {
    std::vector<std::int64_t> ids;
    for (const auto& entry : order) ids.push_back(entry.at("id").get<std::int64_t>());
    return ids;
}

/// The repeat mode of this name, as the commands read it; nothing for an unknown name.
inline std::optional<RepeatMode> repeat_mode(std::string_view name) { return REPEAT_MODE_NAMES.find(name); }

class RadioFixture : public ::testing::Test {
protected:
    boost::asio::io_context io;
    std::vector<ordered_json> sent;
    /// The draws of the manager below; a test may replace it, e.g. by always_first for exact permutations.
    RandomSource random = seeded_random_source(7);
    /// The clock that ages position reports: tests move it instead of waiting.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    RadioPlaybackManager radio{io.get_executor(), recorder(), settings(), timing(),
                               [this](std::size_t bound) { return random(bound); }};

    RadioTiming timing() {
        auto t = fast_timing();
        t.position_clock = [this] { return now; };
        return t;
    }

    /// Always draws 0: a permutation then moves the first element of the shuffled part to its end.
    static std::size_t always_first(std::size_t) { return 0; }

    static RadioSettings settings() {
        return {.volume_default = [] { return 70; }, .crossfade_seconds = [] { return 6; }};
    }

    Broadcast recorder() {
        return [this](const ordered_json& message) { sent.push_back(message); };
    }

    /// Runs the loop until `done` holds; false when `limit` passed first.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        return zorvel::test::run_io_until(io, done, limit);
    }

    std::size_t count(const std::string& cause) const {
        std::size_t n = 0;
        for (const auto& m : sent) n += m.value("cause", "") == cause;
        return n;
    }

    ordered_json state() const { return radio.snapshot(); }
    const ordered_json& last() const { return sent.back(); }
    std::string last_cause() const { return sent.empty() ? "" : sent.back().value("cause", ""); }
    std::vector<std::int64_t> order_ids() const { return ids_of(radio.snapshot()["order"]); }
    std::optional<std::int64_t> current_id() const {
        const auto current = radio.snapshot()["current_track"];
        if (current.is_null()) return std::nullopt;
        return current["id"].get<std::int64_t>();
    }

    /// Loads `count` tracks without shuffling and with the given repeat mode, then forgets the broadcast.
    void load(int count, RepeatMode repeat = RepeatMode::off) {
        radio.load_playlist(9, "Matin", tracks(count), false, std::nullopt, repeat);
        sent.clear();
    }
};

}  // namespace zorvel::radio::testing
