#include "app/application.hpp"

#include "admin/admin_context.hpp"
#include "admin/backup_routes.hpp"
#include "admin/log_routes.hpp"
#include "admin/mdns_publisher.hpp"
#include "admin/scratch_files.hpp"
#include "admin/settings_routes.hpp"
#include "admin/settings_values.hpp"
#include "admin/signed_update.hpp"
#include "admin/update_routes.hpp"
#include "core/db/init_db.hpp"
#include "core/service/health_routes.hpp"
#include "core/service/kiosk_process.hpp"
#include "core/service/loop_hop.hpp"
#include "core/service/worker_pools.hpp"
#include "core/streaming/stream_routes.hpp"
#include "live/command_dispatch.hpp"
#include "live/interrupted_playback.hpp"
#include "live/playback_routes.hpp"
#include "live/playback_socket.hpp"
#include "live/playback_states.hpp"
#include "media/audio/audio_routes.hpp"
#include "media/import_jobs.hpp"
#include "media/library_routes.hpp"
#include "media/radio/radio_importer.hpp"
#include "media/radio/radio_routes.hpp"
#include "media/reconcile.hpp"
#include "media/watched/watched_folders.hpp"
#include "platform/http/server.hpp"
#include "platform/logging/logging.hpp"
#include "radio/announcement_timer.hpp"
#include "radio/radio_commands.hpp"
#include "radio/radio_manager.hpp"
#include "radio/radio_tracks.hpp"
#include "radio/random_source.hpp"
#include "platform/http/origin_policy.hpp"
#include "platform/process/broken_pipe.hpp"
#include "platform/process/process.hpp"
#include "scheduling/schedule_routes.hpp"
#include "scheduling/schedule_service.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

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
    assemble_routes();
    register_sequences();
}

Application::~Application() {
    // Workers that still wait on the loop learn that it will not run again; then they are joined while
    // everything their work touches is still alive.
    loop_.stop();
    if (server_) server_->join();
    // The watcher's threads queue imports on the pools: they end first.
    if (watched_) watched_->stop_watcher();
    pools_.reset();
}

