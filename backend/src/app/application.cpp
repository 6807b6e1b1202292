#include "app/application.hpp"

#include "access/access_attach.hpp"
#include "access/access_gate.hpp"
#include "access/access_policy.hpp"
#include "access/access_store.hpp"

#include "admin/admin_attach.hpp"
#include "admin/admin_context.hpp"
#include "admin/mdns_publisher.hpp"
#include "admin/settings_values.hpp"
#include "admin/signed_update.hpp"
#include "core/db/init_db.hpp"
#include "core/db/loop_thread.hpp"
#include "core/service/assembly.hpp"
#include "core/service/health_attach.hpp"
#include "core/service/loop_hop.hpp"
#include "core/service/worker_pools.hpp"
#include "live/command_dispatch.hpp"
#include "live/playback_attach.hpp"
#include "live/playback_socket.hpp"
#include "live/playback_states.hpp"
#include "media/import_jobs.hpp"
#include "media/library_attach.hpp"
#include "media/radio/radio_importer.hpp"
#include "media/watched/watched_folders.hpp"
#include "platform/http/origin_policy.hpp"
#include "platform/http/server.hpp"
#include "platform/logging/logging.hpp"
#include "platform/process/broken_pipe.hpp"
#include "platform/process/process.hpp"
#include "radio/announcement_timer.hpp"
#include "radio/radio_attach.hpp"
#include "radio/radio_commands.hpp"
#include "radio/radio_manager.hpp"
#include "radio/radio_tracks.hpp"
#include "radio/random_source.hpp"
#include "scheduling/schedule_attach.hpp"
#include "scheduling/schedule_service.hpp"
#include "zorvel/version.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <cstdlib>

namespace zorvel::app {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.app"); }

}  // namespace

fs::path default_frontend_dir(const config::LoadContext& context) {
    return context.packaged ? context.root_dir / "frontend" / "out" : context.root_dir.parent_path() / "frontend" / "out";
}

Application::Application(ApplicationOptions options)
    : options_(std::move(options)), ready_(ready_promise_.get_future().share()) {
    // Before any socket exists: a reader that leaves in the middle of a file must cost its own
    // connection, never the classes on the screens.
    process::ignore_broken_pipes();
    // 1. Settings, database engine and session factory.
    context_ = options_.context ? *options_.context : config::current_context();
    settings_ = config::load_settings(context_);
    engine_ = db::Engine::create(settings_->database_url);
    // 2. The registry of WebSocket connections; the playback states are created with the
    //    playback route group (assemble_routes), bound to its broadcast.
    connections_ = std::make_unique<live::ConnectionManager>(loop_.get_executor(), options_.keep_alive);
    // 3. The log directory.
    fs::create_directories(settings_->technical_log_path().parent_path());
    // 4. The temporary directory beside the videos, on the same volume as the media.
    const auto temp = settings_->temp_dir();
    fs::create_directories(temp);
    if (options_.set_process_temp_dir) ::setenv("TMPDIR", temp.c_str(), 1);
    // 5. Logging: stderr and the rotating technical log.
    logging::configure_file(settings_->technical_log_path());
    import_jobs_ = std::make_unique<media::ImportJobRegistry>();
    pools_ = std::make_unique<core::WorkerPools>();
    // 6.-9. The application, its route groups, static areas and the front end.
    frontend_dir_ = options_.frontend_dir ? *options_.frontend_dir : default_frontend_dir(context_);
    sequence_ = boost::asio::make_strand(pools_->database.get_executor());
    assemble();
}

Application::~Application() {
    // Workers that still wait on the loop learn that it will not run again; then they are joined while
    // everything their work touches is still alive.
    loop_.stop();
    if (server_) server_->join();
    // The watcher's threads queue imports on the pools: they end first.
    if (watched_) watched_->stop_watcher();
    // The strand's state belongs to the pool's services: let go of it before the pool goes.
    sequence_ = {};
    pools_.reset();
}

