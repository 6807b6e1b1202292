// A stand-in for ZorvelBackend in the tray's tests. It connects to the test's control port (first
// argument, or ZORVEL_STUB_CONTROL_PORT), sends "<pid> <parent pid>", then obeys "exit N" lines.
// It ends with status 0 when the test closes the connection, and on SIGTERM as any program does.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* port_text = argc > 1 ? argv[1] : std::getenv("ZORVEL_STUB_CONTROL_PORT");
    if (port_text == nullptr) {
        std::fprintf(stderr, "stub backend: no control port\n");
        return 2;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(port_text)));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 3;
    const std::string hello = std::to_string(::getpid()) + " " + std::to_string(::getppid()) + "\n";
    if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) return 3;

    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) return 0;
        pending.append(buffer, static_cast<size_t>(count));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("exit ", 0) == 0) return std::atoi(line.c_str() + 5);
        }
    }
}
