#pragma once
//! Test fixture: a real event loop driven by the test thread, and a broadcast that records every message.

#include "live/playback_manager.hpp"
#include "support/run_io.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zorvel::live::testing {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

/// Timings short enough for tests: a countdown "second" is one millisecond.
inline PlaybackTiming fast_timing() {
    return {.countdown_step = 1ms, .position_period = 5ms, .position_freshness = 300ms, .position_clock = {}};
}

inline VideoRecord video(std::int64_t id, std::optional<double> duration = 600.0) {
    return {.id = id, .title = "Vidéo " + std::to_string(id), .duration_seconds = duration, .program = "Cardio",
            .thumbnail_path = "/data/thumbnails/v" + std::to_string(id) + ".jpg"};
}

inline std::vector<VideoRecord> videos(int count) {
    std::vector<VideoRecord> list;
    for (int i = 1; i <= count; ++i) list.push_back(video(i));
    return list;
}

inline AudioCourseRecord course(int tracks, std::optional<std::int64_t> background_id = std::nullopt) {
    AudioCourseRecord c{.id = 5, .title = "Cours 5", .program = "Zen", .background_id = background_id,
                        .background_title = background_id ? std::optional<std::string>("Plage") : std::nullopt,
                        .background_is_image = true, .tracks = {}};
    for (int i = 0; i < tracks; ++i) {
        c.tracks.push_back({.id = 100 + i, .number = i + 1, .title = "Piste " + std::to_string(i + 1),
                            .duration_seconds = 180.0});
    }
    return c;
}

/// The chain mode of this name, as the dispatch reads it from a command; nothing for an unknown name.
inline std::optional<AudioChainMode> chain_mode(std::string_view name) { return AUDIO_CHAIN_MODE_NAMES.find(name); }

class PlaybackFixture : public ::testing::Test {
protected:
    boost::asio::io_context io;
    std::vector<ordered_json> sent;
    int wait_time = 10;
    int chain_timer = 20;
    std::function<void(const ordered_json&)> on_message;  // lets a test react inside a broadcast
    /// The clock that ages position reports: tests move it instead of waiting.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    PlaybackManager manager{core::Channel::cable, io.get_executor(), recorder(), settings(), timing()};

    PlaybackTiming timing() {
        auto t = fast_timing();
        t.position_clock = [this] { return now; };
        return t;
    }

    PlaybackSettings settings() {
        return {.volume_default = [] { return 80; },
                .wait_time_between_courses = [this] { return wait_time; },
                .audio_chain_timer_seconds = [this] { return chain_timer; }};
    }

    Broadcast recorder() {
        return [this](const ordered_json& message) {
            sent.push_back(message);
            if (on_message) on_message(message);
        };
    }

    /// Runs the loop until `done` holds; false when `limit` passed first.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        return zorvel::test::run_io_until(io, done, limit);
    }

    /// Runs every handler that is ready or whose timer will expire, until the loop runs out of work.
    void drain(std::chrono::milliseconds limit = 2000ms) {
        io.restart();
        io.run_for(limit);
    }

    std::vector<std::string> causes() const {
        std::vector<std::string> list;
        for (const auto& m : sent) list.push_back(m.value("cause", ""));
        return list;
    }

    std::size_t count(const std::string& cause) const {
        std::size_t n = 0;
        for (const auto& m : sent) n += m.value("cause", "") == cause;
        return n;
    }

    const ordered_json& last() const { return sent.back(); }
    const ordered_json& last_data() const { return sent.back().at("data"); }
};

}  // namespace zorvel::live::testing