namespace {

// The route groups in the order they are attached: an earlier group wins when two routes match the
// same path and method.
std::vector<std::string> route_order() {
    return {
        "videos",               // /api/videos
        "playback",             // /api/playback, /ws/playback
        "playlists",            // /api/playlists
        "schedule",             // /api/schedule
        "backgrounds",          // /api/backgrounds
        "audio",                // /api/audio
        "audio playlists",      // /api/audio-playlists
        "radio",                // /api/radio
        "radio playlists",      // /api/radio/playlists
        "radio announcements",  // /api/radio
        "settings",             // /api/settings
        "logs",                 // /api/logs
        "import jobs",          // /api/import-jobs
        "updates",              // /api/updates
        "access",               // /api/access
        "health",               // /api/health, /api/time, media streams
    };
}

// Each step may rely on those before it: the schema before anything reads, the library reconciled
// before the watcher imports into it, the schedules armed before the radio's default music is
// chosen, the states' loops once everything they may play is there.
std::vector<std::string> start_order() {
    return {"init_db",
            "load_access",
            "reconcile_orphaned_media",
            "remove_backup_leftovers",
            "start_watcher",
            "start_scheduler",
            "start_mdns_responder",
            "autostart_default_radio_playlist",
            "cinema_position_loops",
            "radio_position_loop",
            "start_radio_announcement_scheduler"};
}

// Nothing new is started first (timers, then watched folders), then the live states fall silent,
// then the connections close, and the running work goes last.
std::vector<std::string> stop_order() {
    return {"stop_scheduler",
            "clear_scheduled_class_marks",
            "stop_watcher",
            "cinema_position_loops",
            "radio_position_loop",
            "stop_radio_announcement_scheduler",
            "stop_mdns_responder",
            "websocket_keep_alive",
            "cancel_imports"};
}

}  // namespace

