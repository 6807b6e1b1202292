/*
 * Runs the service inside the test process, with its event loop on thread_. The constructor lays
 * out a temporary tree and keeps the finished options in app_options_, from which start() builds
 * each Application, so restart() meets the same files and settings. Stopping follows a fixed
 * order: stop, join the thread, then destroy the Application that run() was using.
 */
#include "support/test_service.hpp"

#include <boost/asio/post.hpp>

#include <future>
#include <stdexcept>

namespace zorvel::test {

TestService::TestService(TestServiceOptions options) : dir_("zorvel-service"), root_(dir_.path() / "backend") {
    std::filesystem::create_directories(root_);
    if (options.frontend) {
        write_file(dir_.path() / "frontend/out/index.html", "<h1>Zorvel</h1>");
        write_file(dir_.path() / "frontend/out/404.html", "<h1>Introuvable</h1>");
        write_file(dir_.path() / "frontend/out/remote/index.html", "<h1>Télécommande</h1>");
        write_file(dir_.path() / "frontend/out/assets/app.js", "console.log('zorvel');");
    }
    write_file(dir_.path() / "secret.txt", "outside");
    if (options.prepare) options.prepare(root_);

    config::LoadContext context;
    context.root_dir = root_;
    context.packaged = false;
    context.os = "linux";
    context.home = dir_.path() / "home";
    auto env = options.env;
    // Captured by copy, because the lambda is kept in app_options_ and outlives the constructor's
    // argument.
    context.getenv = [env](const std::string& name) -> std::optional<std::string> {
        if (auto it = env.find(name); it != env.end()) return it->second;
        return std::nullopt;
    };
    context.is_writable = [](const std::filesystem::path&) { return true; };
    context.system_config_file = dir_.path() / "etc/config.toml";

    app::ApplicationOptions app_options;
    app_options.address = "127.0.0.1";
    app_options.port = 0;
    app_options.context = context;
    app_options.handle_signals = false;
    app_options.set_process_temp_dir = false;
    // Runs after the defaults, so a test can override any of them.
    if (options.configure) options.configure(app_options);
    app_options_ = std::move(app_options);
    start();
}

void TestService::start() {
    app_ = std::make_unique<app::Application>(app_options_);
    port_ = app_->listen();
    thread_ = std::thread([this] { app_->run(); });
    if (!app_->ready().get()) {
        // Destroying a joinable std::thread terminates the program, so it is joined before the
        // throw.
        thread_.join();
        throw std::runtime_error("le service de test n'a pas démarré");
    }
}

TestService::~TestService() {
    app_->stop();
    if (thread_.joinable()) thread_.join();
    app_.reset();
}

void TestService::restart() {
    app_->stop();
    if (thread_.joinable()) thread_.join();
    app_.reset();
    start();
}

// Capturing by reference works because get() blocks until fn has run; it also rethrows what fn
// threw. Calling this from the loop's own thread would deadlock.
void TestService::on_loop(const std::function<void()>& fn) {
    std::promise<void> done;
    boost::asio::post(app_->loop(), [&] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

}  // namespace zorvel::test
