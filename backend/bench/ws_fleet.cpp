/*
 * Runs many WebSocket clients from one thread with a single epoll instance. Connecting does a
 * blocking handshake, then switches the socket to non-blocking and registers it under its index in
 * the client list. Polling drains each ready socket into that client's input buffer, cuts complete
 * frames out of it, joins fragments and hands whole texts to the handler. Clients are not removed
 * before destruction, so an index stays valid after its connection has closed. Nothing is locked,
 * so a fleet belongs to one thread.
 */
#include "ws_fleet.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>

namespace zorvel::bench {

namespace {

// The protocol requires client frames to be masked. One constant mask is enough for a benchmark
// and spares drawing a new one per frame.
constexpr unsigned char kMask[4] = {0x5a, 0x3c, 0x96, 0xe1};

// Builds a single unfragmented frame: 0x80 in the first byte marks it as final, 0x80 in the second
// says it is masked. The length takes the shortest of three forms: 5 bytes fit in the second byte
// itself, while 300 are written as 126 followed by 1 and 44 (1 * 256 + 44).
std::string client_frame(unsigned char opcode, std::string_view payload) {
    std::string frame;
    frame.push_back(static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
        frame.push_back(static_cast<char>(0x80 | payload.size()));
    } else if (payload.size() < 65536) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(payload.size() >> 8));
        frame.push_back(static_cast<char>(payload.size() & 0xff));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
    }
    frame.append(reinterpret_cast<const char*>(kMask), 4);
    for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ kMask[i % 4]));
    return frame;
}

// Also used on non-blocking sockets, where EAGAIN means the send buffer is full: it tries again
// until there is room. MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE
// that would end the process.
bool blocking_send(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

WsFleet::WsFleet() : epoll_(::epoll_create1(0)) {}

WsFleet::~WsFleet() {
    for (const auto& c : clients_) ::close(c.fd);
    ::close(epoll_);
}

std::size_t WsFleet::connect(std::uint16_t port, const std::string& path, int receive_buffer) {
    const int fd = connect_loopback(port, receive_buffer);
    if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
    const std::string upgrade = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // Until the client is in the list the destructor does not know its descriptor, so each failure
    // has to close it here.
    const auto fail = [fd](const std::string& why) {
        ::close(fd);
        return std::runtime_error(why);
    };
    if (!blocking_send(fd, upgrade)) throw fail("handshake not sent");
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) throw fail("no handshake answer");
        head.append(buffer, static_cast<std::size_t>(n));
    }
    if (head.compare(0, 12, "HTTP/1.1 101") != 0) throw fail("handshake refused: " + head.substr(0, 40));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Client client;
    client.fd = fd;
    // These bytes have already left the socket, so epoll would not report them; poll() looks at
    // the buffer itself.
    client.input = head.substr(head.find("\r\n\r\n") + 4);  // frames that came with the answer
    clients_.push_back(std::move(client));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = clients_.size() - 1;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    return clients_.size() - 1;
}

bool WsFleet::send(std::size_t client, std::string_view text) {
    return clients_[client].open && blocking_send(clients_[client].fd, client_frame(0x1, text));
}

void WsFleet::set_reading(std::size_t client, bool reading) {
    auto& c = clients_[client];
    // Without this check a repeated call would add or remove the same descriptor twice, which
    // epoll refuses.
    if (c.reading == reading) return;
    c.reading = reading;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = client;
    ::epoll_ctl(epoll_, reading ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, c.fd, &event);
}

void WsFleet::poll(int timeout_ms, const Handler& handler) {
    // Bytes that arrived with the handshake answer are parsed before waiting.
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (!clients_[i].input.empty() && clients_[i].reading) read_client(i, handler);
    }
    // At most 256 clients are served per call. Epoll is level-triggered here, so the others are
    // reported again by the next call.
    epoll_event events[256];
    const int n = ::epoll_wait(epoll_, events, 256, timeout_ms);
    for (int i = 0; i < n; ++i) read_client(events[i].data.u64, handler);
}

// Reads until the socket is empty, then parses whatever is complete. The handler must not call
// connect(): a growing client list could move the object that c refers to.
void WsFleet::read_client(std::size_t index, const Handler& handler) {
    auto& c = clients_[index];
    char buffer[65536];
    for (;;) {
        const auto n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.input.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // End of stream or a real error. The client leaves epoll, which would otherwise report the
        // closed socket at every wait, but the bytes already received are still parsed below.
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            c.open = false;
            set_reading(index, false);
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    // One time for the whole batch, so the time spent in the handler does not count as delay for
    // the messages after it.
    const auto now = Clock::now();
    std::size_t at = 0;
    for (;;) {
        const auto avail = c.input.size() - at;
        if (avail < 2) break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.input.data() + at);
        const bool fin = bytes[0] & 0x80;
        const unsigned opcode = bytes[0] & 0x0f;
        std::uint64_t length = bytes[1] & 0x7f;
        std::size_t header = 2;
        if (length == 126) {
            if (avail < 4) break;
            length = (std::uint64_t{bytes[2]} << 8) | bytes[3];
            header = 4;
        } else if (length == 127) {
            if (avail < 10) break;
            length = 0;
            for (int k = 0; k < 8; ++k) length = (length << 8) | bytes[2 + k];
            header = 10;
        }
        // An incomplete frame stays in the buffer, header included, and is parsed again from its
        // first byte when more data has come.
        if (avail < header + length) break;
        const std::string_view payload(c.input.data() + at + header, length);
        at += header + length;
        if (opcode == 0x8) {
            c.open = false;
            set_reading(index, false);
            break;
        }
        if (opcode == 0x9) {
            // The protocol wants a pong (0xA) that carries the ping's own payload.
            blocking_send(c.fd, client_frame(0xA, payload));
            continue;
        }
        if (opcode != 0x0 && opcode != 0x1) continue;
        // Kept in the client because the fragments of a text may arrive over several polls, with
        // control frames between them.
        c.message.append(payload);
        if (!fin) continue;
        if (c.message.starts_with("{\"event\":\"ping\"")) {
            send(index, R"({"command":"pong"})");
        } else {
            handler(index, c.message, now);
        }
        c.message.clear();
    }
    // The consumed bytes go in one step at the end, because the payload views point into this
    // buffer and each erase would shift the rest.
    c.input.erase(0, at);
}

}  // namespace zorvel::bench
