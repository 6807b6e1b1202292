/*
 * Speaks just enough HTTP/1.1 over blocking loopback sockets to time a server, and adds process
 * memory and percentile helpers. Requests are built as plain strings, pushed out whole by send_all
 * and answered through read_answer. get_and_drain leaves the caller's connection open for the next
 * request, while exchange opens and closes its own. Socket failures come back as -1, false or
 * status 0.
 */
#include "bench_common.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zorvel::bench {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int connect_loopback(std::uint16_t port, int receive_buffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // TCP settles window scaling during the handshake, so the size has to be set before connect.
    if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY a small request could wait for earlier data to be acknowledged, which
    // would distort latencies.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that ends the
        // process. A short send just advances the pointer and loops.
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Reads one answer framed by Content-Length; the body is kept only when `keep` is given (streams
// of gigabytes are only counted).
int read_answer(int fd, std::string* keep, std::uint64_t& body_bytes) {
    std::vector<char> buffer(1 << 20);
    std::string head;
    std::size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
        const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return 0;
        head.append(buffer.data(), static_cast<std::size_t>(n));
        header_end = head.find("\r\n\r\n");
    }
    // The code follows the nine characters of "HTTP/1.1 ", and atoi stops at the space after it.
    const int status = std::atoi(head.c_str() + 9);
    std::uint64_t length = 0;
    std::string lower = head.substr(0, header_end);
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (auto cl = lower.find("content-length:"); cl != std::string::npos) length = std::stoull(lower.substr(cl + 15));
    // The last recv may already hold body bytes: with 1000 bytes read and header_end at 120, 876
    // of them are body.
    std::uint64_t got = head.size() - (header_end + 4);
    if (keep) keep->assign(head, header_end + 4);
    while (got < length) {
        const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) return 0;
        if (keep) keep->append(buffer.data(), static_cast<std::size_t>(n));
        got += static_cast<std::uint64_t>(n);
    }
    // Added rather than assigned, so the caller resets the counter; an answer cut short leaves it
    // unchanged.
    body_bytes += got;
    return status;
}

}  // namespace

// Each extra header must end with its own CRLF, because the blank line closing the head follows
// directly.
int get_and_drain(int fd, const std::string& target, const std::string& extra_headers, std::uint64_t& body_bytes) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
    if (!send_all(fd, request.data(), request.size())) return 0;
    return read_answer(fd, nullptr, body_bytes);
}

Answer exchange(std::uint16_t port, const std::string& request) {
    Answer answer;
    const int fd = connect_loopback(port);
    if (fd < 0) return answer;
    std::uint64_t bytes = 0;
    // A cut connection can leave part of the body in the answer with status 0, so check the status
    // first.
    if (send_all(fd, request.data(), request.size())) answer.status = read_answer(fd, &answer.body, bytes);
    ::close(fd);
    return answer;
}

std::string multipart_request(const std::string& target, const std::string& field, const std::string& filename,
                              const std::string& content) {
    // The content must not contain this boundary, or the receiver would end the part early.
    const std::string boundary = "zorvelbenchboundary7d1f";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                             "\"; filename=\"" + filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                             content + "\r\n--" + boundary + "--\r\n";
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
           boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

Memory process_memory(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    Memory m;
    std::string line;
    while (std::getline(in, line)) {
        // stol skips the padding before the number and stops at the unit. An unreadable status
        // file leaves both figures 0.
        if (line.rfind("VmRSS:", 0) == 0) m.rss_kib = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) m.peak_kib = std::stol(line.substr(6));
    }
    return m;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: for 5 values and p 0.5, 2.5 truncates to index 2, the middle
    // one.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace zorvel::bench