void Application::assemble() {
    core::Assembly assembly(route_order(), start_order(), stop_order());
    const auto loop = loop_.get_executor();
    auto& settings = *settings_;

    // Access control first: the gate guards every route and command attached below.
    access_ = std::make_shared<access::AccessContext>(access::AccessContext{
        .access_engine = db::Engine::create(
            "sqlite:///" + access::access_database_file(settings.sqlite_path().value_or("data/database.db")).string(),
            db::EngineOptions{.keep = 1, .overflow = 2}),
        .library_engine = engine_,
        .registry = std::make_shared<access::AccessRegistry>(options_.trust_machine),
        .now =
            [clock = options_.access_clock] {
                return clock ? clock->now()
                             : std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
            },
        .hash_cost = options_.fast_password_hashes ? access::HashCost::fast : access::HashCost::standard,
    });
    access_gate_ = std::make_shared<access::AccessGate>(access_, pools_->database.get_executor());

    // The service's own steps: the schema first; at the stop, the queued imports are dropped (their
    // spooled files are cleared at the next start) and running conversions killed, their output
    // removed by the import that ran them: a stop never waits for a conversion, and nothing started
    // by the service outlives it.
    assembly.on_start("init_db", core::StepThread::workers, [this] { db::init_db(*settings_, *engine_); });
    assembly.on_stop("cancel_imports", core::StepThread::workers, [this] {
        pools_->ffmpeg_executor.stop();
        pools_->io_executor.stop();
        if (const auto ended = process::cancel_running())
            log()->warn("Arrêt : {} programme(s) en cours interrompu(s)", ended);
    });

    // The live states and what drives them.
    auto broadcast = [this](const nlohmann::ordered_json& message) { connections_->broadcast(message); };
    scheduled_classes_ = std::make_shared<scheduling::ScheduledClassWatch>(scheduling::ScheduledClassWatchOptions{
        .engine = engine_, .workers = pools_->database.get_executor(), .clock = options_.schedule_clock});
    playback_states_ = std::make_unique<live::PlaybackStates>(
        loop, broadcast,
        live::PlaybackSettings{[&settings] { return settings.volume_default.load(); },
                               [&settings] { return settings.wait_time_between_courses.load(); },
                               [&settings] { return settings.audio_chain_timer_seconds.load(); }},
        options_.playback_timing);
    // The cinema states' changes also keep the mark of a class a schedule launched in step.
    for (live::PlaybackManager& manager : playback_states_->all()) {
        manager.on_change([this](core::Channel channel, const live::CinemaState& state) {
            scheduled_classes_->observe(channel, state);
        });
    }
    radio_ = std::make_unique<radio::RadioPlaybackManager>(
        loop, broadcast,
        radio::RadioSettings{.volume_default = [&settings] { return settings.radio_volume_default.load(); },
                             .crossfade_seconds = [&settings] { return settings.radio_crossfade_seconds.load(); }},
        options_.radio_timing);
    announcement_timer_ = std::make_unique<radio::AnnouncementTimer>(
        *radio_, radio::AnnouncementTimerOptions{.loop = loop,
                                                 .workers = pools_->database.get_executor(),
                                                 .engine = engine_,
                                                 .random = {},
                                                 .check_interval = options_.radio_timing.announcement_check_period,
                                                 .clock = options_.schedule_clock});
    auto& states = *playback_states_;
    auto& radio_state = *radio_;
    dispatch_ = std::make_unique<live::CommandDispatch>(*connections_, states);
    dispatch_->set_radio_branch(
        [&radio_state, random = radio::synchronized_random_source(radio::entropy_random_source())](
            const std::string& command, const nlohmann::ordered_json& params, const core::ClientTs& client_ts,
            const core::WorkerSession& db, bool is_kiosk, bool is_primary_kiosk) {
            return radio::handle_radio_command(radio_state, db, command, params, client_ts, is_kiosk,
                                               is_primary_kiosk, random);
        });
    playback_socket_ = std::make_shared<live::PlaybackSocket>(
        *connections_, states, *dispatch_, engine_, loop, pools_->database.get_executor(),
        [&radio_state] { return radio_state.snapshot(); });
    playback_socket_->set_command_gate([gate = access_gate_](const http::WsConnection& connection,
                                                             std::string_view command) {
        return gate->check_command(connection, command);
    });
    live::attach_playback(assembly, {*connections_, states, playback_socket_, engine_, loop});
    radio::attach_radio(assembly, radio_state, *announcement_timer_);

    // The schedules launch on the cinema states and the radio, both owned by the loop.
    scheduling::ScheduleServiceOptions schedule_options;
    schedule_options.engine = engine_;
    schedule_options.executor = loop;
    schedule_options.clock = options_.schedule_clock;
    schedule_options.workers = pools_->database.get_executor();
    schedule_options.launch.cinema = [&states](core::Channel channel) -> live::PlaybackManager& {
        return states.get(channel);
    };
    schedule_options.launch.loop = loop;
    // The schedule's jobs run on the workers: each call reaches the radio on the loop, which owns it.
    schedule_options.launch.radio = {
        [&radio_state, loop] {
            return core::call_on_loop(loop, [&] { return radio_state.state().state == radio::RadioStateName::idle; });
        },
        [&radio_state, loop](std::optional<std::int64_t> id, const std::string& name,
                             const std::vector<store::RadioTrackInfo>& tracks, std::optional<bool> shuffle,
                             const std::string& repeat) {
            const auto entries = radio::radio_track_entries(tracks);
            core::call_on_loop(loop, [&] {
                radio_state.load_playlist(id, name, entries, shuffle, {}, radio::REPEAT_MODE_NAMES.find(repeat));
            });
        },
        [&radio_state, loop] { core::call_on_loop(loop, [&] { radio_state.stop(); }); }};
    schedule_options.radio_autostart_on_boot = [&settings] { return settings.radio_autostart_on_boot; };
    schedule_options.classes = scheduled_classes_;
    schedules_ = std::make_shared<scheduling::ScheduleService>(std::move(schedule_options));
    scheduling::attach_schedules(assembly, engine_, schedules_);

    // The library. Work asked for by a person goes before the backlog of the watched folders (see
    // ImportPool).
    const auto person_ffmpeg = [this](std::function<void()> work) {
        pools_->ffmpeg_executor.post(core::ImportOrigin::person, std::move(work));
    };
    const auto person_io = [this](std::function<void()> work) {
        pools_->io_executor.post(core::ImportOrigin::person, std::move(work));
    };
    watched_ = std::make_unique<media::WatchedFolders>(media::WatchedFoldersDeps{
        .settings = settings,
        .engine = engine_,
        .jobs = *import_jobs_,
        .run_on_ffmpeg =
            [this](std::function<void()> work) {
                pools_->ffmpeg_executor.post(core::ImportOrigin::folder, std::move(work));
            },
        .run_on_io =
            [this](std::function<void()> work) {
                pools_->io_executor.post(core::ImportOrigin::folder, std::move(work));
            },
        .import_radio_file =
            [](const media::ImportContext& ctx, const std::filesystem::path& file, const std::string& job) {
                return std::optional(media::import_radio_track_from_watched_file(ctx, file, job).id);
            },
        .timing = options_.watch_timing,
    });
    media::attach_library(
        assembly,
        media::LibraryParts{
            .videos = {settings, engine_, *import_jobs_, person_ffmpeg},
            .audio = {settings, engine_, *import_jobs_, person_io},
            .radio = {settings, engine_, *import_jobs_, person_io, [&radio_state] { return radio_state.snapshot(); },
                      [&radio_state, loop](std::int64_t id, const std::string& description) {
                          core::call_on_loop(loop, [&] {
                              radio_state.play_announcement({.id = id, .description = description},
                                                            radio::AnnouncementMode::duck);
                          });
                      },
                      [this] { boost::asio::post(loop_, [this] { announcement_timer_->rules_changed(); }); },
                      pools_->image_requests.get_executor()},
            .watched = *watched_,
        });

    assemble_admin(assembly);
    core::attach_health(assembly, settings, engine_, [this] { return unwatched_folders(); });

    access::attach_access(assembly, access_);
    auto router = std::make_shared<http::Router>();
    for (auto& group : assembly.take_route_groups()) router->add_group(std::move(group));
    access::check_route_table(*router);
    lifecycle_.set_steps(assembly.take_start_steps(), assembly.take_stop_steps());

    fs::create_directories(settings_->thumbnails_dir);
    fs::create_directories(settings_->branding_dir);
    router->add_static({"/api/thumbnails", settings_->thumbnails_dir, false});
    router->add_static({"/api/branding", settings_->branding_dir, false});
    std::error_code ec;
    if (fs::is_directory(frontend_dir_, ec)) {
        log()->info("Montage du frontend statique depuis {}", frontend_dir_.string());
        router->add_static({"/", frontend_dir_, true});
    } else {
        log()->warn("Répertoire du frontend introuvable ({}) : le frontend ne sera pas servi", frontend_dir_.string());
    }

    http::ServerOptions server_options;
    server_options.address = options_.address;
    server_options.port = options_.port;
    server_options.temp_dir = settings_->temp_dir();
    server_options.allowed_hosts = http::split_name_list(settings_->allowed_hosts);
    server_options.allowed_origins = http::split_name_list(settings_->allowed_origins);
    server_options.gate = [gate = access_gate_](const http::Request& request, const http::Route& route) {
        return gate->check_route(request, route);
    };
    server_ = std::make_unique<http::Server>(loop_, std::move(router), server_options);
}