void Application::assemble_routes() {
    auto router = std::make_shared<http::Router>();
    // The groups in the order they are attached: an earlier group wins when two routes match
    // the same path and method. Each subsystem fills its own group below.
    http::RouteGroup videos("videos");                     // /api/videos
    http::RouteGroup playback("playback");                 // /api/playback, /ws/playback
    http::RouteGroup playlists("playlists");               // /api/playlists
    http::RouteGroup schedule("schedule");                 // /api/schedule
    http::RouteGroup backgrounds("backgrounds");           // /api/backgrounds
    http::RouteGroup audio("audio");                       // /api/audio
    http::RouteGroup audio_playlists("audio playlists");   // /api/audio-playlists
    http::RouteGroup radio("radio");                       // /api/radio
    http::RouteGroup radio_playlists("radio playlists");   // /api/radio/playlists
    http::RouteGroup radio_announcements("radio announcements");  // /api/radio
    http::RouteGroup settings_group("settings");           // /api/settings
    http::RouteGroup logs("logs");                         // /api/logs
    http::RouteGroup import_jobs("import jobs");           // /api/import-jobs
    http::RouteGroup updates("updates");                   // /api/updates
    http::RouteGroup health("health");                     // /api/health, /api/time, media streams

    auto broadcast = [this](const nlohmann::ordered_json& message) { connections_->broadcast(message); };
    auto& settings = *settings_;
    scheduled_classes_ = std::make_shared<scheduling::ScheduledClassWatch>(scheduling::ScheduledClassWatchOptions{
        .engine = engine_, .workers = pools_->database.get_executor(), .clock = options_.schedule_clock});
    playback_states_ = std::make_unique<live::PlaybackStates>(
        loop_.get_executor(), broadcast,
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
        loop_.get_executor(), broadcast,
        radio::RadioSettings{.volume_default = [&settings] { return settings.radio_volume_default.load(); },
                             .crossfade_seconds = [&settings] { return settings.radio_crossfade_seconds.load(); }},
        options_.radio_timing);
    announcement_timer_ = std::make_unique<radio::AnnouncementTimer>(
        *radio_, radio::AnnouncementTimerOptions{.loop = loop_.get_executor(),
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
        *connections_, states, *dispatch_, engine_, loop_.get_executor(), pools_->database.get_executor(),
        [&radio_state] { return radio_state.snapshot(); });
    live::add_playback_state_route(playback, states);
    playback.websocket("/ws/playback", playback_socket_);
    const auto cinema = [&states](core::Channel channel) -> live::PlaybackManager& { return states.get(channel); };
    live::add_interrupted_playback_routes(playback, engine_, loop_.get_executor(), cinema);
    scheduling::ScheduleServiceOptions schedule_options;
    schedule_options.engine = engine_;
    schedule_options.executor = loop_.get_executor();
    schedule_options.clock = options_.schedule_clock;
    schedule_options.workers = pools_->database.get_executor();
    schedule_options.launch.cinema = cinema;
    schedule_options.launch.loop = loop_.get_executor();
    // The schedule's jobs run on the workers: each call reaches the radio on the loop, which owns it.
    schedule_options.launch.radio = {
        [&radio_state, loop = loop_.get_executor()] {
            return core::call_on_loop(loop, [&] { return radio_state.state().state == radio::RadioStateName::idle; });
        },
        [&radio_state, loop = loop_.get_executor()](std::optional<std::int64_t> id, const std::string& name,
                                                    const std::vector<db::Row>& tracks, std::optional<bool> shuffle,
                                                    const std::string& repeat) {
            const auto entries = radio::radio_track_entries(tracks);
            core::call_on_loop(loop, [&] {
                radio_state.load_playlist(id, name, entries, shuffle, {}, radio::REPEAT_MODE_NAMES.find(repeat));
            });
        },
        [&radio_state, loop = loop_.get_executor()] { core::call_on_loop(loop, [&] { radio_state.stop(); }); }};
    schedule_options.radio_autostart_on_boot = [&settings] { return settings.radio_autostart_on_boot; };
    schedule_options.classes = scheduled_classes_;
    schedules_ = std::make_shared<scheduling::ScheduleService>(std::move(schedule_options));
    scheduling::add_schedule_routes(schedule, engine_, schedules_);

    // Work asked for by a person goes before the backlog of the watched folders (see ImportPool).
    const auto person_ffmpeg = [this](std::function<void()> work) {
        pools_->ffmpeg_executor.post(core::ImportOrigin::person, std::move(work));
    };
    const auto person_io = [this](std::function<void()> work) {
        pools_->io_executor.post(core::ImportOrigin::person, std::move(work));
    };
    const media::LibraryRouteDeps library{*settings_, engine_, *import_jobs_, person_ffmpeg};
    media::add_video_routes(videos, library);
    media::add_playlist_routes(playlists, engine_);
    media::add_background_routes(backgrounds, library);
    media::add_audio_course_routes(audio, {*settings_, engine_, *import_jobs_, person_io});
    media::add_audio_playlist_routes(audio_playlists, engine_);
    const media::RadioRouteDeps radio_library{
        *settings_, engine_, *import_jobs_, person_io,
        [&radio_state] { return radio_state.snapshot(); },
        [&radio_state, loop = loop_.get_executor()](std::int64_t id, const std::string& description) {
            core::call_on_loop(loop, [&] {
                radio_state.play_announcement({.id = id, .description = description}, radio::AnnouncementMode::duck);
            });
        },
        [this] { boost::asio::post(loop_, [this] { announcement_timer_->rules_changed(); }); },
        pools_->image_requests.get_executor()};
    media::add_radio_library_routes(radio, radio_library);
    media::add_radio_playlist_routes(radio_playlists, engine_);
    media::add_radio_announcement_routes(radio_announcements, radio_library);
    media::add_import_job_routes(import_jobs, *import_jobs_);

    assemble_admin(settings_group, logs, updates);

    watched_ = std::make_unique<media::WatchedFolders>(media::WatchedFoldersDeps{
        .settings = *settings_,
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
                return std::optional(media::import_radio_track_from_watched_file(ctx, file, job).get_int("id"));
            },
        .timing = options_.watch_timing,
    });
    core::add_health_routes(health, engine_, [] { return core::list_process_names(); }, [this] {
        std::vector<std::string> folders;
        for (const auto& folder : watched_->unwatched()) folders.push_back(folder.dir.string());
        return folders;
    });
    core::add_stream_routes(health, *settings_, engine_);

    for (auto* group : {&videos, &playback, &playlists, &schedule, &backgrounds, &audio, &audio_playlists, &radio,
                        &radio_playlists, &radio_announcements, &settings_group, &logs, &import_jobs, &updates,
                        &health}) {
        router->add_group(std::move(*group));
    }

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
    server_ = std::make_unique<http::Server>(loop_, std::move(router), server_options);
}

