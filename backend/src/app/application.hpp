#pragma once
//! ZorvelBackend assembled: settings, database, live states, routes, server and the start and
//! stop sequences. The only code that knows every subsystem.

#include "admin/deployment_profile.hpp"
#include "admin/release_query.hpp"
#include "app/lifecycle.hpp"
#include "core/config/load_settings.hpp"
#include "core/db/engine.hpp"
#include "live/connection_manager.hpp"
#include "live/playback_config.hpp"
#include "media/watched/watch_timing.hpp"
#include "radio/radio_config.hpp"

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace zorvel::http {
class Server;
}
namespace zorvel::core {
class Assembly;
struct WorkerPools;
}
namespace zorvel::live {
class CommandDispatch;
class PlaybackSocket;
class PlaybackStates;
}
namespace zorvel::radio {
class RadioPlaybackManager;
class AnnouncementTimer;
}
namespace zorvel::media {
class ImportJobRegistry;
class WatchedFolders;
}
namespace zorvel::admin {
struct AdminContext;
class MdnsPublisher;
}

namespace zorvel::scheduler {
class Clock;
}
namespace zorvel::scheduling {
class ScheduleService;
class ScheduledClassWatch;
}

namespace zorvel::access {
struct AccessContext;
class AccessGate;
}

namespace zorvel::app {

struct ApplicationOptions {
    std::string address = "0.0.0.0";
    std::uint16_t port = 8000;  // fixed for the service; tests pass 0 for a port of the system's choice
    std::optional<config::LoadContext> context;         // default: this process
    std::optional<std::filesystem::path> frontend_dir;  // default: by run mode, from ROOT_DIR
    bool handle_signals = true;                          // SIGTERM and SIGINT run the stop sequence
    bool set_process_temp_dir = true;                    // TMPDIR for the whole process
    /// The schedule timer's clock; the system clock when null (tests drive one by hand).
    std::shared_ptr<const scheduler::Clock> schedule_clock;
    live::PlaybackTiming playback_timing;                // tests shorten the playback timers
    live::KeepAliveTiming keep_alive;                    // and the WebSocket pings
    radio::RadioTiming radio_timing;                     // and the radio's position loop
    media::WatchTiming watch_timing;                     // and the waits of the watched folders
    /// Adjusts what the deployment profile sees of the host (marker files, programs, exit).
    std::function<void(admin::HostEnvironment&)> adjust_host;
    /// Where the update check asks for the latest release (tests answer it locally).
    admin::ReleaseQuery release_query;
    /// A caller on the machine itself is trusted: a screen without a cookie, and the one who lifts
    /// lock-outs. Tests that stand for a device on the network from this machine turn it off.
    bool trust_machine = true;
    /// The clock of sessions, codes and hold-backs; the system clock when null (tests drive one).
    std::shared_ptr<const scheduler::Clock> access_clock;
    /// Tests that hash many passwords take the fast cost.
    bool fast_password_hashes = false;
};

class Application {
public:
    explicit Application(ApplicationOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Binds the listener; returns the port.
    std::uint16_t listen();
    /// Runs the start sequence, serves until stop(), runs the stop sequence. Returns the exit
    /// status: 0 after a normal stop, 1 when the start sequence failed.
    int run();
    /// Asks the service to stop; safe from any thread.
    void stop();
    /// Ready once the start sequence has run and the server accepts connections (or failed).
    std::shared_future<bool> ready() const { return ready_; }
    /// Where the configuration and data of this run are.
    const config::LoadContext& load_context() const { return context_; }

    config::Settings& settings() { return *settings_; }
    const std::shared_ptr<db::Engine>& engine() const { return engine_; }
    boost::asio::io_context& loop() { return loop_; }
    scheduling::ScheduleService& schedule_service() { return *schedules_; }
    const std::filesystem::path& frontend_dir() const { return frontend_dir_; }
    live::ConnectionManager& connections() { return *connections_; }
    live::PlaybackStates& playback_states() { return *playback_states_; }
    radio::RadioPlaybackManager& radio() { return *radio_; }
    radio::AnnouncementTimer& announcement_timer() { return *announcement_timer_; }
    core::WorkerPools& pools() { return *pools_; }

private:
    /// Creates the shared objects and lets each subsystem attach its routes and steps to them.
    void assemble();
    void assemble_admin(core::Assembly& assembly);
    /// The watched folders that could not be watched, for the health answer and the settings.
    std::vector<std::string> unwatched_folders() const;

    ApplicationOptions options_;
    std::unique_ptr<config::Settings> settings_;
    config::LoadContext context_;
    std::shared_ptr<db::Engine> engine_;
    boost::asio::io_context loop_{1};
    std::unique_ptr<media::ImportJobRegistry> import_jobs_;  // outlives the pools that update it
    std::unique_ptr<core::WorkerPools> pools_;
    std::unique_ptr<live::ConnectionManager> connections_;
    std::shared_ptr<scheduling::ScheduledClassWatch> scheduled_classes_;  // follows the cinema states' messages
    // The live states hold timers of the loop: declared after it, they go before it does.
    std::unique_ptr<live::PlaybackStates> playback_states_;
    std::unique_ptr<radio::RadioPlaybackManager> radio_;
    std::unique_ptr<radio::AnnouncementTimer> announcement_timer_;
    std::unique_ptr<live::CommandDispatch> dispatch_;
    std::shared_ptr<live::PlaybackSocket> playback_socket_;
    std::filesystem::path frontend_dir_;
    Lifecycle lifecycle_{loop_.get_executor()};
    /// Where the start and stop sequences run, one after the other, off the loop.
    boost::asio::any_io_executor sequence_;
    std::shared_ptr<scheduling::ScheduleService> schedules_;
    std::shared_ptr<admin::AdminContext> admin_;
    std::unique_ptr<admin::MdnsPublisher> mdns_;
    std::unique_ptr<media::WatchedFolders> watched_;
    std::shared_ptr<access::AccessContext> access_;
    std::shared_ptr<access::AccessGate> access_gate_;
    std::unique_ptr<http::Server> server_;
    std::promise<bool> ready_promise_;
    std::shared_future<bool> ready_;
    bool stopping_ = false;  // on the loop
    std::atomic<bool> started_ = false;
};

/// The front-end directory: ROOT_DIR/frontend/out for a packaged build, the parent of ROOT_DIR
/// joined with frontend/out for a tree installation.
std::filesystem::path default_frontend_dir(const config::LoadContext& context);

}  // namespace zorvel::app
