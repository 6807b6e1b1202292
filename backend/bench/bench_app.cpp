/*
 * Starts the whole service on a background thread under a temporary root and takes it down again
 * with the object. The constructor returns only once the service reports ready, so callers can use
 * the port at once.
 */
#include "bench_app.hpp"

#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace zorvel::bench {

InProcessService::InProcessService(const std::string& label)
    : root_(fs::temp_directory_path() / ("zorvel-bench-" + label + "-" + std::to_string(::getpid()))) {
    const fs::path backend = root_ / "backend";
    fs::create_directories(backend);
    config::LoadContext context;
    context.root_dir = backend;
    context.packaged = false;
    context.os = "linux";
    context.home = root_ / "home";
    context.getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    context.is_writable = [](const fs::path&) { return true; };
    context.system_config_file = root_ / "none.toml";
    app::ApplicationOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.context = context;
    options.handle_signals = false;
    options.set_process_temp_dir = false;
    app_ = std::make_unique<app::Application>(options);
    // Listening comes before the thread starts, so the port is already known when run() begins.
    port_ = app_->listen();
    loop_ = std::thread([this] { app_->run(); });
    if (!app_->ready().get()) {
        // A throwing constructor gets no destructor call, and destroying a joinable std::thread
        // terminates the process, hence the join here.
        app_->stop();
        loop_.join();
        throw std::runtime_error("the service did not get ready");
    }
}

InProcessService::~InProcessService() {
    // run() uses the application until the join, so it is destroyed only afterwards, and its files
    // go last.
    app_->stop();
    loop_.join();
    app_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

}  // namespace zorvel::bench
