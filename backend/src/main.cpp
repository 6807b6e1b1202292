// ZorvelBackend: the service. Takes no arguments and listens on 0.0.0.0 port 8000.
#include "app/application.hpp"
#include "core/config/error.hpp"
#include "core/config/standard_streams.hpp"

#include <malloc.h>

#include <iostream>

int main() {
    // glibc gives each thread that allocates an arena of its own, up to eight per core; a dozen
    // mostly idle pool threads then each keep a partly used heap resident. Two arenas serve the
    // loop and the pools without contention that matters here.
    mallopt(M_ARENA_MAX, 2);
    zorvel::config::attach_missing_standard_streams();
    try {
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
