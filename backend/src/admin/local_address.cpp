/*
 * Learns the machine's outgoing IPv4 address by connecting a datagram socket and reading back the
 * local end the kernel bound to it. One function does a fresh lookup on every call; the other
 * keeps the first result.
 */
#include "admin/local_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <mutex>

namespace zorvel::admin {

std::optional<std::string> detect_local_address(std::optional<std::chrono::milliseconds> timeout) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> address;
    if (timeout) {
        timeval tv{};
        // Splits milliseconds into whole seconds and microseconds: 1500 ms gives 1 s and 500000
        // µs.
        tv.tv_sec = static_cast<time_t>(timeout->count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeout->count() % 1000) * 1000);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    ::inet_pton(AF_INET, ROUTE_PROBE_ADDRESS, &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        char text[INET_ADDRSTRLEN] = {};
        // Before connect the socket has no local address; getsockname is useful here because
        // connecting made the kernel choose one.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) {
            address = text;
        }
    }
    ::close(fd);
    return address;
}

std::optional<std::string> cached_local_address() {
    static std::once_flag once;
    static std::optional<std::string> cached;
    // Concurrent first callers wait here until the value is stored, so reading it afterwards needs
    // no lock.
    std::call_once(once, [] { cached = detect_local_address(std::chrono::milliseconds(200)); });
    return cached;
}

}  // namespace zorvel::admin
