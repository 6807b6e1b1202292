#pragma once
//! What the administration routes reach outside their own area: the settings, the database, the
//! profile handler, and the event loop through a few hooks (broadcasts, channel stops, delays).

#include "admin/backup_lane.hpp"
#include "admin/profile_handler.hpp"
#include "core/config/settings.hpp"
#include "core/playback/channel.hpp"
#include "core/db/engine.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::admin {

using Task = std::function<void()>;

struct AdminContext {
    config::Settings& settings;
    config::LoadContext load_context;  // where the configuration files are
    std::shared_ptr<db::Engine> engine;
    std::shared_ptr<ProfileHandler> handler;  // created once for the life of the process

    // The event loop. The routes run on the worker pool and reach the loop only through these.
    std::function<void(Task)> post_to_loop;
    std::function<void(std::chrono::milliseconds, Task)> run_later;  // on the loop, after the delay
    std::function<void(Task)> run_blocking;                          // off the loop (commands that wait)
    std::function<void(const nlohmann::ordered_json&)> broadcast;    // call on the loop
    std::function<void()> broadcast_force_reload;                    // call on the loop
    /// Stops a cinema channel and answers what the stop ended (the loaded_title of its state just
    /// before); call on the loop.
    std::function<std::optional<std::optional<std::string>>(core::Channel channel)> stop_channel;
    /// Brings the database file to the current schema (directories, tables, migrations).
    std::function<void()> init_db;
    /// Whether "<name>.local" is published on the network now.
    std::function<bool()> local_name_published = [] { return false; };
    /// The watched folders that could not be watched (missing, unreadable).
    std::function<std::vector<std::string>()> unwatched_folders = [] { return std::vector<std::string>{}; };
    /// Exports and restores, one at a time.
    std::shared_ptr<BackupLane> backup_lane = std::make_shared<BackupLane>();
    /// Where the routes that process an image run: a lane where they wait for the one image tool that
    /// runs at a time, holding no HTTP worker. None: the worker pool.
    std::optional<boost::asio::any_io_executor> image_lane = {};

    /// The profile as the marker files say now (the handler keeps the one of the start).
    std::string deployment_profile() const { return get_deployment_profile(handler->host()); }

    /// Runs `fn` on the loop and waits for its result; never call it from the loop.
    template <typename F>
    auto on_loop(F fn) const -> decltype(fn()) {
        using Result = decltype(fn());
        auto done = std::make_shared<std::promise<Result>>();
        auto result = done->get_future();
        post_to_loop([done, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    fn();
                    done->set_value();
                } else {
                    done->set_value(fn());
                }
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
        return result.get();
    }

    /// Broadcasts from a worker thread: the message goes out on the loop, in posting order.
    void broadcast_later(nlohmann::ordered_json message) const {
        post_to_loop([send = broadcast, message = std::move(message)] { send(message); });
    }
};

}  // namespace zorvel::admin
