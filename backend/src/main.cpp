// ZorvelBackend: the service. Without arguments it listens on 0.0.0.0 port 8000;
// `ZorvelBackend --reset-password` turns access control off for the person at the machine.
#include "app/application.hpp"
#include "app/password_reset.hpp"
#include "core/config/error.hpp"
#include "core/config/standard_streams.hpp"

#include <malloc.h>

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    // glibc gives each thread that allocates an arena of its own, up to eight per core; a dozen
    // mostly idle pool threads then each keep a partly used heap resident. Two arenas serve the
    // loop and the pools without contention that matters here.
    mallopt(M_ARENA_MAX, 2);
    zorvel::config::attach_missing_standard_streams();
    try {
        if (argc == 2 && std::string_view(argv[1]) == "--reset-password")
            return zorvel::app::reset_password(zorvel::config::current_context(), std::cout);
        if (argc > 1) {
            std::cerr << "usage: ZorvelBackend [--reset-password]\n";
            return 2;
        }
        zorvel::app::Application app;
        app.listen();
        return app.run();
    } catch (const zorvel::config::Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Démarrage impossible : " << e.what() << '\n';
        return 1;
    }
}
