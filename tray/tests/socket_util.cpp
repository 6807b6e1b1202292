/*
 * Wraps the system's TCP calls on blocking descriptors: open a loopback listener, wait for input,
 * read up to a marker, write a whole buffer. Returned and passed descriptors belong to the caller.
 * Reading polls before each receive so that a silent peer cannot hold it past its deadline, while
 * writing has no time limit.
 */
#include "socket_util.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvel::tray::testing {

int listen_on_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes bind pick a free port; getsockname must come after it to learn the number.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("stub socket could not listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    // A hang-up or error also makes poll return a positive count, so true can mean that the peer
    // has closed.
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

std::string read_until(int fd, const std::string& terminator, std::chrono::milliseconds timeout) {
    std::string data;
    // One deadline covers all the chunks, so a peer that trickles bytes cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (data.find(terminator) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, left)) break;
        char buffer[1024];
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) break;
        data.append(buffer, static_cast<size_t>(count));
    }
    // May lack the terminator after a time-out or close, or hold bytes that followed it.
    return data;
}

void send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // A send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error
        // instead of a SIGPIPE that would end the process.
        const ssize_t count = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<size_t>(count);
    }
}

}  // namespace zorvel::tray::testing
