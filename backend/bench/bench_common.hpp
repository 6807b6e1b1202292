#pragma once
//! Small helpers shared by the benchmark programs: raw HTTP over loopback, clocks, process memory.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvel::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

/// Opens a TCP connection to 127.0.0.1:port; -1 on failure. `receive_buffer` > 0 shrinks the
/// socket's receive buffer before connecting (a client that will stop reading).
int connect_loopback(std::uint16_t port, int receive_buffer = 0);
/// Sends the whole buffer; false when the peer went away.
bool send_all(int fd, const char* data, std::size_t size);
/// Sends a GET and reads the whole answer, counting body bytes. Returns the status (0 on error).
int get_and_drain(int fd, const std::string& target, const std::string& extra_headers, std::uint64_t& body_bytes);

/// One request on a connection of its own, and its answer with the body (status 0 on error).
struct Answer {
    int status = 0;
    std::string body;
};
Answer exchange(std::uint16_t port, const std::string& request);
/// A POST of one file as a multipart form field.
std::string multipart_request(const std::string& target, const std::string& field, const std::string& filename,
                              const std::string& content);

/// Resident and peak resident memory of a process, in KiB, from /proc.
struct Memory {
    long rss_kib = 0;
    long peak_kib = 0;
};
Memory process_memory(int pid);

double percentile(std::vector<double> values, double p);

}  // namespace zorvel::bench