void Application::assemble_admin(core::Assembly& assembly) {
    admin::HostEnvironment host;
    host.os = context_.os;
    host.program_dir = context_.root_dir;
    admin::read_update_trust(context_, host);
    host.exit_process = [](int status) { std::_Exit(status); };
    if (options_.adjust_host) options_.adjust_host(host);
    // Named first: as two arguments of one call, the profile could be read from a moved-from host
    // (g++ builds the by-value argument first), which made every machine a Linux desktop.
    const auto profile = admin::get_deployment_profile(host);
    std::shared_ptr<admin::ProfileHandler> handler = admin::make_profile_handler(profile, std::move(host));
    admin_ = std::make_shared<admin::AdminContext>(admin::AdminContext{
        .settings = *settings_,
        .load_context = context_,
        .engine = engine_,
        .handler = std::move(handler),
        .post_to_loop = [this](admin::Task task) { boost::asio::post(loop_, std::move(task)); },
        .run_later =
            [this](std::chrono::milliseconds delay, admin::Task task) {
                boost::asio::post(loop_, [this, delay, task = std::move(task)]() mutable {
                    auto timer = std::make_shared<boost::asio::steady_timer>(loop_, delay);
                    timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& ec) {
                        if (!ec) task();
                    });
                });
            },
        .run_blocking =
            [this](admin::Task task) { pools_->io_executor.post(core::ImportOrigin::person, std::move(task)); },
        .broadcast = [this](const nlohmann::ordered_json& message) { connections_->broadcast(message); },
        .broadcast_force_reload = [this] { connections_->broadcast_force_reload(); },
        .stop_channel =
            [this](core::Channel channel) {
                auto& manager = playback_states_->get(channel);
                auto ended = live::loaded_title(manager.state());
                manager.stop();
                return ended;
            },
        .init_db = [this] { db::init_db(*settings_, *engine_); },
        .local_name_published = [this] { return mdns_ && mdns_->published(); },
        .unwatched_folders = [this] { return unwatched_folders(); },
        .image_lane = pools_->image_requests.get_executor(),
    });
    mdns_ = std::make_unique<admin::MdnsPublisher>(admin::MdnsPublisher::Options{
        .host_label = admin::MDNS_HOSTNAME,
        .port = settings_->port,
        .profile = admin_->deployment_profile(),
        .system = admin::system_name(admin_->handler->host()),
    });
    admin::attach_administration(assembly, admin_, options_.release_query, *mdns_);
}