void Application::assemble_admin(http::RouteGroup& settings_group, http::RouteGroup& logs,
                                 http::RouteGroup& updates) {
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
            [this](std::string_view channel) {
                auto& manager = playback_states_->get(core::cinema_channel_or_cable(channel));
                auto before = manager.snapshot();
                manager.stop();
                return before;
            },
        .init_db = [this] { db::init_db(*settings_, *engine_); },
        .image_lane = pools_->image_requests.get_executor(),
    });
    admin::add_settings_routes(settings_group, admin_);
    admin::add_backup_routes(settings_group, admin_);
    admin::add_log_routes(logs, *settings_, engine_);
    admin::add_update_routes(updates, admin_, options_.release_query);
    mdns_ = std::make_unique<admin::MdnsPublisher>(admin::MdnsPublisher::Options{
        .host_label = admin::MDNS_HOSTNAME,
        .port = settings_->port,
        .profile = admin_->deployment_profile(),
        .system = admin::system_name(admin_->handler->host()),
    });
}

void Application::register_sequences() {
    // Start, in this order: init_db, reconcile_orphaned_media, start_watcher, start_scheduler,
    // start_mdns_responder, autostart_default_radio_playlist, the cinema position loops, the
    // radio position loop, start_radio_announcement_scheduler.
    lifecycle_.on_start("init_db", [this] { db::init_db(*settings_, *engine_); });
    lifecycle_.on_start("reconcile_orphaned_media", [this] { media::reconcile_orphaned_media(*settings_, engine_); });
    lifecycle_.on_start("remove_backup_leftovers", [this] { admin::remove_backup_leftovers(*settings_, context_); });
    lifecycle_.on_start("start_watcher", [this] { watched_->start_watcher(); });
    lifecycle_.on_start("start_scheduler", [this] { schedules_->start_scheduler(); });
    lifecycle_.on_start("start_mdns_responder", [this] { mdns_->start(); });
    lifecycle_.on_start("autostart_default_radio_playlist", [this] { schedules_->autostart_default_radio_playlist(); });
    lifecycle_.on_start("cinema_position_loops", [this] {
        for (live::PlaybackManager& manager : playback_states_->all()) manager.start_position_loop();
    });
    lifecycle_.on_start("radio_position_loop", [this] { radio_->start_position_broadcast_loop(); });
    lifecycle_.on_start("start_radio_announcement_scheduler", [this] { announcement_timer_->start(); });

    // Stop, in this order: stop_scheduler, stop_watcher, the cinema position loops, the radio
    // position loop, stop_radio_announcement_scheduler, stop_mdns_responder.
    lifecycle_.on_stop("stop_scheduler", [this] { schedules_->stop_scheduler(); });
    lifecycle_.on_stop("stop_watcher", [this] { watched_->stop_watcher(); });
    lifecycle_.on_stop("cinema_position_loops", [this] {
        for (live::PlaybackManager& manager : playback_states_->all()) manager.stop_position_loop();
    });
    lifecycle_.on_stop("radio_position_loop", [this] { radio_->stop_position_broadcast_loop(); });
    lifecycle_.on_stop("stop_radio_announcement_scheduler", [this] { announcement_timer_->stop(); });
    lifecycle_.on_stop("stop_mdns_responder", [this] { mdns_->stop(); });
    lifecycle_.on_stop("websocket_keep_alive", [this] { connections_->shutdown(); });
    // Queued imports are dropped (their spooled files are cleared at the next start) and running
    // conversions killed, their output removed by the import that ran them: a stop never waits
    // for a conversion, and nothing started by the service outlives it.
    lifecycle_.on_stop("cancel_imports", [this] {
        pools_->ffmpeg_executor.stop();
        pools_->io_executor.stop();
        if (const auto ended = process::cancel_running())
            log()->warn("Arrêt : {} programme(s) en cours interrompu(s)", ended);
    });
}

std::uint16_t Application::listen() { return server_->listen(); }

int Application::run() {
    bool started = false;
    boost::asio::post(loop_, [this, &started] {
        try {
            lifecycle_.run_start();
            server_->start();
            started = true;
            log()->info("Zorvel 3.0.0 à l'écoute sur {}", options_.address);
            ready_promise_.set_value(true);
        } catch (const std::exception&) {
            ready_promise_.set_value(false);
            server_->stop();
            loop_.stop();
        }
    });
    std::optional<boost::asio::signal_set> signals;
    if (options_.handle_signals) {
        signals.emplace(loop_, SIGINT, SIGTERM);
        signals->async_wait([this](const boost::system::error_code& ec, int) {
            if (!ec) stop();
        });
    }
    loop_.run();
    // Let the connections closed by the stop finish their coroutines, so that nothing is left
    // half-done when the loop is destroyed.
    loop_.restart();
    loop_.run_for(std::chrono::seconds(2));
    return started ? 0 : 1;
}

void Application::stop() {
    boost::asio::post(loop_, [this] {
        if (stopping_) return;
        stopping_ = true;
        server_->stop();
        lifecycle_.run_stop();
        // Whatever still waits on the loop (timers of states that were never started) must not
        // keep the process alive.
        loop_.stop();
    });
}

}  // namespace zorvel::app
