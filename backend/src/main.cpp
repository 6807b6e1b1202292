// ZorvelBackend: the service. Takes no arguments and listens on 0.0.0.0 port 8000.
#include "app/application.hpp"
#include "core/config/error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

namespace {

// A windowless start may come without standard streams; anything written to them must not land
// in whatever file the next open() returns.
void attach_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

}  // namespace

int main() {
    attach_missing_standard_streams();
    try {
        zorvel::app::Application app;
        app.listen();
        return app.run();
    } catch (const zorvel::config::Error& e) {
        std::cerr << "Configuration invalide : " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Démarrage impossible : " << e.what() << '\n';
        return 1;
    }
}
