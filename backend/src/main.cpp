// ZorvelBackend: the service. Takes no arguments and listens on 0.0.0.0 port 8000.
#include "app/application.hpp"
#include "core/config/error.hpp"
#include "core/config/standard_streams.hpp"

#include <iostream>

int main() {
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
