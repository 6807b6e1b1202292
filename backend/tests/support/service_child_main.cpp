// The service's own assembly run as a program of its own, for tests that must kill it, stop it
// with a signal or start it under a lowered descriptor limit. It differs from ZorvelBackend only
// where a test needs it to: it listens on 127.0.0.1 at the port given (0: the system's choice),
// takes its installation root from the command line, and prints its port once it listens.
//
// Usage: zorvel_service_child ROOT_DIR [PORT]
#include "app/application.hpp"
#include "core/config/standard_streams.hpp"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zorvel_service_child ROOT_DIR [PORT]\n";
        return 2;
    }
    zorvel::config::attach_missing_standard_streams();
    try {
        auto context = zorvel::config::current_context();
        context.root_dir = argv[1];
        context.system_config_file = context.root_dir / "no-system-config.toml";
        zorvel::app::ApplicationOptions options;
        options.address = "127.0.0.1";
        options.port = argc > 2 ? static_cast<std::uint16_t>(std::stoi(argv[2])) : 0;
        options.context = context;
        zorvel::app::Application app(options);
        const auto port = app.listen();
        std::printf("%u\n", static_cast<unsigned>(port));
        std::fflush(stdout);
        return app.run();
    } catch (const std::exception& e) {
        std::cerr << "Démarrage impossible : " << e.what() << '\n';
        return 1;
    }
}
