/*
 * Adds a sink to one component's logger for as long as the capture lives, so a test can read back
 * what was logged. The sink stores level and text under a mutex, and readers work on a copy taken
 * under that same mutex.
 */
#pragma once
//! Records what one component logs while the capture lives.

#include "platform/logging/logging.hpp"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorvel::testing {

struct LogLine {
    spdlog::level::level_enum level;
    std::string message;
};

class LogCapture {
public:
    explicit LogCapture(std::string_view component)
        : logger_(logging::get(component)), sink_(std::make_shared<Sink>()) {
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() {
        // Only this capture's sink is taken out; other sinks on the shared logger stay.
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    std::vector<LogLine> lines() const {
        std::lock_guard lock(sink_->lines_mutex);
        return sink_->lines;
    }
    std::vector<std::string> messages(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            if (l.level == level) out.push_back(l.message);
        }
        return out;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::mutex lines_mutex;
        std::vector<LogLine> lines;
        void sink_it_(const spdlog::details::log_msg& msg) override {
            std::lock_guard lock(lines_mutex);
            // The payload is a view that is valid only during this call, so the text is copied.
            lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}
    };
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace zorvel::testing
