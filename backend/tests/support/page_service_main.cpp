// zorvel_page_service: the assembled service for the browser tests of the web pages. The same
// Application as ZorvelBackend, but on 127.0.0.1 with a port of the caller's choice (0: the
// system's), a data root given on the command line and the front end of the caller's tree, so
// that page tests never touch port 8000 or a real installation.
//
//   zorvel_page_service ROOT_DIR FRONTEND_DIR [PORT]
//
// ZORVEL_PAGE_SERVICE_LOOPBACK_IS_REMOTE=1 treats 127.0.0.1 as a device of the network (no screen
// trust for the machine itself). Prints "listening <port>" on standard output once the service accepts connections; SIGTERM
// runs the stop sequence. Environment variables ZORVEL_* apply as for the service.
#include "app/application.hpp"
#include "core/config/error.hpp"
#include "core/config/locations.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: zorvel_page_service ROOT_DIR FRONTEND_DIR [PORT]\n";
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path root = fs::weakly_canonical(fs::absolute(argv[1]));
        fs::create_directories(root);

        zorvel::config::LoadContext context;
        context.root_dir = root;
        context.packaged = false;
        context.os = "linux";
        context.home = root / "home";
        context.getenv = [](const std::string& name) -> std::optional<std::string> {
            if (const char* v = std::getenv(name.c_str())) return std::string(v);
            return std::nullopt;
        };
        context.is_writable = [](const fs::path&) { return true; };
        // No machine-wide file: the page tests must not pick up the configuration of this machine.
        context.system_config_file = root / "etc" / "config.toml";

        zorvel::app::ApplicationOptions options;
        options.address = "127.0.0.1";
        options.port = argc == 4 ? static_cast<std::uint16_t>(std::stoi(argv[3])) : 0;
        options.context = context;
        options.frontend_dir = fs::absolute(argv[2]);
        // A browser test on this machine stands for a phone on the studio's network.
        if (const char* remote = std::getenv("ZORVEL_PAGE_SERVICE_LOOPBACK_IS_REMOTE"); remote && std::string(remote) == "1")
            options.machine_is_screen = false;
        zorvel::app::Application app(options);
        const auto port = app.listen();
        std::thread announce([&app, port] {
            if (app.ready().get()) std::cout << "listening " << port << std::endl;
        });
        const int status = app.run();
        announce.join();
        return status;
    } catch (const zorvel::config::Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Démarrage impossible : " << e.what() << '\n';
        return 1;
    }
}