std::vector<std::string> Application::unwatched_folders() const {
    std::vector<std::string> folders;
    for (const auto& folder : watched_->unwatched()) folders.push_back(folder.dir.string());
    return folders;
}

std::uint16_t Application::listen() { return server_->listen(); }

int Application::run() {
    // The sequences run off the loop, one at a time: a stop asked for during the start waits for it.
    boost::asio::post(sequence_, [this] {
        try {
            lifecycle_.run_start();
            const bool serving = core::call_on_loop(loop_.get_executor(), [this] {
                if (stopping_) return false;
                server_->start();
                return true;
            });
            if (serving) {
                started_ = true;
                log()->info("Zorvel {} à l'écoute sur {}", ZORVEL_VERSION, options_.address);
            }
            ready_promise_.set_value(serving);
        } catch (const std::exception&) {
            ready_promise_.set_value(false);
            boost::asio::post(loop_, [this] {
                server_->stop();
                loop_.stop();
            });
        }
    });
    std::optional<boost::asio::signal_set> signals;
    if (options_.handle_signals) {
        signals.emplace(loop_, SIGINT, SIGTERM);
        signals->async_wait([this](const boost::system::error_code& ec, int) {
            if (!ec) stop();
        });
    }
    {
        const db::EventLoopThread loop_thread;
        // Until the stop, the loop runs even with nothing to do: the sequences run on a worker and
        // hand it their steps, and a loop that ran out of work before the server starts would be
        // gone when they arrive.
        auto keep_running = boost::asio::make_work_guard(loop_);
        loop_.run();
        keep_running.reset();
        // Let the connections closed by the stop finish their coroutines, so that nothing is left
        // half-done when the loop is destroyed.
        loop_.restart();
        loop_.run_for(std::chrono::seconds(2));
    }
    return started_ ? 0 : 1;
}

void Application::stop() {
    boost::asio::post(loop_, [this] {
        if (stopping_) return;
        stopping_ = true;
        server_->stop();
        boost::asio::post(sequence_, [this] {
            lifecycle_.run_stop();
            // Whatever still waits on the loop (timers of states that were never started) must not
            // keep the process alive.
            boost::asio::post(loop_, [this] { loop_.stop(); });
        });
    });
}

}  // namespace zorvel::app
